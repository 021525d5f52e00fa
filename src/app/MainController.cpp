/*
 * Builds the window's controllers over the shared AppState and keeps the options page, the options
 * file and the held copy options in step. The constructor makes the ports, a choice dialog (its
 * own only when none is given), a log sink that writes into the collect page, the options binding,
 * the list panel and the collect controller; the copy controller comes last and reads its options,
 * options settling and summary back through callbacks into this controller. m_savedShown is the
 * baseline of the page as last loaded or fully saved, against which SettleOptionsForRun finds
 * unsaved changes before a copy run. Loading and saving both update state.copyOptions and then
 * tell the copy controller.
 */
#include "app/MainController.h"

#include "gui/collect/CollectController.h"
#include "gui/collect/CollectPage.h"
#include "gui/copy/CopyController.h"
#include "gui/platform/CorePorts.h"
#include "gui/itemlist/ListPanelController.h"
#include "gui/mainwindow/MainWindow.h"
#include "gui/options/OptionsBinding.h"
#include "gui/options/OptionsPage.h"

#include "core/copy/UnfinishedRunQuestions.h"
#include "core/net/TimedRequest.h"
#include "core/text/TextRoutines.h"

#include <QLineEdit>
#include <QPushButton>

namespace varnel::gui {

namespace {

// A single item's page: one timed request of the address alone.
listing::ItemPageFetch OrTimedRequest(listing::ItemPageFetch fetch, int requestTimeLimit, net::CookieJar* cookieJar) {
  // A given fetch is used as it is; only an empty one is replaced.
  if (fetch) return fetch;
  // The time limit and the jar pointer are captured by value, so the jar must stay alive as long
  // as this fetch can be called.
  return [requestTimeLimit, cookieJar](const std::string& address) {
    net::TimedRequestArgs args;
    args.defaultTimeLimit = requestTimeLimit;
    args.cookieJar = cookieJar;
    return net::TimedRequest(address, args);
  };
}

}  // namespace

// Members are initialised in their header order, so m_ownChoices exists before m_choices binds to
// it, and m_log before m_collect takes it.
MainController::MainController(MainWindow& window, AppState& state, listing::ItemPageFetch fetchItemPage,
                               ports::ChoiceDialog* choices, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_state(state),
      m_ports(std::make_unique<GuiPorts>(window.Services(), &window, QString::fromStdString(state.runDirectory))),
      m_ownChoices(choices ? nullptr : std::make_unique<QtChoiceDialog>(&window)),
      m_choices(choices ? *choices : *m_ownChoices),
      m_log(std::make_unique<GuiLogSink>([&window](const QString& line) { window.Collect()->AppendLog(line); })),
      m_options(std::make_unique<OptionsBinding>(*window.Options())),
      m_listPanel(
          std::make_unique<ListPanelController>(*window.Collect(), state.itemList, *m_ports, state.runDirectory)),
      m_collect(std::make_unique<CollectController>(
          window, state.itemList, *m_log, state.service,
          OrTimedRequest(std::move(fetchItemPage), state.service.requestTimeLimit, state.cookieJar))) {
  // The lambdas capture this, so the copy controller reaches the current page and the settling
  // question through this controller.
  m_copy = std::make_unique<CopyController>(window, state, m_choices, [this] { return CurrentCopyOptions(); });
  m_copy->SetOptionsSettler([this] { return SettleOptionsForRun(); });
  m_copy->SetOptionsSummary([this] { return OptionsBinding::Summary(m_options->Shown()); });
  m_options->WhenChanged(m_copy.get(), [copy = m_copy.get()] { copy->OptionsChanged(); });
  // The baseline before LoadOptions runs is the page as the binding first shows it.
  m_savedShown = m_options->Shown();
  connect(window.Options(), &OptionsPage::SaveRequested, this, &MainController::SaveOptions);
  connect(window.Collect()->ChangeButton(), &QPushButton::clicked, this, &MainController::ChooseOutputFile);
}

MainController::~MainController() = default;

// The path is also kept as defaultOutputPath; choosing a file or taking an unfinished run clears
// that field again.
void MainController::SetDefaultOutputPath() {
  const std::string path = settings::FreshDefaultOutputPath(m_state.runDirectory);
  m_window.Collect()->OutputPathBox()->setText(QString::fromStdString(path));
  m_state.outputLocation = settings::DeriveOutputNames(path);
  m_state.defaultOutputPath = path;
}

void MainController::LoadOptions() {
  std::string warning;
  const settings::StoredOptions loaded =
      settings::LoadOptions(settings::OptionsFilePath(m_state.runDirectory), &warning);
  // A warning is only logged; the options LoadOptions returned are still shown.
  if (!warning.empty()) m_log->AppendLog(text::LogTimestamp() + "  " + warning + "\r\n");
  m_options->Show(loaded);
  m_savedShown = m_options->Shown();
  // The copy options combine the page just shown with what HeldAfterLoad keeps from the earlier
  // copy options.
  m_state.copyOptions =
      settings::CurrentCopyOptions(m_options->Shown(), settings::HeldAfterLoad(m_state.copyOptions, loaded));
  m_copy->OptionsChanged();
}

void MainController::SaveOptions() {
  const settings::StoredOptions shown = m_options->Shown();
  const settings::OptionsSaveResult saved = settings::SaveOptions(settings::OptionsFilePath(m_state.runDirectory), shown);
  m_state.copyOptions = settings::HeldAfterSave(m_state.copyOptions, saved);
  m_copy->OptionsChanged();  // fall and type as stored now
  // The baseline moves only on a successful save, so after a failed save the changes still count
  // as unsaved at the next run.
  if (saved) m_savedShown = shown;
  const settings::OptionsMessage message = settings::SaveOutcomeMessage(saved);
  m_ports->ShowMessage(message.text, message.title);
}

void MainController::ChooseOutputFile() {
  std::string box = m_window.Collect()->OutputPathBox()->text().toStdString();
  // box is updated in place and written back to the path box only when a file was chosen.
  if (settings::ChooseOutputFile(*m_ports, box, m_state.outputLocation, *m_ports)) {
    m_state.defaultOutputPath.clear();  // a chosen name is asked about before it is replaced
    m_window.Collect()->OutputPathBox()->setText(QString::fromStdString(box));
  }
}

void MainController::OfferUnfinishedRun() {
  const std::string taken = copy::OfferUnfinishedRun(m_choices, *m_log, m_state.runDirectory);
  // An empty result means no run was taken, and the path box stays as it is.
  if (taken.empty()) return;
  // As if chosen with "更改": the picture folder follows the path, and the
  // package, should it exist, is asked about before it is replaced.
  m_state.outputLocation = settings::DeriveOutputNames(taken);
  m_state.defaultOutputPath.clear();
  m_window.Collect()->OutputPathBox()->setText(QString::fromStdString(taken));
}

bool MainController::SettleOptionsForRun() {
  const settings::StoredOptions shown = m_options->Shown();
  const std::vector<std::string> changes = OptionsBinding::Differences(m_savedShown, shown);
  if (changes.empty()) return true;
  ports::ChoiceRequest request;
  request.title = "提示";
  request.text = "配置页上的设置还没有保存：\n";
  for (const std::string& change : changes) request.text += change + "\n";
  request.text += "这次复制用哪一种设置？";
  request.choices = {"保存并复制", "用已保存的设置复制", "取消"};
  // Answer 2, "取消", is the one that stands for cancelling.
  request.cancelChoice = 2;
  switch (m_choices.Choose(request)) {
    case 0: {
      const settings::OptionsSaveResult saved =
          settings::SaveOptions(settings::OptionsFilePath(m_state.runDirectory), shown);
      m_state.copyOptions = settings::HeldAfterSave(m_state.copyOptions, saved);
      if (!saved) {
        // The message says what is missing; the run waits for a complete save.
        const settings::OptionsMessage message = settings::SaveOutcomeMessage(saved);
        m_ports->ShowMessage(message.text, message.title);
        return false;
      }
      m_savedShown = shown;
      return true;
    }
    case 1:
      // m_savedShown is unchanged here, and the page now matches it again.
      m_options->Show(m_savedShown);
      return true;
    // Cancelling, or any other answer, keeps the run from starting.
    default:
      return false;
  }
}

settings::CopyOptions MainController::CurrentCopyOptions() const {
  // The page is read afresh on each call, so the result follows any edit made since.
  return settings::CurrentCopyOptions(m_options->Shown(), m_state.copyOptions);
}

}  // namespace varnel::gui
