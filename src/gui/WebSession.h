#pragma once
// The one web profile of the program. It is off the record, so that nothing
// of it is kept by the browser engine itself; the program's own cookie store
// fills it at start and receives every cookie that the pages set or remove.

#include <QObject>

class QWebEngineProfile;

namespace varnel::gui {

class WebSession : public QObject {
  Q_OBJECT
 public:
  explicit WebSession(QObject* parent = nullptr);
  ~WebSession() override;
  QWebEngineProfile* Profile() const { return m_profile; }

 private:
  QWebEngineProfile* m_profile;
};

}  // namespace varnel::gui
