#pragma once
// The main window at work: the core's state that the window owns (the item
// list, the copy options, the output location, the credentials) and the
// controllers that bind each control to its operation.

#include "core/listing/ListingCollector.h"
#include "core/ports/ChoiceDialog.h"
#include "core/settings/CopyOptions.h"
#include "gui/platform/AppState.h"

#include <QObject>

#include <memory>
#include <string>

namespace varnel::gui {

class CollectController;
class CopyController;
class GuiLogSink;
class GuiPorts;
class ListPanelController;
class MainWindow;
class OptionsBinding;

class MainController : public QObject {
  Q_OBJECT
 public:
  // The questions with a few answers go to `choices` (the tests answer
  // them); without one, to message boxes over the window.
  MainController(MainWindow& window, AppState& state, listing::ItemPageFetch fetchItemPage = {},
                 ports::ChoiceDialog* choices = nullptr, QObject* parent = nullptr);
  ~MainController() override;

  // Start-up steps: the default output path and the options file.
  void SetDefaultOutputPath();
  void LoadOptions();
  void SaveOptions();
  void ChooseOutputFile();
  // Start-up, once the window shows: names the unfinished copy runs of the
  // run directory in the log and offers the newest's package for the path box.
  void OfferUnfinishedRun();
  // Before a copy run: when the options page holds changes that were not
  // saved, asks once whether to save them and copy with them, copy with the
  // saved options (the page shows them again) or not copy. True when the run
  // may start with what the page shows.
  bool SettleOptionsForRun();
  // The copy options as a copy run reads them now.
  settings::CopyOptions CurrentCopyOptions() const;

  GuiPorts& Ports() const { return *m_ports; }
  GuiLogSink& Log() const { return *m_log; }
  ListPanelController& ListPanel() const { return *m_listPanel; }
  CollectController& Collect() const { return *m_collect; }
  CopyController& Copy() const { return *m_copy; }
  AppState& State() const { return m_state; }

 private:
  MainWindow& m_window;
  AppState& m_state;
  std::unique_ptr<GuiPorts> m_ports;
  std::unique_ptr<ports::ChoiceDialog> m_ownChoices;  // when none was given
  ports::ChoiceDialog& m_choices;
  std::unique_ptr<GuiLogSink> m_log;
  std::unique_ptr<OptionsBinding> m_options;
  // The options page as last loaded or saved in full.
  settings::StoredOptions m_savedShown;
  std::unique_ptr<ListPanelController> m_listPanel;
  std::unique_ptr<CollectController> m_collect;
  std::unique_ptr<CopyController> m_copy;
};

}  // namespace varnel::gui
