/*
 * Implements the core's UI ports with Qt. GuiPorts passes messages, file choices, clipboard text
 * and targets to open to the desktop services, with m_parent as owner. QtChoiceDialog asks a
 * question with one button per choice, and GuiLogSink moves log lines onto its own thread before
 * appending them. CentreOver places a dialog over the parent's window once that window is on
 * screen.
 */
#include "gui/platform/CorePorts.h"

#include "gui/platform/DesktopServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QMetaObject>
#include <QThread>

#include <vector>

namespace varnel::gui {

QString QtFileFilter(const std::string& filter) {
  const QString all = QString::fromStdString(filter);
  // Keeps the text before the first '|': "表格 (*.csv)|*.csv" gives "表格 (*.csv)", and a filter with
  // no '|' is kept whole.
  return all.section(QLatin1Char('|'), 0, 0);
}

void GuiPorts::ShowMessage(const std::string& text, const std::string& title) {
  m_services.ShowMessage(m_parent, QString::fromStdString(text), QString::fromStdString(title));
}

std::optional<std::string> GuiPorts::ChooseFile(const ports::FileDialogRequest& request) {
  const QString filter = QtFileFilter(request.filter);
  const QString suffix = QString::fromStdString(request.defaultExtension);
  const QString chosen = request.mode == ports::FileDialogRequest::Mode::Open
                             ? m_services.ChooseOpenFile(m_parent, filter, suffix, m_dialogDirectory)
                             : m_services.ChooseSaveFile(m_parent, filter, suffix, m_dialogDirectory);
  // An empty name, as a cancelled dialog gives, becomes no choice.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

void GuiPorts::SetText(const std::string& text) { m_services.SetClipboardText(QString::fromStdString(text)); }

void GuiPorts::Open(const std::string& addressOrPath) {
  // A target starting with '/' is handled as a local file and anything else as a web address.
  const QString target = QString::fromStdString(addressOrPath);
  // Nothing visible happens when the desktop has no program for the target,
  // so the user is told.
  if (target.startsWith(QLatin1Char('/'))) {
    if (!m_services.OpenLocalFile(target))
      m_services.ShowMessage(m_parent, QStringLiteral("没有可以打开宝贝列表的程序，文件已保存在：\n%1").arg(target),
                             QStringLiteral("提示"));
  } else if (!m_services.OpenWebPage(target)) {
    m_services.ShowMessage(m_parent, QStringLiteral("没有可以打开宝贝链接的网页浏览器：\n%1").arg(target),
                           QStringLiteral("提示"));
  }
}

// Handles the pending events once without waiting, so a long core loop can keep the window
// responsive.
void GuiPorts::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void CentreOver(QWidget* dialog, QWidget* over) {
  if (!over) return;
  QWidget* window = over->window();
  // A hidden or minimised window gives no useful place, so the dialog keeps its default position.
  if (!window->isVisible() || window->isMinimized()) return;
  QWindow* handle = window->windowHandle();
  if (handle && !handle->isExposed()) {
    // Shown a moment ago (the question at start): its place is known only
    // once the window manager has put it on the screen.
    QElapsedTimer waited;
    waited.start();
    // Waits at most two seconds, blocking up to 50 ms per round for new events.
    while (!handle->isExposed() && waited.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  // Sized first so the width and height used for centring are final.
  dialog->adjustSize();
  const QRect frame = window->frameGeometry();
  dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

std::size_t QtChoiceDialog::Choose(const ports::ChoiceRequest& request) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(request.title), QString::fromStdString(request.text),
                  QMessageBox::NoButton, m_parent);
  std::vector<QPushButton*> buttons;
  for (std::size_t i = 0; i < request.choices.size(); ++i) {
    // The cancel index gets the reject role even when it is 0. For choices {保存, 不保存, 取消} with
    // cancel 2, these give accept, action and reject.
    const QMessageBox::ButtonRole role = i == request.cancelChoice ? QMessageBox::RejectRole
                                         : i == 0                  ? QMessageBox::AcceptRole
                                                                   : QMessageBox::ActionRole;
    buttons.push_back(box.addButton(QString::fromStdString(request.choices[i]), role));
  }
  // With no choices nothing is shown and the cancel index is returned as is.
  if (buttons.empty()) return request.cancelChoice;
  // A default index out of range falls back to the first button.
  box.setDefaultButton(buttons[request.defaultChoice < buttons.size() ? request.defaultChoice : 0]);
  CentreOver(&box, m_parent);
  if (request.cancelChoice < buttons.size()) box.setEscapeButton(buttons[request.cancelChoice]);
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return i;
  // Closing without a listed button, e.g. from the title bar, returns the cancel index.
  return request.cancelChoice;
}

void GuiLogSink::AppendLog(const std::string& line) {
  const QString text = QString::fromStdString(line);
  // On the sink's own thread the line is appended at once.
  if (QThread::currentThread() == thread()) {
    m_append(text);
    return;
  }
  // One queued call per line, so lines of different workers never mix.
  QMetaObject::invokeMethod(
      this, [this, text] { m_append(text); }, Qt::QueuedConnection);
}

}  // namespace varnel::gui
