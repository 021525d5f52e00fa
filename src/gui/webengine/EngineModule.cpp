// The browser engine module: every part of the program that needs
// QtWebEngine, made on demand through EngineParts.

#include "gui/web/EngineParts.h"
#include "gui/webengine/CookieBridge.h"
#include "gui/webengine/QtPageBrowser.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace varnel::gui {

namespace {

constexpr char kBridgeName[] = "varnel-cookie-bridge";

class QtEngineParts : public EngineParts {
 public:
  QObject* MakeProfile(net::CookieJar* jar) override {
    auto* profile = new QWebEngineProfile();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    if (jar) {
      auto* bridge = new CookieBridge(*jar, profile->cookieStore());
      bridge->setObjectName(QString::fromLatin1(kBridgeName));
      bridge->setParent(profile);
    }
    return profile;
  }

  void DropProfile(QObject* profile) override {
    // The bridge listens to the profile's cookie store: it goes first.
    delete profile->findChild<CookieBridge*>(QString::fromLatin1(kBridgeName), Qt::FindDirectChildrenOnly);
    delete profile;
  }

  bool ProfileInUse(QObject* profile) override {
    // The pages live under the windows that show them (the start and help
    // pages, the sign-in window) or under the collection.
    for (QWidget* widget : QApplication::allWidgets())
      for (QWebEnginePage* page : widget->findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly))
        if (page->profile() == profile) return true;
    return false;
  }

  QWidget* MakeView(QObject* profile, QWidget* parent) override {
    auto* view = new QWebEngineView(parent);
    view->setPage(new QWebEnginePage(qobject_cast<QWebEngineProfile*>(profile), view));
    return view;
  }

  QObject* MakeListingPage(QObject* profile, QObject* parent) override {
    auto* page = new QWebEnginePage(qobject_cast<QWebEngineProfile*>(profile), parent);
    // A page without a view counts as hidden, and the engine slows the
    // scripts of hidden pages; listing pages drawn by scripts must run at
    // full speed.
    page->setVisible(true);
    // The collection reads the markup only: pictures would cost the load its
    // time and the marketplace requests.
    page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    return page;
  }

  ListingBrowser MakeListingBrowser(std::function<QObject*()> page, QObject* parent) override {
    auto* browser = new QtPageBrowser(std::move(page), parent);
    return {browser, browser};
  }
};

}  // namespace

}  // namespace varnel::gui

extern "C" Q_DECL_EXPORT varnel::gui::EngineParts* varnel_engine_parts() {
  static varnel::gui::QtEngineParts parts;
  return &parts;
}
