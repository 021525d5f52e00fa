// Item pages as the marketplace serves them today, with the offer in data
// embedded in a script, and the description script each page names.
//
// On a host whose name begins with "today" (today.localhost:PORT as the
// MarketDetailHost), /offer/<ID>.html is the page of that offer. The data
// stands in one of the marketplace's two wrappers, chosen by the offer's last
// digit: even `window.__INIT_DATA={…}` (modules keyed by number strings),
// odd `window.context=(function…)(window.contextPath, {…})`, whose literal
// holds bare number keys as the real one does. The description is
// /today/desc/<ID>.js: `var offer_details={"content":"…"};`.
//
// Faults: ?fault=nodata gives a page without data, ?fault=nocontent a page
// whose description script holds no content; on a host whose name begins
// with "today-robot", the third item page asked for there (of this server)
// and every later one is the robot check.

#include "market-sim/SimData.h"
#include "market-sim/SimRoutes.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <regex>

namespace marketsim {

namespace {

// Used for item pages and the robot page; the description script is sent with its own JavaScript
// type.
const char kUtf8Type[] = "text/html; charset=utf-8";

// A JSON string literal; "<" escaped so that no text closes the script.
std::string Json(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == '<') {
            char escaped[8];
            // Six characters plus the terminator fit the 8-byte buffer.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A number when the text is all digits, else a string.
std::string NumberOrString(const std::string &text)
{
    // "3216" stays a bare number, while "12a" and the empty string become quoted strings.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    return digits ? text : Json(text);
}

// The start of a ladder step as the open API's range gives it ("1-99", "≥100").
std::string BeginAmount(const std::string &range)
{
    // "1-99" gives "1" and "≥100" gives "100"; a range with neither form is returned whole. "≥" is
    // several bytes in UTF-8, so the skip uses its byte size.
    const size_t dash = range.find('-');
    if (dash != std::string::npos) return range.substr(0, dash);
    const std::string atLeast = "≥";
    const size_t at = range.find(atLeast);
    return at == std::string::npos ? range : range.substr(at + atLeast.size());
}

struct PageSku {
    // The same key is also written as specAttrs.
    std::string key;  // the skuInfoMap key: value names joined by "&gt;"
    std::string specId, price, canBook, sold, skuId;
};

// The SKU model of the page, with the serial numbers and spec IDs the
// gateway gives the same SKUs.
std::string SkuModel(const SimContext &sim, const SimOffer &offer, std::string &skuWeights)
{
    // One row per SKU level: index 0 from top-level SKUs, index 1 from children. A row's fid is
    // the first one met, and its values are deduplicated in first-seen order.
    struct Prop {
        std::string fid;
        std::vector<std::string> values;
    };
    std::vector<Prop> props;
    auto addValue = [&](size_t prop, const std::string &fid, const std::string &value) {
        if (props.size() <= prop) props.resize(prop + 1);
        if (props[prop].fid.empty()) props[prop].fid = fid;
        for (const std::string &known : props[prop].values)
            if (known == value) return;
        props[prop].values.push_back(value);
    };
    std::vector<PageSku> skus;
    size_t serial = 0;
    // Numbered like AppendSku in the gateway: the nth leaf gets specId "<id>s<n>", canBook 100+n
    // and sold 3n; its skuId is the fixed base plus n.
    auto addSku = [&](const std::string &key, const SimSku &sku) {
        ++serial;
        const std::string price = sku.price == "-" ? offer.Field("price") : sku.price;
        skus.push_back({key, offer.id + "s" + std::to_string(serial), price, std::to_string(100 + serial),
                        std::to_string(serial * 3), std::to_string(6065759283200ULL + serial)});
    };
    for (const SimSku &sku : offer.skus) {
        addValue(0, sku.fid, sku.value);
        if (sku.children.empty()) {
            addSku(sku.value, sku);
            continue;
        }
        for (const SimSku &child : sku.children) {
            addValue(1, child.fid, child.value);
            // A child's key joins the parent and child values, as in "Red&gt;XL".
            addSku(sku.value + "&gt;" + child.value, child);
        }
    }
    // With no SKUs the page has no skuModel, and skuWeights stays empty.
    if (skus.empty()) return "";

    std::map<std::string, std::string> pictures;
    // Keyed by colour value, so a later picture for the same value replaces the earlier one.
    for (const auto &[value, url] : offer.skuPics) pictures[value] = ExpandBase(url, sim.Port());
    std::string out = "\"skuModel\":{\"skuProps\":[";
    for (size_t p = 0; p < props.size(); ++p) {
        // Rows with fid 3216 get one label and all others the second; only 3216 rows give
        // imageUrl, and only for values that have a picture.
        out += std::string(p ? "," : "") + "{\"fid\":" + NumberOrString(props[p].fid) + ",\"prop\":" +
               Json(props[p].fid == "3216" ? "颜色" : "规格") + ",\"value\":[";
        for (size_t v = 0; v < props[p].values.size(); ++v) {
            const std::string &name = props[p].values[v];
            out += v ? "," : "";
            out += "{";
            if (props[p].fid == "3216" && pictures.count(name)) out += "\"imageUrl\":" + Json(pictures[name]) + ",";
            out += "\"name\":" + Json(name) + "}";
        }
        out += "]}";
    }
    out += "],\"skuInfoMap\":{";
    for (size_t i = 0; i < skus.size(); ++i) {
        const PageSku &sku = skus[i];
        // price is left out when empty; saleCount, canBookCount and skuId are written as bare
        // numbers.
        out += std::string(i ? "," : "") + Json(sku.key) + ":{\"specId\":" + Json(sku.specId) +
               ",\"specAttrs\":" + Json(sku.key) + (sku.price.empty() ? "" : ",\"price\":" + Json(sku.price)) +
               ",\"saleCount\":" + sku.sold + ",\"canBookCount\":" + sku.canBook + ",\"skuId\":" + sku.skuId + "}";
        // Pairs each skuId with the offer's weight, or 0 when it is unset. Only the context
        // wrapper uses this, while __INIT_DATA writes an empty skuWeight.
        skuWeights += std::string(i ? "," : "") + sku.skuId + ":" + (offer.Field("weight").empty() ? "0" : offer.Field("weight"));
    }
    // The trailing comma lets callers append the next member right after the model, or right after
    // nothing when it is empty.
    return out + "}},";
}

std::string Ladder(const SimOffer &offer)
{
    std::string out;
    // Each step's beginAmount is written as a string. With no ranges, a single step from "1" at
    // the offer's price is written instead.
    for (const auto &[range, price] : offer.ranges)
        out += std::string(out.empty() ? "" : ",") + "{\"price\":" + Json(price) +
               ",\"beginAmount\":" + Json(BeginAmount(range)) + "}";
    if (out.empty()) out = "{\"price\":" + Json(offer.Field("price")) + ",\"beginAmount\":\"1\"}";
    return "[" + out + "]";
}

std::string Attributes(const SimOffer &offer)
{
    std::string out;
    // Every attribute gets the same fixed name, and its value is repeated as the only entry of
    // values.
    for (const auto &[fid, value] : offer.features)
        out += std::string(out.empty() ? "" : ",") + "{\"fid\":" + NumberOrString(fid) + ",\"name\":\"属性\",\"value\":" +
               Json(value) + ",\"values\":[" + Json(value) + "]}";
    return "[" + out + "]";
}

std::string ItemPage(const SimContext &sim, const SimOffer &offer, const std::string &fault)
{
    auto f = [&](const char *name) { return offer.Field(name); };
    const std::string subject = f("subject");
    std::string images;
    for (const auto &image : offer.images) images += (images.empty() ? "" : ",") + Json(ExpandBase(image, sim.Port()));
    // The nocontent fault is carried into the description URL, so the script request made for this
    // page also returns no content.
    const std::string detailUrl = GeneralBase(sim) + "/today/desc/" + offer.id + ".js" +
                                  (fault == "nocontent" ? "?fault=nocontent" : "");
    // amountOnSale is preferred over amount; when both are empty the order parameters fall back to
    // "0".
    const std::string amount = f("amountOnSale").empty() ? f("amount") : f("amountOnSale");
    const std::string weight = f("weight").empty() ? "0" : f("weight");
    std::string skuWeights;
    const std::string skuModel = SkuModel(sim, offer, skuWeights);
    // postCategoryId and offerId are written unquoted, as numbers, and postCategoryId is left out
    // when the field is unset.
    const std::string tempModel = "\"tempModel\":{\"offerTitle\":" + Json(subject) + ",\"offerUnit\":" + Json(f("unit")) +
                                  (f("postCategryId").empty() ? "" : ",\"postCategoryId\":" + f("postCategryId")) +
                                  ",\"offerId\":" + offer.id + "}";
    const std::string orderParam =
        "\"orderParamModel\":{\"orderParam\":{\"canBookedAmount\":" + (amount.empty() ? "0" : amount) +
        ",\"skuParam\":{\"skuPriceType\":" + Json(f("skuTrade") == "true" ? "skuPrice" : "rangePrice") +
        ",\"skuRangePrices\":" + Ladder(offer) + "}}}";

    std::string page = "<!DOCTYPE html>\r\n<html><head>\r\n<meta charset=\"utf-8\">\r\n<title>" + subject +
                       " - 阿里巴巴</title>\r\n</head>\r\n<body>\r\n";
    // With the nodata fault the page keeps its title and heading but has no data script.
    if (fault != "nodata") {
        // Chooses the wrapper by the last digit: id "12345" takes the context wrapper, while
        // "12344" and an empty id take __INIT_DATA.
        const bool context = !offer.id.empty() && (offer.id.back() - '0') % 2 == 1;
        if (!context) {
            // globalData ends with skuModel followed directly by offerId, which relies on skuModel
            // being empty or ending in a comma.
            page += "<script>\r\nif (!window.__INIT_DATA) { window.__STORE = {}; }\r\nwindow.__INIT_DATA={\"data\":{"
                    "\"13772573013169\":{\"componentType\":\"@ali/tdmod-od-pc-attribute-new\",\"data\":" +
                    Attributes(offer) +
                    "},\"13772573013167\":{\"componentType\":\"@ali/tdmod-od-pc-offer-description\",\"data\":{"
                    "\"detailUrl\":" + Json(detailUrl) +
                    "}},\"13772573043551\":{\"componentType\":\"@ali/tdmod-od-gyp-pc-main-pic\",\"data\":{\"subject\":" +
                    Json(subject) + ",\"offerImgList\":[" + images +
                    "]}},\"13772573013156\":{\"componentType\":\"@ali/tdmod-od-pc-offer-logistics\",\"data\":{"
                    "\"unitWeight\":" + weight + ",\"skuWeight\":{}}}},\"globalData\":{" + tempModel + "," +
                    orderParam + "," + skuModel + "\"offerId\":" + offer.id + "}};\r\n</script>\r\n";
        } else {
            // The wrapper function merges d.module[contextPath] beneath d itself, and the page
            // data sits in the literal under result.data, in fields objects.
            page += "<script>\r\nwindow.context=(function(b,d){var c=d.module||{};return Object.assign({},c[b]||{},d)})"
                    "(window.contextPath, {\"result\":{\"data\":{\"gallery\":{\"fields\":{\"subject\":" +
                    Json(subject) + ",\"offerImgList\":[" + images +
                    "]}},\"shippingServices\":{\"fields\":{\"unitWeight\":" + weight + ",\"skuWeight\":{" + skuWeights +
                    "}}},\"description\":{\"fields\":{\"detailUrl\":" + Json(detailUrl) +
                    "}},\"Root\":{\"fields\":{\"dataJson\":{" + tempModel + "," + orderParam + "," + skuModel +
                    "\"featureAttributes\":" + Attributes(offer) + "}}}}}});\r\n</script>\r\n";
        }
    }
    page += "<div class=\"title-content\"><h1>" + XmlEscape(subject) + "</h1></div>\r\n</body></html>\r\n";
    return page;
}

std::string RobotCheckPage()
{
    // Sent with status 200, so callers tell it apart by its content only.
    return "<!DOCTYPE html>\r\n<html><head>\r\n<meta charset=\"utf-8\">\r\n<title>验证码拦截</title>\r\n</head>\r\n"
           "<body>\r\n<div id=\"nc_1_wrapper\" class=\"nc_wrapper\">请按住滑块，拖动到最右边</div>\r\n</body></html>\r\n";
}

// Item pages asked for on each robot host of each server so far.
int CountItemPage(const std::string &host)
{
    // Function statics shared by every server in the process and kept for its lifetime; the mutex
    // orders concurrent requests.
    static std::mutex mutex;
    static std::map<std::string, int> counts;
    std::lock_guard lock(mutex);
    return ++counts[host];
}

}  // namespace

bool ServeItemPageTodayRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    const httplib::Request &http = req.http;
    const std::string fault = http.has_param("fault") ? http.get_param_value("fault") : "";
    // Static, so each pattern is compiled once; regex_match needs the whole path to match.
    static const std::regex descPath(R"(/today/desc/([0-9A-Za-z]+)\.js)");
    static const std::regex offerPath(R"(/offer/([0-9A-Za-z]+)\.html)");
    std::smatch m;
    // The description script is served on any host, because it is tested before the host check.
    if (std::regex_match(http.path, m, descPath)) {
        const SimOffer *offer = sim.Data().Offer(m[1]);
        if (!offer) {
            // An unknown description id gets a 404 with an empty body.
            res.status = 404;
            return true;
        }
        // With the nocontent fault the script is `var offer_details={"content":""};`.
        const std::string content = fault == "nocontent" ? "" : ExpandBase(offer->detailsHtml, sim.Port());
        res.set_content("var offer_details={\"content\":" + Json(content) + "};", "application/javascript; charset=utf-8");
        return true;
    }
    if (req.host.rfind("today", 0) != 0 || !std::regex_match(http.path, m, offerPath)) return false;
    // "today-robot" also begins with "today", so it passes the check above. The count is keyed by
    // host and port and taken before the offer lookup, so requests for unknown offers count too;
    // the third call returns 3 and gets the robot page.
    if (req.host.rfind("today-robot", 0) == 0 && CountItemPage(req.host + ":" + std::to_string(sim.Port())) >= 3) {
        res.set_content(RobotCheckPage(), kUtf8Type);
        return true;
    }
    const SimOffer *offer = sim.Data().Offer(m[1]);
    if (!offer) {
        res.status = 404;
        res.set_content("<!DOCTYPE html>\r\n<html><head><title>页面不存在 - 阿里巴巴</title></head><body></body></html>\r\n",
                        kUtf8Type);
        return true;
    }
    res.set_content(ItemPage(sim, *offer, fault), kUtf8Type);
    return true;
}

}  // namespace marketsim
