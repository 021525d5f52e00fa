// The marketplace's sign-in page. Signing in hands out one session cookie
// that every host of the marketplace knows, as the real one does for all its
// sites: the answer to the form sets it on the sign-in host and then passes
// through every shop host and the general host, each setting the same cookie
// for itself, before it lands on the signed-in page.

#include "market-sim/SimData.h"
#include "market-sim/SimRoutes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace marketsim {

namespace {

const char kSessionCookie[] = "simsession";

std::string Page(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>" + title +
           "</title>\n<style>body{font:14px sans-serif;margin:24px;color:#333}"
           "input,button{font-size:14px;padding:4px 8px}</style></head>\n<body>\n" +
           body + "</body></html>\n";
}

// The value of one cookie of the request's Cookie header, empty when absent.
std::string RequestCookie(const httplib::Request &req, const std::string &name)
{
    const std::string header = req.get_header_value("Cookie");
    size_t from = 0;
    while (from < header.size()) {
        size_t end = header.find(';', from);
        if (end == std::string::npos) end = header.size();
        std::string pair = header.substr(from, end - from);
        pair.erase(0, pair.find_first_not_of(' '));
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        from = end + 1;
    }
    return {};
}

// A session is what this page hands out: letters and digits only, so that it
// goes into a header and an address unchanged.
bool IsSessionText(const std::string &text)
{
    if (text.empty() || text.size() > 64) return false;
    for (unsigned char c : text)
        if (!std::isalnum(c)) return false;
    return true;
}

std::string NewSession()
{
    std::random_device random;
    char text[24];
    std::snprintf(text, sizeof text, "sim%08x%08x", unsigned(random()), unsigned(random()));
    return text;
}

std::string SetSessionCookie(const std::string &session)
{
    return std::string(kSessionCookie) + "=" + session + "; Path=/";
}

// Where the pass of hop `hop` goes: the shops in data set order, then the
// general host.
std::string PassUrl(const SimContext &sim, const std::string &session, size_t hop)
{
    const auto &shops = sim.Data().Shops();
    const std::string base = hop < shops.size()
                                 ? "http://" + shops[hop].name + ".localhost:" + std::to_string(sim.Port())
                                 : GeneralBase(sim);
    return base + "/signin/pass?session=" + session + "&hop=" + std::to_string(hop);
}

void AnswerSignInForm(httplib::Response &res)
{
    res.set_content(Page("登录 - 样例市场", "<h2>登录样例市场</h2>\n"
                                            "<p>这是 market-sim 的登录页：不需要密码，点击“登录”即可得到会话。</p>\n"
                                            "<form id=\"signin\" method=\"post\" action=\"/signin.htm\">\n"
                                            "<p>账号：<input name=\"user\" value=\"demo\"></p>\n"
                                            "<p><button id=\"signin-button\" type=\"submit\">登录</button></p>\n"
                                            "</form>\n"),
                    "text/html; charset=UTF-8");
}

void AnswerSignedIn(httplib::Response &res, const std::string &session)
{
    res.set_content(Page("已登录 - 样例市场", "<h2 id=\"signed-in\">已登录</h2>\n"
                                              "<p>会话 " +
                                                  session +
                                                  " 已在样例市场的所有店铺生效。</p>\n"
                                                  "<p>关闭该窗口，回到 Varnel 继续采集。</p>\n"),
                    "text/html; charset=UTF-8");
}

}  // namespace

bool ServeSignInRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    const httplib::Request &http = req.http;
    if (http.path == "/signin.htm") {
        // The form's POST, or a link with ?user=, signs in.
        if (http.method == "POST" || http.has_param("user")) {
            const std::string session = NewSession();
            res.status = 303;
            res.set_header("Set-Cookie", SetSessionCookie(session));
            res.set_header("Location", PassUrl(sim, session, 0));
            return true;
        }
        const std::string session = RequestCookie(http, kSessionCookie);
        if (IsSessionText(session))
            AnswerSignedIn(res, session);
        else
            AnswerSignInForm(res);
        return true;
    }
    if (http.path == "/signin/pass") {
        const std::string session = http.get_param_value("session");
        const size_t hop = std::strtoul(http.get_param_value("hop").c_str(), nullptr, 10);
        if (!IsSessionText(session) || hop > sim.Data().Shops().size()) {
            res.status = 400;
            res.set_content("bad sign-in pass\n", "text/plain");
            return true;
        }
        res.status = 302;
        res.set_header("Set-Cookie", SetSessionCookie(session));
        res.set_header("Location", hop < sim.Data().Shops().size() ? PassUrl(sim, session, hop + 1)
                                                                   : GeneralBase(sim) + "/signin.htm");
        return true;
    }
    return false;
}

}  // namespace marketsim
