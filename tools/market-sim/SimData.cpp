/*
 * Reads a folder's market.ini into credentials, shops and offers, then checks them. Each line is
 * trimmed, and blank lines and lines starting with '#' are skipped. A bracketed header picks the
 * section, and each key = value line fills the object that header opened. Small parsers turn offer
 * values into pairs, SKU trees and unescaped text. Once the whole file is read, credential lengths
 * and every offer named by a shop or category are checked, and the first problem stops Load with a
 * message. Lookups then search shops and credentials in file order and offers by id.
 */
#include "market-sim/SimData.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace marketsim {

namespace {

std::string Trim(const std::string &s)
{
    // Strips spaces, tabs and line breaks at both ends; an all-blank string becomes empty.
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> Split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string piece;
    std::istringstream in(s);
    while (std::getline(in, piece, sep)) {
        piece = Trim(piece);
        // Empty pieces are dropped after trimming, so "a, ,b" gives two entries.
        if (!piece.empty()) out.push_back(piece);
    }
    return out;
}

std::vector<std::string> Words(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    // Splits on any run of whitespace, so "1  3" gives "1" and "3".
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool ReadFile(const std::string &path, std::string &out)
{
    // Binary mode reads the whole file with its line endings and encoding unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// "a:b" split at the first colon.
std::pair<std::string, std::string> Pair(const std::string &s)
{
    auto colon = s.find(':');
    // Without a colon, the whole trimmed text is the first part and the second part is empty.
    if (colon == std::string::npos) return {Trim(s), {}};
    return {Trim(s.substr(0, colon)), Trim(s.substr(colon + 1))};
}

// "fid:value" or "fid:value/price" (an empty price after "/" stays empty).
SimSku ParseSkuEntry(const std::string &s)
{
    SimSku sku;
    std::string entry = s;
    // The default price is "-". "450:S" keeps it, "450:M/" gives an empty price and "3216:白/1.0"
    // gives "1.0"; Pair trims fid and value.
    sku.price = "-";
    auto slash = entry.find('/');
    if (slash != std::string::npos) {
        sku.price = Trim(entry.substr(slash + 1));
        entry = entry.substr(0, slash);
    }
    auto [fid, value] = Pair(entry);
    sku.fid = fid;
    sku.value = value;
    return sku;
}

// "3216:红 | 450:S, 450:M/" (one attribute with children) or "3216:白/1.0, 3216:黑"
// (attributes without children).
std::vector<SimSku> ParseSkuLine(const std::string &line)
{
    std::vector<SimSku> out;
    auto bar = line.find('|');
    if (bar == std::string::npos) {
        for (const auto &e : Split(line, ',')) out.push_back(ParseSkuEntry(e));
        return out;
    }
    // Only the first '|' splits: the text before it becomes one parent and every comma entry after
    // it a child, so the first example yields a single SKU 3216:红 with children S and M.
    SimSku parent = ParseSkuEntry(line.substr(0, bar));
    for (const auto &e : Split(line.substr(bar + 1), ',')) parent.children.push_back(ParseSkuEntry(e));
    out.push_back(parent);
    return out;
}

// "\t", "\r", "\n" and "\\" as the characters they name: reply fields that
// hold separators and line breaks (a hostile or broken server).
std::string Unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text is copied as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        // Any other escaped character stands for itself, so "\\" gives one backslash and "\x"
        // gives "x".
        out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

}  // namespace

bool SimOffer::FailsFor(const std::string &appKey) const
{
    // "*" matches every app key; an empty failFor list never fails.
    return std::any_of(failFor.begin(), failFor.end(), [&](const std::string &k) { return k == "*" || k == appKey; });
}

const std::vector<std::string> *SimShop::Category(const std::string &key) const
{
    // The first category with the key wins, and the pointer stays usable only while this shop's
    // categories are unchanged.
    for (const auto &c : categories)
        if (c.first == key) return &c.second;
    return nullptr;
}

std::string ExpandBase(std::string text, int port)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string sbase = "https://127.0.0.1:" + std::to_string(port);
    for (const auto &[key, value] :
         {std::pair{std::string("{base}"), base}, std::pair{std::string("{sbase}"), sbase}}) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

std::string XmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 16);
    // Escapes &, <, > and the double quote only; an apostrophe passes through unchanged.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool SimData::Load(const std::string &dir, std::string *error)
{
    auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    std::string text;
    if (!ReadFile(dir + "/market.ini", text)) return fail("cannot read " + dir + "/market.ini");

    // Earlier contents are dropped before parsing; a failing line leaves whatever was parsed
    // before it.
    m_credentials.clear();
    m_shops.clear();
    m_offers.clear();
    enum class Section { None, Credential, Shop, Offer } section = Section::None;
    SimOffer *offer = nullptr;
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const std::string where = "market.ini:" + std::to_string(lineNumber) + ": ";
        if (line.front() == '[') {
            // The words up to ']' decide the section: "[shop acme]" opens shop acme, while
            // "[shop]" or "[shop a b]" is an unknown section.
            auto words = Words(line.substr(1, line.find(']') - 1));
            std::string kind = words.empty() ? "" : words[0];
            if (kind == "credential") {
                section = Section::Credential;
                m_credentials.emplace_back();
            } else if (kind == "shop" && words.size() == 2) {
                section = Section::Shop;
                // A repeated [shop name] header adds a second shop of that name rather than
                // reopening the first.
                m_shops.emplace_back();
                m_shops.back().name = words[1];
            } else if (kind == "offer" && words.size() == 2) {
                section = Section::Offer;
                // Repeating an offer id continues filling the same offer. The pointer stays valid
                // across later insertions because map elements do not move.
                offer = &m_offers[words[1]];
                offer->id = words[1];
            } else {
                return fail(where + "unknown section " + line);
            }
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) return fail(where + "expected key = value");
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));

        if (section == Section::Credential) {
            if (key == "appkey")
                m_credentials.back().appKey = value;
            else if (key == "appsecret")
                m_credentials.back().appSecret = value;
            else
                return fail(where + "unknown key " + key);
        } else if (section == Section::Shop) {
            SimShop &shop = m_shops.back();
            // perPage falls to 1 when the number is 0, negative or unreadable. markers, locked and
            // repeatPage are true only for the exact words alt or yes, and any other value gives
            // false.
            if (key == "title")
                shop.title = value;
            else if (key == "layout")
                shop.layout = value;
            else if (key == "perPage")
                shop.perPage = std::max(1, std::atoi(value.c_str()));
            else if (key == "markers")
                shop.altMarkers = value == "alt";
            else if (key == "locked")
                shop.locked = value == "yes";
            else if (key == "claimPages")
                shop.claimPages = value;
            else if (key == "repeatPage")
                shop.repeatPage = value == "yes";
            else if (key == "failPages" || key == "flakyPages") {
                // Space-separated page numbers such as "2 5" are appended to any list given
                // earlier.
                for (const auto &word : Words(value))
                    (key == "failPages" ? shop.failPages : shop.flakyPages).push_back(std::atoi(word.c_str()));
            } else if (key == "padPage") {
                auto [page, kib] = Pair(value);
                // "3:64" pads page 3 with 64 KiB; an unreadable part becomes 0.
                shop.padPage = {std::atoi(page.c_str()), std::atoi(kib.c_str())};
            }
            else if (key == "offers")
                shop.offers = Words(value);
            else if (key == "category") {
                auto [id, list] = Pair(value);
                // "c1: o1 o2" adds category c1 listing offers o1 and o2; a repeated id adds a
                // second entry, and Category finds the first.
                shop.categories.emplace_back(id, Words(list));
            } else
                return fail(where + "unknown key " + key);
        } else if (section == Section::Offer) {
            // Offer keys that match no branch are not errors: they land in fields, and a later
            // line with the same key overwrites an earlier one.
            if (key == "feature")
                offer->features.push_back(Pair(value));
            else if (key == "range") {
                // The last colon splits, so "a:b:3" gives range "a:b" and price "3"; without a
                // colon the price is empty.
                auto colon = value.rfind(':');
                offer->ranges.emplace_back(Trim(value.substr(0, colon)),
                                           colon == std::string::npos ? "" : Trim(value.substr(colon + 1)));
            } else if (key == "sku") {
                // One sku line may add several top-level entries, kept in order.
                for (auto &sku : ParseSkuLine(value)) offer->skus.push_back(std::move(sku));
            } else if (key == "skuPic")
                offer->skuPics.push_back(Pair(value));
            else if (key == "image")
                offer->images.push_back(value);
            else if (key == "tbsku")
                offer->taobaoSkus.push_back(value);
            else if (key == "failFor")
                offer->failFor.push_back(value);
            else if (key.rfind("escaped.", 0) == 0)
                offer->fields[key.substr(8)] = Unescape(value);
            else if (key == "details") {
                // The file is read from the details subfolder and replaces any earlier details
                // text of this offer.
                if (!ReadFile(dir + "/details/" + value, offer->detailsHtml))
                    return fail(where + "cannot read details/" + value);
            } else
                offer->fields[key] = value;
        } else {
            // Keys before the first header are rejected.
            return fail(where + "key outside a section");
        }
    }

    for (const auto &c : m_credentials) {
        // The preset rule rebuilds keys of 7 and secrets of 10 characters.
        if (c.appKey.size() != 7 || c.appSecret.size() != 10)
            return fail("credential " + c.appKey + ": app keys need 7 characters, app secrets 10");
    }
    // Every offer id named by a shop's offers list or by any of its categories must exist; offers
    // that no shop names are allowed.
    for (const auto &shop : m_shops) {
        for (const auto &id : shop.offers)
            if (!m_offers.count(id)) return fail("shop " + shop.name + " lists unknown offer " + id);
        for (const auto &cat : shop.categories)
            for (const auto &id : cat.second)
                if (!m_offers.count(id)) return fail("shop " + shop.name + " lists unknown offer " + id);
    }
    return true;
}

std::string SimData::ShopForHost(const std::string &host) const
{
    const std::string suffix = ".localhost";
    // Needs a non-empty name before a case-sensitive ".localhost" suffix: "acme.localhost" gives
    // "acme" when that shop exists, while "localhost" and ".localhost" give empty.
    if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    std::string name = host.substr(0, host.size() - suffix.size());
    return Shop(name) ? name : std::string();
}

const SimCredential *SimData::Credential(const std::string &appKey) const
{
    // Linear search in file order, so with duplicate keys the first credential wins.
    for (const auto &c : m_credentials)
        if (c.appKey == appKey) return &c;
    return nullptr;
}

const SimOffer *SimData::Offer(const std::string &id) const
{
    auto it = m_offers.find(id);
    return it == m_offers.end() ? nullptr : &it->second;
}

const SimShop *SimData::Shop(const std::string &name) const
{
    for (const auto &s : m_shops)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace marketsim
