#include "copy/CopyWorker.h"
#include "net/HttpReadFile.h"
#include "net/TimedRequest.h"

namespace varnel::copy {

CopyServices DefaultCopyServices() {
  CopyServices services;
  // The offer request: the address alone (GET, default headers and limit).
  services.fetchOffer = [](const std::string& url) { return net::TimedRequest(url); };
  services.readPicture = [](const std::string& url) { return net::HttpReadFile(url); };
  return services;
}

}  // namespace varnel::copy
