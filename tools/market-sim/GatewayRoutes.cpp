// The maker's preset service (/logo.xml) and the open-API gateway
// (offer.get of the "param2" protocol, version 1).

#include "market-sim/SimData.h"
#include "market-sim/SimRoutes.h"
#include "market-sim/SimText.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace marketsim {

namespace {

// Everything after this prefix, slashes included, is taken as the app key, so a path equal to the
// prefix gives an empty key, which the credential lookup then decides on.
const std::string kGatewayPrefix = "/openapi/param2/1/cn.alibaba.open/offer.get/";

// Stored forms of a 7-character key and a 10-character secret for shift S:
// the client takes the last (8 - S) and first (S - 1) characters of the key,
// the last (10 - S) and first S characters of the secret.
std::string StoredKey(const std::string &key, int shift)
{
    // Rotates the key right by shift - 1 characters. For "ABCDEFG" and shift 3 this gives "FG" +
    // "ABCDE" = "FGABCDE"; the client's last 5 and first 2 characters give back "ABCDEFG". Shift -
    // 1 may not exceed the key's length, or substr throws std::out_of_range.
    size_t front = static_cast<size_t>(shift - 1);
    return key.substr(key.size() - front) + key.substr(0, key.size() - front);
}

std::string StoredSecret(const std::string &secret, int shift)
{
    // The same rotation for the secret, by shift characters. "0123456789" with shift 3 gives
    // "7890123456"; the client's last 7 then first 3 characters give back "0123456789".
    size_t front = static_cast<size_t>(shift);
    return secret.substr(secret.size() - front) + secret.substr(0, secret.size() - front);
}

void AnswerError(httplib::Response &res, int status, const std::string &code, const std::string &msg)
{
    // Only msg is escaped; code goes into the element as it stands, and every caller here passes a
    // fixed literal for it.
    res.status = status;
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error_response><code>" + code + "</code><msg>" +
                        XmlEscape(msg) + "</msg></error_response>\n",
                    "text/xml;charset=UTF-8");
}

std::string Tag(const std::string &name, const std::string &text)
{
    // Only the text is escaped; the element name is inserted raw, so callers pass fixed names.
    return "<" + name + ">" + XmlEscape(text) + "</" + name + ">";
}

std::string Or(const std::string &value, const std::string &fallback)
{
    // Used so that an offer without a skuTrade field still reports isSkuTradeSupported as "false"
    // rather than an empty element.
    return value.empty() ? fallback : value;
}

void AppendSku(std::string &x, const SimOffer &offer, const SimSku &sku, size_t &serial)
{
    // serial is shared by reference over the whole offer, so it counts leaf SKUs in document
    // order. For serial 2 the SKU gets specId "<id>s2", canBookCount 102 and saleCount 6. A price
    // of "-" makes the SKU take the offer's own price.
    ++serial;
    const std::string price = sku.price == "-" ? offer.Field("price") : sku.price;
    x += Tag("fid", sku.fid) + Tag("value", sku.value) + Tag("specId", offer.id + "s" + std::to_string(serial)) +
         Tag("price", price) + Tag("retailPrice", offer.Field("retail")) +
         Tag("canBookCount", std::to_string(100 + serial)) + Tag("saleCount", std::to_string(serial * 3));
}

// Writes one skuArray per top-level SKU. A SKU without children is itself a leaf; one with
// children writes only its fid and value, and each child becomes a leaf inside a children element.
// Only leaves use up serial numbers, in the same order SkuModel in the item pages uses, so specIds
// agree between gateway and page.
std::string SkuArray(const SimOffer &offer)
{
    std::string x;
    size_t serial = 0;
    for (const auto &sku : offer.skus) {
        x += "<skuArray>";
        if (sku.children.empty()) {
            AppendSku(x, offer, sku, serial);
        } else {
            x += Tag("fid", sku.fid) + Tag("value", sku.value);
            for (const auto &child : sku.children) {
                x += "<children>";
                AppendSku(x, offer, child, serial);
                x += "</children>";
            }
        }
        x += "</skuArray>\n";
    }
    return x;
}

std::string TaobaoSkus(const SimOffer &offer)
{
    // Written before the rsp element, and only when the offer's taobao field is "yes", so the
    // document then has two top-level elements.
    std::string x = "<item_get_response><item>" + Tag("num_iid", offer.id) + "<skus>";
    for (const auto &line : offer.taobaoSkus) {
        // price:quantity:outer_id:properties (the properties keep their colons)
        std::string parts[4];
        size_t at = 0;
        // Splits at the first three colons only. For "9.5:10" the parts are "9.5", "10", "", ""
        // because at stops at line.size(); for "1:2:3:a:b" the last part is "a:b".
        for (int i = 0; i < 3; ++i) {
            size_t colon = line.find(':', at);
            parts[i] = line.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            at = colon == std::string::npos ? line.size() : colon + 1;
        }
        parts[3] = line.substr(std::min(at, line.size()));
        x += "<sku>" + Tag("price", parts[0]) + Tag("quantity", parts[1]) + Tag("outer_id", parts[2]) +
             Tag("properties", parts[3]) + "</sku>";
    }
    return x + "</skus></item></item_get_response>\n";
}

