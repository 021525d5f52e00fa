#include "copy/CopyWorker.h"
#include "net/HttpReadFile.h"
#include "net/TimedRequest.h"

namespace varnel::copy {

CopyServices DefaultCopyServices(int requestTimeLimit) {
  CopyServices services;
  // The offer request: the address alone (GET, default headers and limit).
  services.fetchOffer = [requestTimeLimit](const std::string& url) {
    net::TimedRequestArgs args;
    args.defaultTimeLimit = requestTimeLimit;
    return net::TimedRequest(url, args);
  };
  services.readPicture = [requestTimeLimit](const std::string& url) {
    return net::HttpReadFile(url, requestTimeLimit);
  };
  return services;
}

}  // namespace varnel::copy
