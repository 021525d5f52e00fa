#pragma once
// Page pieces in the shape the marketplace serves today (UTF-8): offer
// objects in a script's data, cards drawn from them behind click-tracking
// links, item pages without the offer_id marker and the robot check.

#include <ostream>
#include <string>
#include <vector>

#include "core/ports/ItemRow.h"

namespace varnel::ports {
inline void PrintTo(const ItemRow& row, std::ostream* out) {
  *out << "{" << row.name << " | " << row.price << " | " << row.address << " | " << row.offerId << "}";
}
}  // namespace varnel::ports

namespace varnel::listing::testing {

// An offer object as the keyword pages embed it: its ID as "id" and
// "offerid", tag objects that repeat the ID without a title, a nested price
// object, and the title with the keyword highlighted.
inline std::string OfferObject(const std::string& id, const std::string& title, const std::string& price = "0.0") {
  return "{\"attr\":{\"aliTalk\":{\"infoId\":\"" + id + "\",\"type\":\"normal\"}},\"id\":\"" + id +
         "\",\"offerid\":\"" + id + "\",\"offerTags\":[{\"offerId\":" + id +
         ",\"tagName\":\"金冠品\"},{\"offerId\":" + id + ",\"tagName\":\"混批\"}],\"price\":" + price +
         ",\"discountPrice\":{\"id\":\"" + id + "\",\"price\":7.8},\"title\":\"" + title + "\"}";
}

inline std::string DataScript(const std::vector<std::string>& objects) {
  std::string list;
  for (const std::string& object : objects) list += (list.empty() ? "" : ",") + object;
  return "<script type=\"text/javascript\">\n        var pageConfig = {\n            \"keywords\":\"数据线\",\n"
         "            \"listOffer\":[" +
         list + "]\n        };\n</script>\n";
}

// "1.74" as a script draws it: the digits split across comment nodes.
inline std::string SplitPrice(const std::string& whole, const std::string& fraction) {
  return "<!-- react-text: 238 -->" + whole + "<!-- /react-text --><!-- react-text: 239 -->" + fraction +
         "<!-- /react-text -->";
}

// An offer card behind a click-tracking link; the title in a subject span.
inline std::string Card(const std::string& title, const std::string& priceDigits,
                        const std::string& href = "https://dj.1688.com/ci_bb?a=1309&amp;e=g9ZnxX0mq&amp;v=4") {
  return "<div class=\"smart_ui_offer offer_item\"><a href=\"" + href +
         "\" target=\"_blank\"><div class=\"mainPic\"><img src=\"https://cbu01.alicdn.com/img/a.jpg\"></div>"
         "<div class=\"content\"><div class=\"title_txt\"><span class=\"subject\" title=\"" +
         title + "\">" + title +
         "</span></div><div class=\"price_line\"><div class=\"price\"><span class=\"price_tag\">¥</span>"
         "<span class=\"price_num\">" +
         priceDigits +
         "</span></div><div class=\"locationWrap\">"
         "<span class=\"location\">成交2.4万+元</span></div></div></div></a></div>\n";
}

// Script addresses that ordinary pages of today load too.
inline const std::string kTodayScripts =
    "<iframe src=\"https://data.p4psearch.1688.com//data/ajax/get_premium_offer_list.json_____tmd_____/punish?"
    "punishFlowType=jsonp&amp;x5secdata=xd\"></iframe>\n";

inline std::string TodayHtml(const std::string& body, const std::string& title = "数据线批发 -阿里巴巴") {
  return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>\n" + body + "</body></html>";
}

inline std::string RobotCheckHtml() {
  return "<html><head><meta charset=\"utf-8\"><title>验证码拦截</title>"
         "<script src=\"//g.alicdn.com/sd/punish/0.1.109/build/htmltocanvas.min.js\"></script></head><body>\n"
         "<div class=\"nc-container\"><div id=\"nc_1_wrapper\"></div></div></body></html>";
}

}  // namespace varnel::listing::testing
