/*
 * Ties the collect page's generate, pause and stop buttons and its output path to a copy run, and
 * turns the run's reports back into window changes. StartCopyRun prepares in order: it settles the
 * options, takes the output path, and puts back unfinished rows when the list is empty. It then
 * makes room for the package and asks about a journal. Only after that does it create the CopyRun,
 * once, and start it. The run's callbacks go through OnUiThread, so the widgets and the item list
 * change only on the controller's thread. m_live carries the options and path read from the
 * window.
 */
#include "gui/copy/CopyController.h"

#include "gui/collect/CollectPage.h"
#include "gui/platform/DesktopServices.h"
#include "gui/platform/AppState.h"
#include "gui/collect/CollectWindow.h"

#include "core/copy/CopyRun.h"
#include "core/copy/UnfinishedRunQuestions.h"
#include "core/settings/OutputLocation.h"
#include "core/text/AtomicFile.h"
#include "core/text/TextRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include <algorithm>

namespace varnel::gui {

CopyController::CopyController(CollectWindow& window, AppState& state, ports::ChoiceDialog& choices,
                               OptionsReader readOptions, QObject* parent)
    : QObject(parent), m_window(window), m_state(state), m_choices(choices), m_readOptions(std::move(readOptions)) {
  CollectPage* page = window.Collect();
  connect(page->GenerateButton(), &QPushButton::clicked, this, &CopyController::StartCopyRun);
  connect(page->PauseButton(), &QPushButton::clicked, this, &CopyController::PauseOrContinue);
  connect(page->StopButton(), &QPushButton::clicked, this, &CopyController::StopCopyRun);
  // Each edit of the path refreshes m_live, so m_live follows the path box.
  connect(page->OutputPathBox(), &QLineEdit::textChanged, this, &CopyController::OptionsChanged);
}

CopyController::~CopyController() = default;

void CopyController::OptionsChanged() {
  m_live.Set(m_readOptions(), m_window.Collect()->OutputPathBox()->text().toStdString());
}

bool CopyController::MakeRoomForPackage() {
  // Without rows or a path the run refuses to start with its own message.
  const QString path = m_window.Collect()->OutputPathBox()->text();
  if (m_state.itemList.RowCount() == 0 || path.isEmpty()) return true;
  if (path.toStdString() == m_state.defaultOutputPath) {
    // The default name is this run's alone: claimed now, or (taken by an
    // earlier run or another program) moved on to a fresh one, picture
    // folder included. An unfinished run of the name is asked about instead.
    if (QFileInfo::exists(QString::fromStdString(copy::JournalPath(m_state.defaultOutputPath)))) return true;
    // A free default name is claimed for this run. m_claimedName lets a start that goes no further
    // give the folder back.
    if (settings::ClaimOutputName(m_state.defaultOutputPath)) {
      m_claimedName = true;
      return true;
    }
    // The call is given m_claimedName to set. The fresh path replaces the default in the state, in
    // the derived names and in the box, and the box change also reaches OptionsChanged through
    // textChanged.
    const std::string fresh = settings::ClaimFreshDefaultOutputPath(m_state.runDirectory, &m_claimedName);
    m_state.defaultOutputPath = fresh;
    m_state.outputLocation = settings::DeriveOutputNames(fresh);
    m_window.Collect()->OutputPathBox()->setText(QString::fromStdString(fresh));
    return true;
  }
  if (!QFileInfo::exists(path)) return true;
  // An existing path chosen by the user is replaced only on a yes; a no cancels the start.
  return m_window.Services().AskYesNo(
      &m_window, QStringLiteral("数据包已经存在：\n%1\n要替换它吗？").arg(QDir::toNativeSeparators(path)),
      QStringLiteral("提示"));
}

bool CopyController::AskAboutUnfinishedRun(copy::CopyRunInputs& inputs) {
  // Without rows or a path, or with too many rows, the run refuses with its
  // own message: there is nothing to ask.
  const std::string outputPath = m_live.OutputPath();
  if (inputs.rows.empty() || outputPath.empty() || inputs.rows.size() > copy::kMaxRunRows) return true;
  // The journal is judged by the head the run will write.
  settings::CopyOptions options = m_live.Options();
  options.type = inputs.type;
  // The window's list is no file: a journal whose runs were never given some
  // of its rows belongs to another list.
  const copy::JournalAtOutput journal = copy::InspectJournal(
      outputPath, copy::MakeJournalHead(options, inputs.pictureFolder, {}, inputs.source), inputs.rows);
  // Continue keeps the journal, StartAfresh marks the inputs to begin a new one, and Cancel stops
  // the start.
  switch (copy::AskAboutJournal(m_choices, outputPath, journal)) {
    case copy::JournalChoice::Continue:
      return true;
    case copy::JournalChoice::StartAfresh:
      inputs.freshJournal = true;
      return true;
    case copy::JournalChoice::Cancel:
      break;
  }
  return false;
}

bool CopyController::TakeOutputPath() {
  const std::string path = m_window.Collect()->OutputPathBox()->text().toStdString();
  if (path.empty()) return true;  // the run refuses it with its own message
  const settings::OutputLocation location = settings::DeriveOutputNames(path);
  // An empty derived base name stops the start with a message. Otherwise the derived location is
  // kept for the picture folder used later.
  if (location.baseName.empty()) {
    m_window.Services().ShowMessage(&m_window, QStringLiteral("请检查保存的文件名是否正确！"), QStringLiteral("提示"));
    return false;
  }
  m_state.outputLocation = location;
  return true;
}

bool CopyController::PutBackUnfinishedRows(bool& asked) {
  const std::string outputPath = m_window.Collect()->OutputPathBox()->text().toStdString();
  auto nothingToCopy = [this] {
    m_window.Services().ShowMessage(&m_window, QStringLiteral("列表中没有宝贝，没有可以复制的内容。"),
                                    QStringLiteral("提示"));
    return false;
  };
  // Every way out that finds nothing to resume gives the same message, since the list is empty.
  if (outputPath.empty()) return nothingToCopy();
  // Refreshes m_live first, so the head below is built from the current options.
  OptionsChanged();
  settings::CopyOptions options = m_live.Options();
  const copy::JournalAtOutput journal = copy::InspectJournal(
      outputPath, copy::MakeJournalHead(options, m_state.outputLocation.directory + m_state.outputLocation.baseName,
                                        {}, options.source));
  // Only a journal that fits the current options and picture folder is offered back.
  if (journal.state != copy::JournalAtOutput::State::Fits) return nothingToCopy();
  const std::vector<ports::ItemRow> rows = copy::RowsStillToCopy(copy::ScanJournal(journal.journalPath));
  if (rows.empty()) return nothingToCopy();
  ports::ChoiceRequest request;
  request.title = "提示";
  request.text = "这个数据包上次的复制没有完成：\n" + outputPath + "\n已完成 " + std::to_string(journal.finishedItems) +
                 " 个宝贝，还有 " + std::to_string(rows.size()) + " 个宝贝没有复制。\n要把它们放回列表并继续复制吗？";
  request.choices = {"继续复制", "取消"};
  request.cancelChoice = 1;
  // Set before the answer. Rows put back here skip AskAboutUnfinishedRun, because this question
  // already covered the journal.
  asked = true;
  // Any choice but 0 (继续复制) ends the start.
  if (m_choices.Choose(request) != 0) return false;
  for (const ports::ItemRow& row : rows) m_state.itemList.AppendRow(row);
  m_window.Collect()->ItemCountLabel()->setText(QString::fromStdString(m_state.itemList.ItemCountLabel()));
  AppendLog(text::LogTimestamp() + "  已从断点文件放回 " + std::to_string(rows.size()) + " 个未完成的宝贝：" +
            journal.journalPath + "\r\n");
  return true;
}

void CopyController::StartCopyRun() {
  // An optional hook: when it is set and returns false, nothing starts.
  if (m_settleOptions && !m_settleOptions()) return;
  if (!TakeOutputPath()) return;
  bool asked = false;
  // Only an empty list looks for unfinished rows to put back.
  if (m_state.itemList.RowCount() == 0 && !PutBackUnfinishedRows(asked)) return;
  // Reset before MakeRoomForPackage, which sets it when this start claims a folder name.
  m_claimedName = false;
  if (!MakeRoomForPackage()) return;
  // Read again, because MakeRoomForPackage may have changed the path box.
  OptionsChanged();
  copy::CopyRunInputs inputs;
  inputs.rows = m_state.itemList.Rows();
  inputs.pictureFolder = m_state.outputLocation.directory + m_state.outputLocation.baseName;
  inputs.type = m_live.Options().type;
  inputs.source = m_live.Options().source;
  inputs.service = m_state.service;
  inputs.pictureFolderClaimed = m_claimedName;
  inputs.cookieJar = m_state.cookieJar;
  // Rows put back from the journal were asked about already: they continue it.
  if (!asked && !AskAboutUnfinishedRun(inputs)) {
    // The name claimed for a run that does not start is given back.
    if (m_claimedName) text::RemoveEmptyFolder(inputs.pictureFolder);
    return;
  }
  if (!m_run) {
    // The pool is complete before the window shows, so it can be handed over here.
    m_run = std::make_unique<copy::CopyRun>(*this, m_live, m_state.credentials);
  }
  // Cleared so that the new run's progress reaches the bar again, with no stale count from an
  // earlier run.
  m_stopped = false;
  m_lastProgress = {};
  const std::string summary = m_optionsSummary ? m_optionsSummary() : std::string();
  // The options summary is logged only when StartCopyRun reports that the run started.
  if (m_run->StartCopyRun(std::move(inputs)) && !summary.empty())
    AppendLog(text::LogTimestamp() + "  复制设置：" + summary + "\r\n");
}

void CopyController::PauseOrContinue() {
  if (m_run) m_run->PauseOrContinue();
}

void CopyController::StopCopyRun() {
  if (m_run) m_run->StopCopyRun();
}

bool CopyController::IsActive() const { return m_run && m_run->IsActive(); }

void CopyController::OnUiThread(std::function<void()> change) {
  // On the controller's thread the change runs at once and in order. From any other thread it is
  // queued to this object's thread.
  if (QThread::currentThread() == thread()) {
    change();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

void CopyController::ShowMessage(const std::string& text, const std::string& title) {
  OnUiThread([this, text, title] {
    m_window.Services().ShowMessage(&m_window, QString::fromStdString(text), QString::fromStdString(title));
  });
}

void CopyController::SetPauseCaption(const std::string& caption) {
  OnUiThread([this, caption] { m_window.Collect()->PauseButton()->setText(QString::fromStdString(caption)); });
}

void CopyController::AppendLog(const std::string& line) {
  const QString text = QString::fromStdString(line);
  OnUiThread([this, text] { m_window.Collect()->AppendLog(text); });
}

void CopyController::AppendEvent(const ports::LogEvent& event) {
  const QString text = QString::fromStdString(ports::FormatLogEvent(event));
  const bool failure = ports::IsFailure(event);
  OnUiThread([this, text, failure] { m_window.Collect()->AppendLog(text, failure); });
}

void CopyController::ShowProgress(const ports::CopyProgress& progress) {
  OnUiThread([this, progress] {
    // After a stop, late progress from the run no longer moves the bar away from the stopped
    // caption.
    if (m_stopped) return;
    // Kept for the caption that SetControls shows when the run stops.
    m_lastProgress = progress;
    m_window.SetProgress(progress.done, progress.total,
                         QStringLiteral("已完成 %1 / %2 个宝贝").arg(progress.done).arg(progress.total));
  });
}

void CopyController::RemoveRows(const std::vector<std::size_t>& rows) {
  OnUiThread([this, rows] {
    // Rows are deleted from the highest index down, so one deletion does not shift the others: {2,
    // 5} deletes 5, then 2.
    std::vector<std::size_t> order = rows;
    std::sort(order.rbegin(), order.rend());
    for (std::size_t row : order) m_state.itemList.DeleteRow(row);
  });
}

void CopyController::MarkRowCopied(std::size_t row) {
  // A copied row is marked by selecting it in the list.
  OnUiThread([this, row] { m_state.itemList.SelectRow(row); });
}

void CopyController::SetControls(ports::CopyControls state) {
  OnUiThread([this, state] {
    switch (state) {
      case ports::CopyControls::Running:
        m_window.EnterRunningState();
        break;
      case ports::CopyControls::Idle:
        m_window.EnterIdleState();
        break;
      case ports::CopyControls::Stopped:
        // The bar stays where the run stopped, and says so.
        m_stopped = true;
        m_window.SetProgress(m_lastProgress.done, m_lastProgress.total,
                             QStringLiteral("复制已停止：已完成 %1 / %2 个宝贝")
                                 .arg(m_lastProgress.done)
                                 .arg(m_lastProgress.total));
        m_window.EnterStoppedState();
        break;
      case ports::CopyControls::StoppedRunLeft:
        // A run started since holds the controls until it ends.
        if (!IsActive()) m_window.EnterIdleState();
        break;
    }
  });
}

void CopyController::ShowCompletion(const ports::CopyTotals& totals) {
  OnUiThread([this, totals] { m_window.ShowCompletion(totals.totalRows, totals.copiedCount, totals.failedCount); });
}

}  // namespace varnel::gui
