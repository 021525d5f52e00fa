#pragma once
// The core's window and desktop interfaces, carried out by the windows on the
// UI thread. A log line from a worker thread is queued to the UI thread; the
// rest is only called on the UI thread.

#include "core/ports/ChoiceDialog.h"
#include "core/ports/Clipboard.h"
#include "core/ports/DesktopOpener.h"
#include "core/ports/FileDialog.h"
#include "core/ports/EventPump.h"
#include "core/ports/LogSink.h"
#include "core/ports/MessageSink.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace varnel::gui {

class DesktopServices;

// The Qt form of a filter "caption(*.ext)|*.ext": the part before "|".
QString QtFileFilter(const std::string& filter);

class GuiPorts : public ports::MessageSink,
                 public ports::FileDialog,
                 public ports::Clipboard,
                 public ports::DesktopOpener,
                 public ports::EventPump {
 public:
  // File dialogs open in `dialogDirectory` (the run directory).
  GuiPorts(DesktopServices& services, QWidget* parent, QString dialogDirectory = {})
      : m_services(services), m_parent(parent), m_dialogDirectory(std::move(dialogDirectory)) {}
  void ShowMessage(const std::string& text, const std::string& title) override;
  std::optional<std::string> ChooseFile(const ports::FileDialogRequest& request) override;
  void SetText(const std::string& text) override;
  void Open(const std::string& addressOrPath) override;
  void ProcessPendingEvents() override;

 private:
  DesktopServices& m_services;
  QWidget* m_parent;
  QString m_dialogDirectory;
};

// The core's questions with a few answers as a message box: one button per
// choice; Escape and the close button give the cancel choice. The box sits
// in the middle of the main window (once the window manager has placed it).
// Moves `dialog` to the middle of `over`'s window; waits a moment first for
// a window that was just shown and is not yet on the screen.
void CentreOver(QWidget* dialog, QWidget* over);

class QtChoiceDialog : public ports::ChoiceDialog {
 public:
  explicit QtChoiceDialog(QWidget* parent) : m_parent(parent) {}
  std::size_t Choose(const ports::ChoiceRequest& request) override;

 private:
  QWidget* m_parent;
};

// Appends whole lines to the activity log from any thread.
class GuiLogSink : public QObject, public ports::LogSink {
  Q_OBJECT
 public:
  using Append = std::function<void(const QString&)>;
  explicit GuiLogSink(Append append, QObject* parent = nullptr) : QObject(parent), m_append(std::move(append)) {}
  void AppendLog(const std::string& line) override;

 private:
  Append m_append;
};

}  // namespace varnel::gui
