// Routes that misbehave on purpose, and the two that show what a client sent
// and how it treats cookies: the network layer is tested against these.

#include "SimConnection.h"
#include "SimRoutes.h"

#include <algorithm>
#include <cstdlib>

namespace marketsim {

namespace {

// A hanging request gives up after this long even when nobody stops it.
constexpr int kHangLimitMs = 10 * 60 * 1000;

long ParamNumber(const httplib::Request &req, const char *name, long fallback, long low, long high)
{
    if (!req.has_param(name)) return fallback;
    const std::string value = req.get_param_value(name);
    char *end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str()) return fallback;
    return std::clamp(n, low, high);
}

std::string Filler(size_t length)
{
    static const char kPattern[] = "0123456789abcdef";
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i) out[i] = kPattern[i % 16];
    return out;
}

std::string RawHead(const std::string &statusLine, const std::string &headerLines, size_t contentLength)
{
    return statusLine + "\r\n" + headerLines + "Content-Length: " + std::to_string(contentLength) +
           "\r\nConnection: close\r\n\r\n";
}

// Answers with header lines written exactly as given (the library's writer
// would put them in its own order).
bool AnswerRaw(const std::string &headerLines, const std::string &body)
{
    SimConnection *conn = CurrentConnection();
    if (!conn) return false;
    conn->WriteRaw(RawHead("HTTP/1.1 200 OK", "Content-Type: text/plain\r\n" + headerLines, body.size()) + body);
    conn->Hijack();
    return true;
}

}  // namespace

bool ServeFaultRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    const std::string &path = req.http.path;
    SimConnection *conn = CurrentConnection();

    if (path == "/echo") {
        res.set_content(req.rawHead + req.http.body, "text/plain");
        return true;
    }
    if (path == "/cookies/set") {
        return AnswerRaw("Set-Cookie: a=1; path=/\r\nSet-Cookie: b=; path=/\r\nSet-Cookie: c=3; path=/\r\n",
                         "cookies set\n");
    }
    if (path == "/cookies/noterm") return AnswerRaw("Set-Cookie: n=9\r\n", "cookie without terminator\n");
    if (path == "/cookies/lower") return AnswerRaw("set-cookie: low=1; path=/\r\n", "lower-case cookie header\n");

    if (path == "/fault/hang") {
        if (conn) {
            conn->WaitUntilPeerGone(kHangLimitMs);
            conn->Hijack();
        }
        return true;
    }
    if (path == "/fault/cut") {
        if (!conn) return false;
        size_t length = static_cast<size_t>(ParamNumber(req.http, "len", 100000, 2, 100000000));
        conn->WriteRaw(RawHead("HTTP/1.1 200 OK", "Content-Type: application/octet-stream\r\n", length) +
                       Filler(length / 2));
        conn->Hijack();
        return true;
    }
    if (path == "/fault/drip") {
        if (!conn) return false;
        size_t length = static_cast<size_t>(ParamNumber(req.http, "len", 20, 1, 100000));
        int ms = static_cast<int>(ParamNumber(req.http, "ms", 100, 0, 60000));
        std::string body = Filler(length);
        conn->Hijack();
        if (!conn->WriteRaw(RawHead("HTTP/1.1 200 OK", "Content-Type: text/plain\r\n", length))) return true;
        for (char c : body) {
            if (!sim.Pause(ms) || !conn->WriteRaw(std::string_view(&c, 1))) break;
        }
        return true;
    }
    if (path == "/fault/loop") {
        res.set_redirect("/fault/loop");
        return true;
    }
    if (path == "/fault/big") {
        size_t length = static_cast<size_t>(ParamNumber(req.http, "mb", 5, 1, 256)) << 20;
        res.set_content_provider(length, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink &sink) {
                                     static const std::string block = Filler(64 * 1024);
                                     // Keep the pattern continuous across blocks.
                                     size_t skew = offset % 16;
                                     size_t n = std::min(length, block.size() - skew);
                                     return sink.write(block.data() + skew, n);
                                 });
        return true;
    }
    if (path == "/fault/status") {
        res.status = static_cast<int>(ParamNumber(req.http, "code", 500, 100, 599));
        res.set_content("status " + std::to_string(res.status) + "\n", "text/plain");
        return true;
    }
    return false;
}

}  // namespace marketsim
