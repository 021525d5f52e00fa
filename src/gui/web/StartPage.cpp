/*
 * Builds the start page with fixed geometry: a built-in text page in the news place, an
 * introduction beside it, the sales contact, and a flat picture button that emits SupportChosen.
 * ShowNews swaps the built-in page for a web view only when given an address, and later calls
 * reuse that view.
 */
#include "gui/web/StartPage.h"

#include "gui/web/EngineParts.h"
#include "gui/web/WebSession.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

namespace varnel::gui {

namespace {

// The built-in page and any news view share this rectangle, so one covers the other exactly.
const QRect kNewsPlace(8, 8, 384, 240);

const char kIntroduction[] =
    "1. 软件功能：批量复制阿里巴巴批发网站的宝贝，每秒可复制1到5个宝贝，"
    "生成淘宝助理5.X或阿里巴巴商机助理的数据包。\n\n"
    "2. 使用方法：输入宝贝、店铺或分类的网页地址，点击“添加到列表”，再点击“生成数据包”即可；"
    "描述图片可以保存到本地。\n\n"
    "3. 使用条款：复制的宝贝仅供学习研究之用，请遵守各网站的规则。";

// The program's own start page: what it does and the road in four steps.
const char kBuiltInStartPage[] =
    "<h3>欢迎使用 Varnel</h3>"
    "<p>Varnel 把阿里巴巴批发网站上的宝贝复制成淘宝助理5.X的CSV数据包或阿里巴巴商机助理数据包，"
    "连同宝贝的图片一起保存到本地，供店铺助理导入。</p>"
    "<ol>"
    "<li><b>选择采集方式：</b>在上方点击“单个采集”“列表采集”或“店铺采集”。</li>"
    "<li><b>添加宝贝：</b>输入宝贝、分类或店铺的网页地址，点击“添加到列表”，宝贝出现在宝贝列表中。</li>"
    "<li><b>设置选项：</b>在“下载配置”中选择图片、超链接和数据包类型，点击“保存配置”。</li>"
    "<li><b>生成数据包：</b>确认保存路径，点击“生成数据包”；完成后用店铺助理导入该文件。</li>"
    "</ol>"
    "<p>店铺采集列不出宝贝时，点击地址栏右边的按钮登录一下即可。</p>";

}  // namespace

StartPage::StartPage(WebSession& web, QWidget* parent)
    : QWidget(parent), m_web(web), m_builtIn(new QTextBrowser(this)), m_support(new QPushButton(this)) {
  setObjectName(QStringLiteral("StartPage"));
  m_builtIn->setObjectName(QStringLiteral("BuiltInStartPage"));
  m_builtIn->setHtml(QString::fromUtf8(kBuiltInStartPage));
  m_builtIn->setGeometry(kNewsPlace);
  auto* intro = new QTextBrowser(this);
  intro->setObjectName(QStringLiteral("Introduction"));
  intro->setPlainText(QString::fromUtf8(kIntroduction));
  intro->setGeometry(400, 8, 291, 240);
  auto* contact = new QLabel(QStringLiteral("销售服务：在线客服工作时间 每天 9:00-21:00"), this);
  contact->setObjectName(QStringLiteral("SalesContact"));
  contact->setGeometry(8, 262, 384, 24);
  m_support->setObjectName(QStringLiteral("SupportPicture"));
  m_support->setFlat(true);
  m_support->setCursor(Qt::PointingHandCursor);
  m_support->setGeometry(400, 258, 160, 64);
  connect(m_support, &QPushButton::clicked, this, &StartPage::SupportChosen);
}

void StartPage::ShowNews(const QString& newsPageUrl) {
  if (newsPageUrl.isEmpty()) return;
  // The view is made once; the built-in page is hidden rather than deleted, so BuiltInPage still
  // returns it.
  if (!m_news) {
    m_news = Engine().MakeView(m_web.Profile(), this);
    m_news->setObjectName(QStringLiteral("NewsView"));
    m_news->setGeometry(kNewsPlace);
    m_news->show();
    m_builtIn->hide();
  }
  m_news->setProperty("url", QUrl(newsPageUrl));
}

// The icon size is the picture's own size, so it is drawn unscaled; a 150×56 picture fits the
// 160×64 button.
void StartPage::SetSupportPicture(const QPixmap& picture) {
  m_support->setIcon(QIcon(picture));
  m_support->setIconSize(picture.size());
}

}  // namespace varnel::gui
