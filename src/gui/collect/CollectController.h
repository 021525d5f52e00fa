#pragma once
// "添加到列表": listing collection with the main window as its view and a web
// page that nobody sees as its page source (made at the first collection);
// the rows found join the item list, and the progress bar follows the
// progress that the collection reports.

#include "core/listing/ListingCollector.h"
#include "core/ports/CollectView.h"
#include "gui/web/EngineParts.h"

#include <QObject>

#include <memory>

class QTimer;

namespace varnel::itemlist {
class ItemList;
}

namespace varnel::gui {

class BrowserPageSource;
class GuiLogSink;
class CollectWindow;

class CollectController : public QObject, public ports::CollectView {
  Q_OBJECT
 public:
  CollectController(CollectWindow& window, itemlist::ItemList& list, GuiLogSink& log, settings::ServiceSettings settings,
                    listing::ItemPageFetch fetchItemPage = {}, QObject* parent = nullptr);
  ~CollectController() override;

  // Collects the address in AddressBox in the window's input mode.
  void AddToList();
  listing::ListingCollector& Collector() { return *m_collector; }
  // The page that loads listing pages; null before the first collection and
  // once the browser engine was let go after one.
  QObject* ListingPage() const { return m_page; }
  // How long after a collection the page and the browser engine are let go.
  static constexpr int kReleaseDelayMs = 3000;

  void AppendLog(const std::string& line) override;
  void AppendEvent(const ports::LogEvent& event) override;
  std::size_t RowsFound(const std::vector<ports::ItemRow>& rows) override;
  bool ListHolds(const std::string& offerId) override;
  void CollectProgressed(const ports::CollectProgress& progress) override;
  void CollectingChanged(bool collecting) override;

 private:
  // The window's input mode, named there by the captions of its sections.
  listing::InputMode WindowInputMode() const;
  // Lets the listing page go, and the web profile with it when no other page
  // (sign-in, start or help page) uses it: the engine's processes end.
  void ReleaseBrowser();

  CollectWindow& m_window;
  itemlist::ItemList& m_list;
  GuiLogSink& m_log;
  EngineParts::ListingBrowser m_browser;  // the engine module's, a child of this; made at the first collection
  std::unique_ptr<BrowserPageSource> m_pages;
  std::unique_ptr<listing::ListingCollector> m_collector;
  QObject* m_page = nullptr;
  QTimer* m_releaseTimer = nullptr;
  bool m_collecting = false;
};

}  // namespace varnel::gui
