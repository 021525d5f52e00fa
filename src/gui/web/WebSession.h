#pragma once
// The one web profile of the program. It is off the record, so that nothing
// of it is kept by the browser engine itself. The browser engine is costly to
// start (its own processes and some hundred megabytes), so the profile is made
// only when the first web view needs it; the program's own cookie store fills
// it then and receives every cookie that the pages set or remove.

#include <QObject>

namespace varnel::net {
class CookieJar;
}

namespace varnel::gui {

class WebSession : public QObject {
  Q_OBJECT
 public:
  // With a jar, the profile and the jar share their cookies both ways.
  explicit WebSession(net::CookieJar* jar = nullptr, QObject* parent = nullptr);
  ~WebSession() override;
  // The profile (a QWebEngineProfile of the engine module), made at the
  // first call.
  QObject* Profile();
  bool HasProfile() const { return m_profile != nullptr; }
  // Lets the profile go when no page uses it any more, so that the browser
  // engine's processes end and its memory returns; the next Profile() makes
  // it again (the cookies live on in the program's store). False when a page
  // still uses it.
  bool Release();

 private:
  net::CookieJar* m_jar;
  QObject* m_profile = nullptr;
};

}  // namespace varnel::gui
