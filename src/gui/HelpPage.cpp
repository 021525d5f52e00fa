/*
 * Holds a fixed-size help page: a tool bar with back, forward, reload and home actions, over a web
 * view that has its own page in the given profile.
 */
#include "HelpPage.h"

#include <QToolBar>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace varnel::gui {

HelpPage::HelpPage(QWebEngineProfile* profile, QWidget* parent)
    : QWidget(parent), m_tools(new QToolBar(this)), m_view(new QWebEngineView(this)) {
  setObjectName(QStringLiteral("HelpPage"));
  m_view->setObjectName(QStringLiteral("HelpView"));
  m_view->setPage(new QWebEnginePage(profile, m_view));
  m_tools->setGeometry(0, 0, 700, 26);
  m_tools->addAction(QStringLiteral("后退"), m_view, &QWebEngineView::back);
  m_tools->addAction(QStringLiteral("前进"), m_view, &QWebEngineView::forward);
  m_tools->addAction(QStringLiteral("刷新"), m_view, &QWebEngineView::reload);
  // Goes back to the address last given to ShowHelp; while that address is empty, this does
  // nothing.
  m_tools->addAction(QStringLiteral("首页"), this, [this] { ShowHelp(m_home); });
  m_view->setGeometry(0, 26, 700, 400);
}

// The address is stored even when it is empty, which clears the home address.
void HelpPage::ShowHelp(const QString& helpPageUrl) {
  m_home = helpPageUrl;
  if (!helpPageUrl.isEmpty()) m_view->setUrl(QUrl(helpPageUrl));
}

// The width stays fixed at 700; only the height below the 26-pixel tool bar changes.
void HelpPage::SetViewHeight(int height) { m_view->resize(700, height); }

}  // namespace varnel::gui
