#include "core/copy/CopyWorker.h"
#include "core/net/HttpReadFile.h"
#include "core/net/TimedRequest.h"

namespace varnel::copy {

CopyServices DefaultCopyServices(const settings::ServiceSettings& service, net::CookieJar* cookieJar) {
  CopyServices services;
  // The offer request: the address alone (GET, default headers and limit).
  // A reply past the cap reads as an empty one.
  services.fetchOffer = [limit = service.requestTimeLimit, cap = service.maxOfferBytes,
                         cookieJar](const std::string& url) {
    net::TimedRequestArgs args;
    args.defaultTimeLimit = limit;
    if (cap > 0) args.maxBodyBytes = static_cast<std::size_t>(cap);
    args.cookieJar = cookieJar;
    return net::TimedRequest(url, args);
  };
  services.fetchOfferReply = [limit = service.requestTimeLimit, cap = service.maxOfferBytes,
                              cookieJar](const std::string& url) {
    net::TimedRequestArgs args;
    args.defaultTimeLimit = limit;
    if (cap > 0) args.maxBodyBytes = static_cast<std::size_t>(cap);
    args.cookieJar = cookieJar;
    return net::TimedFetch(url, args);
  };
  // Item pages and description scripts: the request engine with the shared
  // cookie store, so that the sign-in window's session goes with them.
  services.fetchPage = services.fetchOfferReply;
  services.maxOfferBytes = service.maxOfferBytes > 0 ? static_cast<std::uint64_t>(service.maxOfferBytes) : 0;
  // A picture past the cap reads as an empty download.
  services.readPicture = [limit = service.requestTimeLimit, cap = service.maxPictureBytes](const std::string& url) {
    net::ReadFileArgs args;
    args.timeLimit = limit;
    if (cap > 0) args.maxBodyBytes = static_cast<std::size_t>(cap);
    return net::HttpReadFile(url, args);
  };
  services.pictureConnections = service.pictureConnections > 0 ? service.pictureConnections : 1;
  services.pictureLimits.timeLimit = service.requestTimeLimit;
  if (service.maxPictureBytes > 0)
    services.pictureLimits.maxBytes = static_cast<std::uint64_t>(service.maxPictureBytes);
  return services;
}

}  // namespace varnel::copy
