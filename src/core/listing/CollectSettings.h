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
  int maxPageBytes = 16 << 20;                       // MaxPageBytes: largest listing or item page taken
};

// The collection's values out of the program's service settings. A template,
// so that this room needs nothing of the settings room above it: any value
// with these fields (settings::ServiceSettings) serves.
template <class Service>
CollectSettings CollectSettingsOf(const Service& service) {
  CollectSettings settings;
  settings.marketDetailHost = service.marketDetailHost;
  settings.tmallDetailHost = service.tmallDetailHost;
  settings.securityCheckHost = service.securityCheckHost;
  settings.taobaoItemHost = service.taobaoItemHost;
  settings.maxListingPages = service.maxListingPages;
  settings.requestTimeLimit = service.requestTimeLimit;
  settings.maxPageBytes = service.maxPageBytes;
  return settings;
}

}  // namespace varnel::listing
