#pragma once
// The data set market-sim serves: credentials, shops and offers, read from
// market.ini in a folder of UTF-8 text files (see data/README.md).

#include <map>
#include <string>
#include <vector>

namespace marketsim {

struct SimCredential {
    std::string appKey;     // 7 characters
    std::string appSecret;  // 10 characters
};

struct SimSku {
    std::string fid, value;
    std::string price;  // "-" means: the offer's price
    std::vector<SimSku> children;
};

struct SimOffer {
    std::string id;
    std::map<std::string, std::string> fields;                  // subject, price, retail, amount, ...
    std::vector<std::pair<std::string, std::string>> features;  // fid, value
    std::vector<std::pair<std::string, std::string>> ranges;    // range, price
    std::vector<SimSku> skus;
    std::vector<std::pair<std::string, std::string>> skuPics;  // value, url
    std::vector<std::string> images;
    std::vector<std::string> taobaoSkus;  // price:quantity:outer_id:properties
    std::vector<std::string> failFor;     // app keys, or "*" for every key
    std::string detailsHtml;

    std::string Field(const std::string &name) const
    {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
    bool FailsFor(const std::string &appKey) const;
};

struct SimShop {
    std::string name;  // the host is <name>.localhost
    std::string title;
    std::string layout;  // 普通, 旺铺, 店铺街, 新天猫
    int perPage = 5;
    bool altMarkers = false;
    bool locked = false;
    std::string claimPages;  // page count the listing pages show when set (a shop that lies)
    bool repeatPage = false;     // every page number shows page 1's offers
    std::vector<int> failPages;  // page numbers answered with 503, every time
    std::vector<int> flakyPages; // page numbers answered with 503 on their first request only
    std::pair<int, int> padPage{0, 0};  // page number and KiB of padding added to it
    std::vector<std::string> offers;
    std::vector<std::pair<std::string, std::vector<std::string>>> categories;

    const std::vector<std::string> *Category(const std::string &key) const;
};

class SimData {
public:
    bool Load(const std::string &dir, std::string *error);
    // The shop a host name stands for ("<shop>.localhost"), empty when none.
    std::string ShopForHost(const std::string &host) const;

    const std::vector<SimCredential> &Credentials() const { return m_credentials; }
    const SimCredential *Credential(const std::string &appKey) const;
    const SimOffer *Offer(const std::string &id) const;
    const SimShop *Shop(const std::string &name) const;
    const std::vector<SimShop> &Shops() const { return m_shops; }

private:
    std::vector<SimCredential> m_credentials;
    std::vector<SimShop> m_shops;
    std::map<std::string, SimOffer> m_offers;
};

// "{base}" and "{sbase}" of the data set made into this server's addresses.
std::string ExpandBase(std::string text, int port);
std::string XmlEscape(const std::string &text);

}  // namespace marketsim
