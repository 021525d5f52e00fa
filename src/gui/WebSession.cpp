/*
 * Makes an off-the-record web profile owned by the session, with its HTTP cache held only in
 * memory.
 */
#include "WebSession.h"

#include <QWebEngineProfile>

namespace varnel::gui {

WebSession::WebSession(QObject* parent) : QObject(parent), m_profile(new QWebEngineProfile(this)) {
  m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
}

WebSession::~WebSession() = default;

}  // namespace varnel::gui
