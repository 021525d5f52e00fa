/*
 * Builds HTML fragments for ListingMatcher tests: one function for each item layout, two price
 * shapes, and Html, which wraps a body in a complete page. Tests join item and price fragments in
 * page order and then pass the result to Html. Every fragment ends in CR LF.
 */
#pragma once
// Listing page pieces in each layout, as the browser serialises them (UTF-8).

#include <string>

namespace varnel::listing::testing {

inline std::string OrdinaryItem(const std::string& href, const std::string& name) {
  return "<DIV class=title ><A title=\"" + name + "\" href=\"" + href + "\" target=_blank>" + name +
         "</A></DIV>\r\n<DIV class=attributes><SPAN>x</SPAN></DIV>\r\n";
}
inline std::string WangpuItem(const std::string& href, const std::string& name) {
  return "<LI class=title >\r\n<A href=\"" + href + "\" target=_blank>" + name +
         "</A></LI>\r\n<DIV class=attributes></DIV>\r\n";
}
inline std::string ShopStreetItem(const std::string& id, const std::string& name) {
  return "<li><a title=\"" + name + "\"  href=\"http://item.taobao.com/item.htm?id=" + id +
         "\" target=\"_blank\"><img></a></li>\r\n";
}
// The query goes after item.htm? unchanged, so the caller decides whether an & and more parameters
// follow the ID.
inline std::string NewTmallItem(const std::string& query, const std::string& name) {
  return "<dd><a class=\"item-name\" data-spm=\"x\" href=\"http://detail.tmall.com/item.htm?" + query +
         "\" target=\"_blank\">" + name + "</a></dd>\r\n";
}
inline std::string YuanPrice(const std::string& price) { return "<span>￥</span> <em>" + price + "</em>\r\n"; }
inline std::string StrongPrice(const std::string& price) { return "<strong>" + price + " 元</strong>\r\n"; }

inline std::string Html(const std::string& body) {
  return "<HTML><HEAD><TITLE>shop</TITLE></HEAD><BODY>\r\n" + body + "</BODY></HTML>";
}

}  // namespace varnel::listing::testing