std::string OfferDocument(const SimContext &sim, const SimOffer &offer)
{
    // The port is used to expand the base placeholders in the details HTML, the images and the SKU
    // pictures.
    const int port = sim.Port();
    auto f = [&](const char *name) { return offer.Field(name); };
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (offer.Field("taobao") == "yes") x += TaobaoSkus(offer);
    x += "<rsp><Responses><Response><Result><success>true</success><total>1</total><result><toReturn>\n";
    // The memberId takes the first six characters of the offer id, or the whole id when it is
    // shorter.
    x += Tag("offerId", offer.id) + Tag("isPrivate", "false") +
         Tag("detailsUrl", GeneralBase(sim) + "/offer/" + offer.id + ".html") + Tag("type", "SALE") +
         Tag("tradeType", "1") + Tag("postCategryId", f("postCategryId")) + Tag("offerStatus", "published") +
         Tag("memberId", "b2b-sim" + offer.id.substr(0, 6)) + "\n";
    x += Tag("subject", f("subject")) + "\n";
    x += Tag("details", ExpandBase(offer.detailsHtml, port)) + "\n";
    x += Tag("qualityLevel", "2") + "\n";
    // Each image's small form is the expanded original URL with ".310x310.jpg" appended.
    for (const auto &image : offer.images) {
        std::string url = ExpandBase(image, port);
        x += "<imageList>" + Tag("size310x310URL", url + ".310x310.jpg") + Tag("originalImageURI", url) +
             "</imageList>\n";
    }
    for (const auto &[fid, value] : offer.features)
        x += "<productFeatureList>" + Tag("fid", fid) + Tag("value", value) + "</productFeatureList>\n";
    // The amount and amountOnSale fields are copied as stored, so they are empty when the offer
    // does not set them.
    x += Tag("isOfferSupportOnlineTrade", "true") + Tag("tradingType", "1") + Tag("isSupportMix", "true") +
         Tag("unit", f("unit")) + Tag("priceUnit", "元") + Tag("amount", f("amount")) +
         Tag("amountOnSale", f("amountOnSale")) + Tag("saledCount", "12") + "\n";
    x += "<retailPrice>" + Tag("amount", f("retail")) + Tag("currencyCode", "CNY") + "</retailPrice>";
    x += "<unitPrice>" + Tag("amount", f("price")) + Tag("currencyCode", "CNY") + "</unitPrice>\n";
    for (const auto &[range, price] : offer.ranges)
        x += "<priceRanges>" + Tag("range", range) + Tag("price", price) + "</priceRanges>\n";
    // isSkuOffer depends only on whether the offer has SKUs, independently of the skuTrade field.
    x += Tag("termOfferProcess", f("termOfferProcess")) + Tag("freightTemplateId", f("freightTemplateId")) +
         Tag("sendGoodsId", f("sendGoodsId")) + Tag("productUnitWeight", f("weight")) + Tag("freightType", "T") +
         Tag("isSkuOffer", offer.skus.empty() ? "false" : "true") +
         Tag("isSkuTradeSupported", Or(f("skuTrade"), "false")) + "\n";
    x += SkuArray(offer);
    x += Tag("gmtCreate", "20150901103000000+0800") + Tag("gmtModified", "20150920153000000+0800") +
         Tag("gmtLastRepost", "20150920153000000+0800") + Tag("gmtApproved", "20150901110000000+0800") +
         Tag("gmtExpire", "20151230110000000+0800") + "\n";
    // SKU pictures: one element named 3216 (the colour attribute) per picture,
    // holding one element named after the colour value.
    if (!offer.skuPics.empty()) {
        x += "<skuPics>";
        for (const auto &[value, url] : offer.skuPics)
            x += "<3216><" + value + ">" + XmlEscape(ExpandBase(url, port)) + "</" + value + "></3216>";
        x += "</skuPics>\n";
    }
    x += "</toReturn></result></Result></Response></Responses></rsp>\n";
    return x;
}

// The query's parameters as sent: "name=value" pieces, a bare name having an
// empty value; names and values percent-decoded.
std::vector<std::pair<std::string, std::string>> QueryParameters(const std::string &target)
{
    // Works on the raw target and keeps parameters in their query order, duplicates included, for
    // the signature check to sort.
    std::vector<std::pair<std::string, std::string>> out;
    auto q = target.find('?');
    if (q == std::string::npos) return out;
    std::string query = target.substr(q + 1);
    size_t at = 0;
    // The <= bound lets the piece after the last '&' be read. Empty pieces from "&&" or a trailing
    // '&' are skipped, so "a=1&&b" gives ("a","1") and ("b","").
    while (at <= query.size()) {
        size_t amp = query.find('&', at);
        std::string piece = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        if (!piece.empty()) {
            auto eq = piece.find('=');
            if (eq == std::string::npos)
                out.emplace_back(PercentDecode(piece), "");
            else
                out.emplace_back(PercentDecode(piece.substr(0, eq)), PercentDecode(piece.substr(eq + 1)));
        }
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return out;
}

}  // namespace

