/*
 * Loads each page with one timed HTTP request and keeps what the other calls report: the load
 * problem for LastLoadProblem and the title or final address for LocationName. A landing on the
 * security-check host is logged in LoadPage.
 */
#include "core/listing/HttpPageSource.h"

#include <chrono>
#include <thread>

#include "core/listing/BrowserFetch.h"
#include "core/net/TimedRequest.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {

text::Bytes HttpPageSource::LoadPage(const std::string& address) {
  // Starts as the requested address and is handed to the fetch through finalUrl, so LocationName
  // and the security check use the address the fetch reports.
  std::string finalAddress = address;
  net::TimedRequestArgs args;
  args.finalUrl = &finalAddress;
  args.defaultTimeLimit = m_settings.requestTimeLimit;
  args.cookieJar = m_cookieJar;
  // A page is capped like an offer: an endless or enormous answer is not
  // held in memory, and counts as a page that could not be read.
  if (m_settings.maxPageBytes > 0) args.maxBodyBytes = static_cast<std::size_t>(m_settings.maxPageBytes);
  net::FetchResult fetched = net::TimedFetch(address, args);
  // Cleared on every load, so a problem from an earlier page is not reported for this one. Only
  // the size case is logged here; a page with an HTTP error still returns its body.
  m_problem.clear();
  if (fetched.status == net::FetchStatus::TooLarge) {
    m_problem = "页面超过大小限制（" + std::to_string(m_settings.maxPageBytes) + " 字节）";
    m_log.AppendEvent(ports::WordsNow("  " + m_problem + "：" + address, ports::LogKind::Problem));
  } else if (!fetched.Ok()) {
    m_problem = std::string("没有应答（") + net::FetchStatusName(fetched.status) + "）";
  } else if (fetched.httpStatus >= 400) {
    m_problem = "HTTP " + std::to_string(fetched.httpStatus);
  }
  text::Bytes bytes = std::move(fetched.body);

  const std::string title = text::Trim(text::TextBetween(text::PageText(bytes), "<title>", "</title>"));
  m_location = title.empty() ? finalAddress : title;
  const std::string securityMark = "http://" + m_settings.securityCheckHost;
  // The final address and the title are both checked, but the event is written at most once per
  // load.
  if (finalAddress.find(securityMark) != std::string::npos || m_location.find(securityMark) != std::string::npos) {
    m_log.AppendEvent(SecurityCheckEvent());
  }
  return bytes;
}

void HttpPageSource::EventPause(int milliseconds) {
  // A zero or negative pause returns at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace varnel::listing
