#pragma once
// "添加到列表": listing collection with the main window as its window and a
// web page that nobody sees as its page source (made at the first
// collection); the progress bar follows the crawl (page n of pageCount).

#include "listing/ListingCollector.h"
#include "listing/ListingWindow.h"

#include <QObject>

#include <memory>

class QWebEnginePage;

namespace varnel::itemlist {
class ItemList;
}

namespace varnel::gui {

class BrowserPageSource;
class GuiLogSink;
class MainWindow;
class QtPageBrowser;

class CollectController : public QObject, public listing::ListingWindow {
  Q_OBJECT
 public:
  CollectController(MainWindow& window, itemlist::ItemList& list, GuiLogSink& log, listing::CollectSettings settings,
                    listing::ItemPageFetch fetchItemPage = {}, QObject* parent = nullptr);
  ~CollectController() override;

  void AddToList();
  listing::ListingCollector& Collector() { return *m_collector; }
  // The page that loads listing pages; null before the first collection.
  QWebEnginePage* ListingPage() const { return m_page; }

  std::string AddressText() override;
  listing::InputMode CurrentInputMode() override;
  void AppendItemRow(const ports::ItemRow& row) override;
  size_t ItemRowCount() override;
  void SetItemCountLabel(const std::string& text) override;
  void CollectingChanged(bool collecting) override;

 private:
  void BeforePageLoad();

  MainWindow& m_window;
  itemlist::ItemList& m_list;
  std::unique_ptr<QtPageBrowser> m_browser;
  std::unique_ptr<BrowserPageSource> m_pages;
  std::unique_ptr<listing::ListingCollector> m_collector;
  QWebEnginePage* m_page = nullptr;
  bool m_discovering = false;
};

}  // namespace varnel::gui
