#include "CollectController.h"

#include "AddressBox.h"
#include "CollectPage.h"
#include "CorePorts.h"
#include "MainWindow.h"
#include "QtPageBrowser.h"
#include "WebSession.h"

#include "itemlist/ItemList.h"
#include "text/TextRoutines.h"

#include <QLabel>
#include <QPushButton>
#include <QWebEnginePage>

namespace varnel::gui {

CollectController::CollectController(MainWindow& window, itemlist::ItemList& list, GuiLogSink& log,
                                     listing::CollectSettings settings, listing::ItemPageFetch fetchItemPage,
                                     QObject* parent)
    : QObject(parent),
      m_window(window),
      m_list(list),
      m_browser(std::make_unique<QtPageBrowser>([this] {
        if (!m_page) {
          m_page = new QWebEnginePage(m_window.Web().Profile(), this);
          // A page without a view counts as hidden, and the engine slows the
          // scripts of hidden pages; listing pages drawn by scripts must run
          // at full speed.
          m_page->setVisible(true);
        }
        return m_page;
      })),
      m_pages(std::make_unique<BrowserPageSource>(*m_browser, log, settings.securityCheckHost,
                                                  [this] { BeforePageLoad(); })),
      m_collector(std::make_unique<listing::ListingCollector>(*this, *m_pages, log, std::move(settings),
                                                              std::move(fetchItemPage))) {
  connect(m_window.Collect()->AddButton(), &QPushButton::clicked, this, &CollectController::AddToList);
}

CollectController::~CollectController() = default;

void CollectController::AddToList() {
  if (m_collector->Collecting()) {
    m_collector->AddToList();  // only says that a collection is running
    return;
  }
  const size_t rowsBefore = m_list.RowCount();
  const listing::InputMode mode = CurrentInputMode();
  const bool crawl = mode == listing::InputMode::Shop || mode == listing::InputMode::List;
  m_discovering = true;
  m_collector->AddToList();
  const bool discovered = !m_discovering;
  m_discovering = false;
  if (!crawl || text::Trim(AddressText()).empty()) return;
  // The bar tells how the collection ended, so that an empty result is seen
  // without reading the log.
  const auto& state = m_collector->State();
  if (!m_collector->LockLine().empty())
    m_window.SetProgress(1, 1, QStringLiteral("采集中止：淘宝锁定，请换账号登陆或换IP或稍后再试"));
  else if (m_list.RowCount() == rowsBefore)
    m_window.SetProgress(1, 1, QStringLiteral("采集完成：没有找到宝贝"));
  else if (discovered && state.pageCount > 0)
    m_window.SetProgress(
        state.pageCount, state.pageCount,
        QStringLiteral("采集完成：共 %1 页，%2 个宝贝").arg(state.pageCount).arg(m_list.RowCount() - rowsBefore));
}

void CollectController::BeforePageLoad() {
  // The first page of a shop or a list only tells how many pages there are.
  if (m_discovering) {
    m_discovering = false;
    m_window.SetProgress(0, 0, QString());
    return;
  }
  const auto& state = m_collector->State();
  const long long page = state.currentPage + 1;
  if (state.pageCount > 0 && page <= state.pageCount)
    m_window.SetProgress(page - 1, state.pageCount,
                         QStringLiteral("正在采集第 %1 页，共 %2 页").arg(page).arg(state.pageCount));
}

std::string CollectController::AddressText() { return m_window.Collect()->Address()->text().toStdString(); }
listing::InputMode CollectController::CurrentInputMode() {
  // The window names its modes by the captions of its collection sections.
  const QString mode = m_window.InputMode();
  if (mode == QStringLiteral("单品")) return listing::InputMode::Item;
  if (mode == QStringLiteral("列表")) return listing::InputMode::List;
  if (mode == QStringLiteral("店铺")) return listing::InputMode::Shop;
  return listing::InputMode::None;
}
void CollectController::AppendItemRow(const ports::ItemRow& row) { m_list.AppendRow(row); }
size_t CollectController::ItemRowCount() { return m_list.RowCount(); }

void CollectController::SetItemCountLabel(const std::string& text) {
  m_window.Collect()->ItemCountLabel()->setText(QString::fromStdString(text));
}

void CollectController::CollectingChanged(bool collecting) {
  // A copy run keeps the button disabled whatever collection does.
  m_window.Collect()->AddButton()->setEnabled(!collecting && !m_window.CopyLocked());
}

}  // namespace varnel::gui
