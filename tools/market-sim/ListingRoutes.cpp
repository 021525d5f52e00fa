// Listing pages of shops and category lists in the four layouts the
// marketplace and Tmall use, single-item pages and the security-check page.
// Pages are written in UTF-8 here and sent in GBK, as the marketplace does.

#include "market-sim/SimData.h"
#include "market-sim/SimRoutes.h"
#include "market-sim/SimText.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <regex>

namespace marketsim {

namespace {

const char kGbkType[] = "text/html; charset=GBK";

std::string PageHead(const std::string &title)
{
    return "<!DOCTYPE html>\r\n<html><head>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">\r\n<title>" +
           XmlEscape(title) + "</title></head>\r\n<body>\r\n";
}

// The whole page, markup included, goes through Utf8ToGbk, and the declared type matches the meta
// tag PageHead writes.
void AnswerGbk(httplib::Response &res, const std::string &utf8Page, int status = 200)
{
    res.status = status;
    res.set_content(Utf8ToGbk(utf8Page), kGbkType);
}

std::string ItemPageUrl(const SimContext &sim, const std::string &id)
{
    return GeneralBase(sim) + "/offer/" + id + ".html";
}

std::string TaobaoItemUrl(const SimContext &sim, const std::string &id)
{
    return GeneralBase(sim) + "/item.htm?id=" + id;
}

// One listed item in the shop's layout. Each layout is written so that its
// own item and price patterns find it and the layouts tried before it do not.
std::string ItemBlock(const SimContext &sim, const std::string &layout, const SimOffer &offer, size_t serial)
{
    const std::string name = XmlEscape(offer.Field("subject"));
    const std::string price = offer.Field("price");
    const std::string n = std::to_string(serial);
    if (layout == "旺铺") {
        return "<li class=\"offer\"><div class=\"image\"><img src=\"" + GeneralBase(sim) + "/img/list-" + offer.id +
               ".jpg\"></div>\r\n<LI class=title ><A href=\"" + ItemPageUrl(sim, offer.id) + "\" target=_blank>" +
               name + "</A></LI>\r\n<DIV class=attributes><span class=\"price\"><span>￥</span> <em>" + price +
               "</em></span></DIV></li>\r\n";
    }
    if (layout == "店铺街") {
        return "<div class=\"item\"><a title=\"" + name + "\"  href=\"" + TaobaoItemUrl(sim, offer.id) +
               "\" target=\"_blank\"><img src=\"" + GeneralBase(sim) + "/img/list-" + offer.id +
               ".jpg\"></a>\r\n<div class=\"price\"><strong>" + price + " 元</strong></div></div>\r\n";
    }
    if (layout == "新天猫") {
        return "<dl class=\"item\"><dd class=\"detail\"><a class=\"item-name\" data-spm=\"d" + n + "\" href=\"" +
               TaobaoItemUrl(sim, offer.id) + "&rn=sim" + n + "\" target=\"_blank\">" + name +
               "</a>\r\n<div class=\"cprice-area\"><span class=\"c-price\"><span>￥</span> <em>" + price +
               "</em></span></div></dd></dl>\r\n";
    }
    // 普通
    return "<li class=\"offer\">\r\n<DIV class=title ><A title=\"" + name + "\" href=\"" + ItemPageUrl(sim, offer.id) +
           "\" target=_blank>" + name + "</A></DIV>\r\n<DIV class=attributes><SPAN class=price><span>￥</span> <em>" +
           price + "</em></SPAN></DIV>\r\n</li>\r\n";
}

struct ListingRequest {
    // Offer ids, looked up only when the page is written.
    std::vector<std::string> offers;
    bool list = false;  // a category list (search.htm and friends), else the whole shop
    int page = 1;
};

int PageNumber(const httplib::Request &req)
{
    if (!req.has_param("pageNum")) return 1;
    // atoi gives 0 for text that is not a number and reads only leading digits, so "abc" and "-2"
    // give 1, and "3x" gives 3.
    int n = std::atoi(req.get_param_value("pageNum").c_str());
    return n < 1 ? 1 : n;
}

std::string ListingPage(const SimContext &sim, const SimShop &shop, const ListingRequest &listing)
{
    const size_t total = listing.offers.size();
    // A ceiling division: 25 offers at 10 per page give 3 pages, and 0 offers give 0. perPage must
    // be positive.
    const size_t pages = (total + static_cast<size_t>(shop.perPage) - 1) / static_cast<size_t>(shop.perPage);
    std::string page = PageHead(shop.title + (listing.list ? " - 分类列表" : " - 供应产品"));
    page += "<div class=\"shop-head\"><h1>" + XmlEscape(shop.title) + "</h1></div>\r\n";

    // Item count and page count markers.
    const std::string count = std::to_string(total);
    // When claimPages is set, it replaces the computed count in the pager.
    const std::string pageCount = shop.claimPages.empty() ? std::to_string(pages) : shop.claimPages;
    if (total == 0) {
        // The empty-list marker has the same form as the alternate list marker with a count of 0.
        page += "<div class=\"search-result\">共搜索到<em>0</span></em>个符合条件的产品</div>\r\n";
    } else if (shop.altMarkers && listing.list) {
        page += "<div class=\"search-result\">共搜索到<em>" + count + "</span></em>个符合条件的产品</div>\r\n";
    } else if (shop.altMarkers) {
        page += "<div class=\"wp-info\"><a href=\"/page/offerlist.htm\" class=\"erinfo_wplist\">" + count +
                "条</a></div>\r\n";
    } else {
        page += "<div class=\"count\">共 <em class=\"offer-count\">" + count + "</em>条</div>\r\n";
    }

    page += "<div class=\"offer-list\">\r\n";
    // With repeatPage, every page number shows the first page's items.
    const int shown = shop.repeatPage ? 1 : listing.page;
    // Page 3 at 10 per page covers indices 20 to 29, numbered 21 to 30. A page past the end shows
    // no items, and ids missing from the data are skipped without taking a slot.
    size_t first = static_cast<size_t>(shown - 1) * static_cast<size_t>(shop.perPage);
    for (size_t i = first; i < total && i < first + static_cast<size_t>(shop.perPage); ++i) {
        if (const SimOffer *offer = sim.Data().Offer(listing.offers[i]))
            page += ItemBlock(sim, shop.layout, *offer, i + 1);
    }
    page += "</div>\r\n";

    if (total > 0) {
        if (shop.altMarkers)
            page += "<div class=\"pager\"><b class=ui-page-s-len>" + pageCount + "</b></div>\r\n";
        else
            page += "<div class=\"pager\">共<em class=page-count>" + pageCount + "</em>页</div>\r\n";
    }
    // Pads the chosen page with a comment of second KiB; {2, 50} adds 51200 'x' characters to page
    // 2.
    if (shop.padPage.first == listing.page && shop.padPage.second > 0)
        page += "<!-- " + std::string(static_cast<size_t>(shop.padPage.second) * 1024, 'x') + " -->\r\n";
    page += "</body></html>\r\n";
    return page;
}

// Whether this request of page `page` of `shop` is answered with 503: always
// for a failing page, the first time for a flaky one.
bool Unavailable(const SimShop &shop, int page)
{
    // Failing pages are checked first, so a page listed both ways always fails.
    if (std::find(shop.failPages.begin(), shop.failPages.end(), page) != shop.failPages.end()) return true;
    if (std::find(shop.flakyPages.begin(), shop.flakyPages.end(), page) == shop.flakyPages.end()) return false;
    static std::mutex mutex;
    // Process-wide, keyed by shop name and page; insert reports true only the first time a pair is
    // seen.
    static std::set<std::pair<std::string, int>> served;
    std::lock_guard lock(mutex);
    return served.insert({shop.name, page}).second;
}

std::string SecurityUrl(const SimContext &sim, const std::string &from)
{
    // from carries the shop name or "seccheck".
    return "http://" + sim.SecurityCheckHost() + ":" + std::to_string(sim.Port()) + "/query.htm?smApp=sim&from=" + from;
}

}  // namespace

bool ServeShopRoute(const SimContext &sim, const std::string &shopName, const RouteRequest &req, httplib::Response &res)
{
    const SimShop *shop = sim.Data().Shop(shopName);
    if (!shop) return false;
    // A locked shop redirects every path, even those that would otherwise return false.
    if (shop->locked) {
        res.set_redirect(SecurityUrl(sim, shop->name));
        return true;
    }
    const httplib::Request &http = req.http;
    ListingRequest listing;
    listing.page = PageNumber(http);
    static const std::regex listPath(R"(/page/(offerlist_|category-)([^./]+)\.htm)");
    std::smatch m;
    std::string key;
    if (http.path == "/search.htm") {
        listing.list = true;
        if (http.has_param("scid")) key = http.get_param_value("scid");
        // catId wins over scid when both are given.
        if (http.has_param("catId")) key = http.get_param_value("catId");
    } else if (std::regex_match(http.path, m, listPath)) {
        listing.list = true;
        // Matches offerlist_<key>.htm and category-<key>.htm, where the key has no dots or
        // slashes.
        key = m[2];
    } else if (http.path != "/page/offerlist.htm") {
        return false;
    }
    if (!listing.list) {
        listing.offers = shop->offers;
    } else if (key.empty()) {
        // keywords= searches and lists without a key show the whole shop.
        listing.offers = shop->offers;
    } else if (const auto *category = shop->Category(key)) {
        listing.offers = *category;
    }
    // Checked after the path is resolved and keyed by the requested page number, so each listing
    // path of a shop shares the flaky state.
    if (Unavailable(*shop, listing.page)) {
        AnswerGbk(res, PageHead("503") + "<p>Service Unavailable</p></body></html>\r\n", 503);
        return true;
    }
    AnswerGbk(res, ListingPage(sim, *shop, listing));
    return true;
}

bool ServeItemPageRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    const httplib::Request &http = req.http;
    if (http.path == "/seccheck") {
        res.set_redirect(SecurityUrl(sim, "seccheck"));
        return true;
    }
    static const std::regex offerPath(R"(/offer/([0-9A-Za-z]+)\.html)");
    std::smatch m;
    std::string id;
    // A missing id parameter on /item.htm gives an empty id, which the lookup below decides on.
    if (std::regex_match(http.path, m, offerPath))
        id = m[1];
    else if (http.path == "/item.htm")
        id = http.get_param_value("id");
    else
        return false;

