/*
 * Builds the help page from a tool bar over a text browser with built-in help, which a web view
 * replaces once a help address is known and the page is visible. ShowHelp records the address and
 * makes the view at once if the page is showing; otherwise showEvent makes it later. The tool
 * bar's actions go to whichever of the two is in use.
 */
#include "gui/web/HelpPage.h"

#include "gui/web/EngineParts.h"
#include "gui/web/WebSession.h"

#include <QDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

namespace varnel::gui {

namespace {

// The run directory is HTML-escaped before it enters the markup, and an empty one is replaced by a
// general description of where the program may run from.
QString BuiltInHelp(const QString& runDirectory) {
  const QString dir = QDir::toNativeSeparators(runDirectory).toHtmlEscaped();
  return QStringLiteral(
             "<h3>使用帮助</h3>"
             "<h4>下载配置</h4>"
             "<ul>"
             "<li><b>下载描述图片：</b>把宝贝描述中的图片保存到本地，数据包中的描述改用本地图片。</li>"
             "<li><b>只下载淘宝空间图片：</b>只保存存放在淘宝图片空间的描述图片。</li>"
             "<li><b>描述图片下载失败处理方式：</b>下载不到的图片保持原地址不变、从描述中删除，或重新下载一次、仍失败则删除。</li>"
             "<li><b>去除超链选项：</b>描述中的超链接可以保留、去除，或替换为您填写的文字。</li>"
             "<li><b>生成选项：</b>生成淘宝助理5.X的CSV数据包，或阿里巴巴商机助理数据包"
             "（商机助理不支持本地图片，建议不下载描述图片）。</li>"
             "</ul>"
             "<p>选项在点击“保存配置”后保存，下次启动时仍然有效。</p>"
             "<h4>文件的位置</h4>"
             "<ul>"
             "<li><b>运行目录：</b>%1</li>"
             "<li><b>选项：</b>运行目录下的 options/options.ini；服务地址在 options/service.ini。</li>"
             "<li><b>数据包：</b>“保存路径”中的文件，默认在运行目录下，名为 zizA 加时间数字的 .csv 文件。</li>"
             "<li><b>图片：</b>数据包旁边与数据包同名的文件夹；宝贝主图直接在该文件夹中，"
             "描述图片在其中每个宝贝一个的子文件夹里。</li>"
             "<li><b>宝贝列表表格：</b>运行目录下的 temp.xlsx。</li>"
             "</ul>")
      .arg(dir.isEmpty() ? QStringLiteral("（程序所在的便携文件夹，或 ~/.local/share/varnel）") : dir);
}

}  // namespace

HelpPage::HelpPage(WebSession& web, QWidget* parent)
    : QWidget(parent), m_web(web), m_tools(new QToolBar(this)), m_builtIn(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpPage"));
  m_builtIn->setObjectName(QStringLiteral("BuiltInHelp"));
  // An empty directory at first, so the general description shows until SetRunDirectory is called.
  m_builtIn->setHtml(BuiltInHelp(QString()));
  m_builtIn->setGeometry(0, 26, 700, m_viewHeight);
  m_tools->setGeometry(0, 0, 700, 26);
  // The tool bar acts on the web view when there is one, else on the
  // built-in page.
  m_tools->addAction(QStringLiteral("后退"), this, [this] { Step("back", &QTextBrowser::backward); });
  m_tools->addAction(QStringLiteral("前进"), this, [this] { Step("forward", &QTextBrowser::forward); });
  m_tools->addAction(QStringLiteral("刷新"), this, [this] { Step("reload", &QTextBrowser::reload); });
  // 首页 reloads the last address given to ShowHelp; while that is empty ShowHelp returns at once
  // and the built-in page stays.
  m_tools->addAction(QStringLiteral("首页"), this, [this] { ShowHelp(m_home); });
}

void HelpPage::ShowHelp(const QString& helpPageUrl) {
  m_home = helpPageUrl;
  if (m_home.isEmpty()) return;
  // Without a view yet, a hidden page leaves the view to showEvent, so the engine starts only when
  // the help is seen.
  if (m_view)
    m_view->setProperty("url", QUrl(m_home));
  else if (isVisible())
    MakeView();
}

void HelpPage::Step(const char* viewSlot, void (QTextBrowser::*builtIn)()) {
  if (m_view)
    QMetaObject::invokeMethod(m_view, viewSlot);
  else
    (m_builtIn->*builtIn)();
}

void HelpPage::SetRunDirectory(const QString& runDirectory) { m_builtIn->setHtml(BuiltInHelp(runDirectory)); }

// The height is kept so that a view made later gets it too.
void HelpPage::SetViewHeight(int height) {
  m_viewHeight = height;
  m_builtIn->resize(700, height);
  if (m_view) m_view->resize(700, height);
}

void HelpPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_view && !m_home.isEmpty()) MakeView();
}

void HelpPage::MakeView() {
  m_view = Engine().MakeView(m_web.Profile(), this);
  m_view->setObjectName(QStringLiteral("HelpView"));
  m_view->setGeometry(0, 26, 700, m_viewHeight);
  m_view->setProperty("url", QUrl(m_home));
  m_view->show();
  m_builtIn->hide();
}

}  // namespace varnel::gui
