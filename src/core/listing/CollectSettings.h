#pragma once
// The service values a collection works with: the marketplace's hosts, the
// most listing pages one collection reads and the time limit of its fetches.
// Whoever starts the program reads them from service.ini and hands them down.

#include <string>

#include "net/TimedRequest.h"

namespace varnel::listing {

struct CollectSettings {
  std::string marketDetailHost = "detail.1688.com";  // MarketDetailHost
  std::string tmallDetailHost = "detail.tmall.com";  // TmallDetailHost
  std::string securityCheckHost = "sec.taobao.com";  // SecurityCheckHost
  std::string taobaoItemHost = "item.taobao.com";    // TaobaoItemHost
  int maxListingPages = 500;                         // MaxListingPages
  int requestTimeLimit = net::kDefaultTimeLimit;     // RequestTimeLimit, seconds
};

}  // namespace varnel::listing