bool ServePresetRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    // Returning false hands every other path to the next route.
    if (req.http.path != "/logo.xml") return false;
    if (!sim.PresetFile().empty()) {
        // Streamed from the file in pieces, so that a large one starts at once
        // and only what the client reads is sent.
        auto in = std::make_shared<std::ifstream>(sim.PresetFile(), std::ios::binary | std::ios::ate);
        if (!*in) {
            res.status = 500;
            res.set_content("preset file unreadable\n", "text/plain");
            return true;
        }
        const auto size = static_cast<size_t>(in->tellg());
        // httplib asks for pieces by offset and length; each call seeks and reads at most 64 KiB.
        // An empty read or a refused write returns false, which ends the transfer. Only bytes the
        // sink accepted are counted. sim is captured by reference, so it must outlive the
        // response.
        res.set_content_provider(size, "text/xml", [in, &sim](size_t offset, size_t length, httplib::DataSink &sink) {
            std::string piece(std::min<size_t>(length, 64 * 1024), '\0');
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(piece.data(), static_cast<std::streamsize>(piece.size()));
            piece.resize(static_cast<size_t>(in->gcount()));
            if (piece.empty()) return false;
            if (!sink.write(piece.data(), piece.size())) return false;
            sim.CountPresetBytes(piece.size());
            return true;
        });
        return true;
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logo>\n";
    // One key element per credential, holding the rotated key and secret that the client undoes
    // with the same shift.
    for (const auto &c : sim.Data().Credentials())
        x += "  <key appkey=\"" + XmlEscape(StoredKey(c.appKey, sim.Shift())) + "\" appsecret=\"" +
             XmlEscape(StoredSecret(c.appSecret, sim.Shift())) + "\"/>\n";
    x += "</logo>\n";
    res.set_content(x, "text/xml;charset=UTF-8");
    return true;
}

// The checks run in this order: unknown key 401, bad or missing signature 400, fault offer,
// unknown offer 404, denied app 403. Only then is the offer document sent.
bool ServeGatewayRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    const std::string &path = req.http.path;
    if (path.rfind(kGatewayPrefix, 0) != 0) return false;
    const std::string appKey = path.substr(kGatewayPrefix.size());
    const SimCredential *credential = sim.Data().Credential(appKey);
    if (!credential) {
        AnswerError(res, 401, "401", "AppKey is not exist");
        return true;
    }

    // The signed message: the path after "/openapi/", then every parameter
    // but the signature, in ascending name order, each name followed by its value.
    auto params = QueryParameters(req.http.target);
    std::string signature, offerId;
    std::vector<std::pair<std::string, std::string>> signedParams;
    // When a name repeats, the last signature and the last offerId are kept, but every
    // non-signature copy is signed.
    for (const auto &p : params) {
        if (p.first == "_aop_signature")
            signature = p.second;
        else
            signedParams.push_back(p);
        if (p.first == "offerId") offerId = p.second;
    }
    // The sort is by name only and stable, so same-named parameters keep their query order. For
    // "?offerId=5&access=x&_aop_signature=S" the message is the path after "/openapi/" followed by
    // "accessx" then "offerId5".
    std::stable_sort(signedParams.begin(), signedParams.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string message = path.substr(std::string("/openapi/").size());
    for (const auto &p : signedParams) message += p.first + p.second;
    std::string expected = HmacSha1Hex(credential->appSecret, message);
    std::string given = signature;
    // The given signature is lowercased before the comparison, so upper-case hex compares as its
    // lower-case form.
    std::transform(given.begin(), given.end(), given.begin(), [](unsigned char c) { return std::tolower(c); });
    // The empty check rejects a request with no _aop_signature parameter even before the
    // comparison.
    if (signature.empty() || given != expected) {
        AnswerError(res, 400, "gw.SignatureInvalid", "Request signature invalid 签名无效");
        return true;
    }

    // Fault offers are answered only after a valid signature, and before the offer lookup and the
    // access check.
    if (ServeFaultOffer(sim, offerId, res)) return true;
    const SimOffer *offer = sim.Data().Offer(offerId);
    if (!offer) {
        AnswerError(res, 404, "gw.OfferNotFound", "Offer " + offerId + " does not exist 商品不存在");
        return true;
    }
    if (offer->FailsFor(appKey)) {
        AnswerError(res, 403, "gw.AccessDenied", "App " + appKey + " may not read offer " + offerId);
        return true;
    }
    res.set_content(OfferDocument(sim, *offer), "text/xml;charset=UTF-8");
    return true;
}

}  // namespace marketsim
