#include "listing/HttpPageSource.h"

#include <chrono>
#include <thread>

#include "listing/BrowserFetch.h"
#include "net/TimedRequest.h"
#include "text/TextRoutines.h"

namespace varnel::listing {

text::Bytes HttpPageSource::LoadPage(const std::string& address) {
  std::string finalAddress = address;
  net::TimedRequestArgs args;
  args.finalUrl = &finalAddress;
  args.defaultTimeLimit = m_settings.requestTimeLimit;
  text::Bytes bytes = net::TimedRequest(address, args);

  const std::string title = text::Trim(text::TextBetween(text::PageText(bytes), "<title>", "</title>"));
  m_location = title.empty() ? finalAddress : title;
  const std::string securityMark = "http://" + m_settings.securityCheckHost;
  if (finalAddress.find(securityMark) != std::string::npos || m_location.find(securityMark) != std::string::npos) {
    m_log.AppendLog(text::LogTimestamp() + kSecurityCheckMessage);
  }
  return bytes;
}

void HttpPageSource::EventPause(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace varnel::listing
