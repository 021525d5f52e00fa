#pragma once
// Listing pages over plain HTTP with the user's cookie jar, for the command
// line: no browser, so a page is taken as soon as its exchange ends.

#include <string>
#include <utility>

#include "core/ports/LogSink.h"
#include "core/ports/PageSource.h"
#include "core/settings/ServiceSettings.h"

namespace varnel::net {
class CookieJar;
}

namespace varnel::listing {

class HttpPageSource : public ports::PageSource {
 public:
  // `settings` give the security-check host and the time limit of a page;
  // `cookieJar` (may be null) is the user's cookie store the pages go with.
  HttpPageSource(ports::LogSink& log, settings::ServiceSettings settings, net::CookieJar* cookieJar)
      : m_log(log), m_settings(std::move(settings)), m_cookieJar(cookieJar) {}

  // A timed GET that follows redirects. When the page it lands on is on the
  // security-check host, the locked line is written once and that page's
  // markup comes back like any other.
  text::Bytes LoadPage(const std::string& address) override;
  // The last page's title, or its final address when it has none.
  std::string LocationName() override { return m_location; }
  std::string LastLoadProblem() override { return m_problem; }
  void ProcessPendingEvents() override {}
  void EventPause(int milliseconds) override;

 private:
  ports::LogSink& m_log;
  const settings::ServiceSettings m_settings;
  net::CookieJar* m_cookieJar;
  std::string m_location;
  std::string m_problem;
};

}  // namespace varnel::listing
