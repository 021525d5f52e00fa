#pragma once
// What the windows ask of the desktop: message boxes, file dialogs, the
// clipboard, the "open" action, the exit confirmation and the end of the
// process. The program uses the Qt forms; the tests put stand-ins in their place.

#include <QString>

class QWidget;

namespace varnel::gui {

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  virtual void ShowMessage(QWidget* parent, const QString& text, const QString& title) = 0;
  // A question answered with "是" (true) or "否" (false, also when the box is closed).
  virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& title) = 0;
  // A file chosen in an open dialog (it must exist) or a save dialog (it need
  // not), opened in `directory`; empty when the user cancels. filter is in
  // Qt's form, "名称 (*.txt)".
  virtual QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                                 const QString& directory) = 0;
  virtual QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                                 const QString& directory) = 0;
  virtual void SetClipboardText(const QString& text) = 0;
  // The desktop's "open" action: a web page (http and https only, since the
  // address may come from a page or a list file) or a file the program wrote.
  virtual bool OpenWebPage(const QString& address) = 0;
  virtual bool OpenLocalFile(const QString& path) = 0;
  // Shows ExitConfirmWindow; true when the user chose "确 定".
  virtual bool ConfirmExit(QWidget* parent) = 0;
  virtual void EndProcess(int status) = 0;
};

// The real desktop.
class QtDesktopServices : public DesktopServices {
 public:
  void ShowMessage(QWidget* parent, const QString& text, const QString& title) override;
  bool AskYesNo(QWidget* parent, const QString& text, const QString& title) override;
  QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                         const QString& directory) override;
  QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                         const QString& directory) override;
  void SetClipboardText(const QString& text) override;
  bool OpenWebPage(const QString& address) override;
  bool OpenLocalFile(const QString& path) override;
  bool ConfirmExit(QWidget* parent) override;
  void EndProcess(int status) override;
};

}  // namespace varnel::gui
