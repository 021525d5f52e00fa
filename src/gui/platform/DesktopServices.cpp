/*
 * Qt forms of the desktop services the windows use. Message boxes, the yes/no question, the
 * clipboard and the "open" action each pass straight to Qt. Both file choosers go through
 * RunFileDialog, which builds Qt's own widget dialog and widens its columns with
 * FitFileDialogColumns before showing it modally. ConfirmExit shows ExitConfirmWindow, and
 * EndProcess asks the application's event loop to return the given status.
 */
#include "gui/platform/DesktopServices.h"

#include "gui/platform/ExitConfirmWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QMessageBox>
#include <QUrl>

namespace varnel::gui {

namespace {

// Qt's own dialog (the same on every desktop, in Chinese) with room for its
// columns: a size such as "19.5 KiB" and a date are shown whole.
void FitFileDialogColumns(QFileDialog& dialog) {
  // This comes first because the tree view looked up below belongs to Qt's widget dialog, not to a
  // desktop's native one.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.resize(780, 480);
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Starting widths for the name, size, type and date columns; the loop stops early if the
    // header has fewer than four sections.
    const int widths[] = {270, 100, 110, 150};
    for (int column = 0; column < 4 && column < header->count(); ++column) header->resizeSection(column, widths[column]);
    // After the fixed widths are set, column 0 alone stretches to take whatever room the other
    // columns leave.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

QString RunFileDialog(QWidget* parent, const QString& filter, const QString& defaultSuffix, const QString& directory,
                      QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, QString(), directory);
  dialog.setAcceptMode(mode);
  // An open dialog accepts only a file that exists; a save dialog accepts any name, including a
  // new one.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  // Qt wants the suffix without its dot, so ".txt" becomes "txt"; "txt" is passed unchanged.
  dialog.setDefaultSuffix(defaultSuffix.startsWith('.') ? defaultSuffix.mid(1) : defaultSuffix);
  FitFileDialogColumns(dialog);
  // An empty string stands for a cancel, also when the dialog was accepted with nothing selected.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

void QtDesktopServices::ShowMessage(QWidget* parent, const QString& text, const QString& title) {
  QMessageBox::information(parent, title, text);
}

bool QtDesktopServices::AskYesNo(QWidget* parent, const QString& text, const QString& title) {
  // "No" is the default button, and since only an explicit "Yes" compares equal, every other
  // result gives false.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

QString QtDesktopServices::ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                                          const QString& directory) {
  return RunFileDialog(parent, filter, defaultSuffix, directory, QFileDialog::AcceptOpen);
}

QString QtDesktopServices::ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                                          const QString& directory) {
  return RunFileDialog(parent, filter, defaultSuffix, directory, QFileDialog::AcceptSave);
}

void QtDesktopServices::SetClipboardText(const QString& text) { QApplication::clipboard()->setText(text); }

bool QtDesktopServices::OpenWebPage(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return false;
  return QDesktopServices::openUrl(url);
}

bool QtDesktopServices::OpenLocalFile(const QString& path) {
  // fromLocalFile turns the path into a file URL, so a path is never read as a web address.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDesktopServices::ConfirmExit(QWidget* parent) {
  // The window lives on the stack; exec() blocks until "确 定" accepts or "取 消" rejects it.
  ExitConfirmWindow window(parent);
  return window.exec() == QDialog::Accepted;
}

// This does not stop at once: it makes the running event loop's exec() return `status`.
void QtDesktopServices::EndProcess(int status) { QCoreApplication::exit(status); }

}  // namespace varnel::gui
