/*
 * Makes the engine profile at the first Profile() call and drops it in Release or the destructor,
 * reaching the engine only when a profile exists.
 */
#include "gui/web/WebSession.h"

#include "gui/web/EngineParts.h"

namespace varnel::gui {

WebSession::WebSession(net::CookieJar* jar, QObject* parent) : QObject(parent), m_jar(jar) {}

WebSession::~WebSession() {
  if (m_profile) Engine().DropProfile(m_profile);
}

QObject* WebSession::Profile() {
  if (!m_profile) m_profile = Engine().MakeProfile(m_jar);
  return m_profile;
}

bool WebSession::Release() {
  // With no profile there is nothing to drop, so Release succeeds.
  if (!m_profile) return true;
  if (Engine().ProfileInUse(m_profile)) return false;
  Engine().DropProfile(m_profile);
  m_profile = nullptr;
  return true;
}

}  // namespace varnel::gui
