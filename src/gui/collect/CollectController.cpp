#include "gui/collect/CollectController.h"

#include "gui/collect/AddressBox.h"
#include "gui/collect/CollectPage.h"
#include "gui/collect/CollectWindow.h"
#include "gui/platform/CorePorts.h"
#include "gui/platform/DesktopServices.h"
#include "gui/platform/IdleCode.h"
#include "gui/web/BrowserPageSource.h"
#include "gui/web/EngineParts.h"
#include "gui/web/WebSession.h"

#include "core/itemlist/ItemList.h"

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace varnel::gui {

CollectController::CollectController(CollectWindow& window, itemlist::ItemList& list, GuiLogSink& log,
                                     settings::ServiceSettings settings, listing::ItemPageFetch fetchItemPage,
                                     QObject* parent)
    : QObject(parent),
      m_window(window),
      m_list(list),
      m_log(log),
      // The engine module is opened at the first collection, not before.
      m_pages(std::make_unique<BrowserPageSource>(
          [this] {
            m_browser = Engine().MakeListingBrowser(
                [this] {
                  if (!m_page) m_page = Engine().MakeListingPage(m_window.Web().Profile(), this);
                  return m_page;
                },
                this);
            return m_browser;
          },
          log, settings.securityCheckHost)),
      m_collector(
          std::make_unique<listing::ListingCollector>(*this, *m_pages, std::move(settings), std::move(fetchItemPage))) {
  connect(m_window.Collect()->AddButton(), &QPushButton::clicked, this, &CollectController::AddToList);
  m_releaseTimer = new QTimer(this);
  m_releaseTimer->setSingleShot(true);
  m_releaseTimer->setInterval(kReleaseDelayMs);
  connect(m_releaseTimer, &QTimer::timeout, this, &CollectController::ReleaseBrowser);
  // Enter in the address box is "添加到列表", when the button may be pressed.
  connect(m_window.Collect()->Address(), &QLineEdit::returnPressed, this, [this] {
    QPushButton* add = m_window.Collect()->AddButton();
    if (add->isEnabled()) add->click();
  });
}

CollectController::~CollectController() = default;

void CollectController::AddToList() {
  // A hint is never taken for an address, nor a part of one.
  const QString address = m_window.Collect()->Address()->Address();
  if (address.isEmpty()) {
    m_window.Services().ShowMessage(&m_window, QStringLiteral("请先输入地址！"), QStringLiteral("提示"));
    return;
  }
  m_collector->AddToList(address.toStdString(), WindowInputMode(),
                         [this] { return WindowInputMode(); });
}

listing::InputMode CollectController::WindowInputMode() const {
  const QString mode = m_window.InputMode();
  if (mode == QStringLiteral("单品")) return listing::InputMode::Item;
  if (mode == QStringLiteral("列表")) return listing::InputMode::List;
  if (mode == QStringLiteral("店铺")) return listing::InputMode::Shop;
  return listing::InputMode::None;
}

void CollectController::AppendLog(const std::string& line) { m_log.AppendLog(line); }

void CollectController::AppendEvent(const ports::LogEvent& event) {
  if (!ports::IsFailure(event)) {
    m_log.AppendEvent(event);
    return;
  }
  // A failure is marked in the log box. The collection runs on the UI thread;
  // a line from elsewhere is queued as the log sink queues its lines.
  const QString text = QString::fromStdString(ports::FormatLogEvent(event));
  QMetaObject::invokeMethod(
      this, [this, text] { m_window.Collect()->AppendLog(text, true); },
      QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

std::size_t CollectController::RowsFound(const std::vector<ports::ItemRow>& rows) {
  for (const ports::ItemRow& row : rows) m_list.AppendRow(row);
  // Set after every page, also when it found nothing.
  m_window.Collect()->ItemCountLabel()->setText(QString::fromStdString(m_list.ItemCountLabel()));
  return m_list.RowCount();
}

bool CollectController::ListHolds(const std::string& offerId) {
  const std::vector<ports::ItemRow>& rows = m_list.Rows();
  return std::any_of(rows.begin(), rows.end(), [&](const ports::ItemRow& row) { return row.offerId == offerId; });
}

void CollectController::CollectProgressed(const ports::CollectProgress& progress) {
  using Stage = ports::CollectProgress::Stage;
  switch (progress.stage) {
    case Stage::FindingPages:
      m_window.SetProgress(0, 0, QString());
      break;
    case Stage::ReadingPage:
      m_window.SetProgress(progress.page - 1, progress.pages,
                           QStringLiteral("正在采集第 %1 页，共 %2 页").arg(progress.page).arg(progress.pages));
      break;
    case Stage::Ended: {
      // The bar tells how the collection ended, so that an empty result is
      // seen without reading the log, and a partial one names its failed pages.
      const QString failed =
          progress.failedPages == 0 ? QString() : QStringLiteral("，%1 页读取失败").arg(progress.failedPages);
      if (progress.locked)
        m_window.SetProgress(1, 1, QStringLiteral("采集中止：淘宝锁定，请换账号登陆或换IP或稍后再试"));
      else if (progress.unreached)
        m_window.SetProgress(1, 1, QStringLiteral("采集失败：页面读取失败"));
      else if (progress.rows == 0)
        m_window.SetProgress(1, 1, QStringLiteral("采集完成：没有找到宝贝") + failed);
      else
        m_window.SetProgress(
            progress.pages, progress.pages,
            QStringLiteral("采集完成：共 %1 页，%2 个宝贝").arg(progress.pages).arg(progress.rows) + failed);
      break;
    }
  }
}

void CollectController::ReleaseBrowser() {
  if (m_collecting) return;
  if (m_page) {
    QMetaObject::invokeMethod(m_browser.object, "Forget");
    delete m_page;
    m_page = nullptr;
  }
  // With the profile gone the engine's code lies idle until the next
  // collection: its pages go back to the system too.
  if (m_window.Web().Release()) ReleaseIdleCode("libQt6WebEngineCore");
}

void CollectController::CollectingChanged(bool collecting) {
  // The browser engine is costly to keep: a few seconds after a collection
  // its page and processes go, and the next collection makes them again.
  m_collecting = collecting;
  if (collecting)
    m_releaseTimer->stop();
  else
    m_releaseTimer->start();
  // A copy run keeps the button disabled whatever collection does.
  m_window.Collect()->AddButton()->setEnabled(!collecting && !m_window.CopyLocked());
}

}  // namespace varnel::gui