    const SimOffer *offer = sim.Data().Offer(id);
    if (!offer) {
        AnswerGbk(res, PageHead("页面不存在") + "<p>您要访问的商品不存在。</p></body></html>\r\n", 404);
        return true;
    }
    const std::string subject = offer->Field("subject");
    std::string page = PageHead(subject);
    page += "<script type=\"text/javascript\">\r\nvar iDetailConfig = {\r\n  offer_id:\"" + offer->id +
            "\",\r\n  unit:\"" + offer->Field("unit") + "\",\r\n  priceUnit:\"元\"\r\n};\r\n</script>\r\n";
    page += "<h1 class=\"d-title\">" + XmlEscape(subject) + "</h1>\r\n";
    page += "<div class=\"price\"><span>￥</span> <em>" + offer->Field("price") + "</em></div>\r\n";
    for (const auto &image : offer->images) page += "<img src=\"" + ExpandBase(image, sim.Port()) + "\">\r\n";
    page += "</body></html>\r\n";
    AnswerGbk(res, page);
    return true;
}

void ServeSecurityPage(const SimContext &, const RouteRequest &req, httplib::Response &res)
{
    // The title repeats the request's Host header and path; the query string is not included.
    const std::string address = "http://" + req.http.get_header_value("Host") + req.http.path;
    AnswerGbk(res, PageHead(address + " 安全验证") +
                       "<div class=\"warning\">您的访问受到限制，请登录后重试或稍后再试。</div>\r\n</body></html>\r\n");
}

}  // namespace marketsim
