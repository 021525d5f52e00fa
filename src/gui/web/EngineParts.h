#pragma once
// The browser engine as the rest of the program sees it. QtWebEngine's
// libraries are large, and a program linked against them maps and relocates
// them all at start whether a page is ever shown or not; so everything that
// needs them lives in a module of its own (libvarnel-web.so, beside the
// program), opened the first time a web page is wanted. The program holds
// the engine's objects as plain QObjects and QWidgets and reaches them
// through this interface, their properties and their slots.

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace varnel::listing {
class PageBrowser;
}
namespace varnel::net {
class CookieJar;
}

namespace varnel::gui {

class EngineParts {
 public:
  virtual ~EngineParts() = default;
  // The program's one web profile, off the record, sharing its cookies both
  // ways with `jar` (when given).
  virtual QObject* MakeProfile(net::CookieJar* jar) = 0;
  // Lets the profile and its cookie bridge go.
  virtual void DropProfile(QObject* profile) = 0;
  // True while a page still uses the profile.
  virtual bool ProfileInUse(QObject* profile) = 0;
  // A web view under `parent` whose page uses `profile`; its "url" property
  // loads a page, its slots back(), forward() and reload() move in it.
  virtual QWidget* MakeView(QObject* profile, QWidget* parent) = 0;
  // The page without a view that loads listing pages: pictures off, scripts
  // at full speed.
  virtual QObject* MakeListingPage(QObject* profile, QObject* parent) = 0;
  // The listing collection's browser on the page that `page` gives at first
  // use: one object (owned by `parent`) seen both ways; the QObject signals
  // LoadEnded() and has the invokable Forget().
  struct ListingBrowser {
    listing::PageBrowser* browser = nullptr;
    QObject* object = nullptr;
  };
  virtual ListingBrowser MakeListingBrowser(std::function<QObject*()> page, QObject* parent) = 0;
};

// The engine's parts, the module opened at the first call. A module that
// cannot be opened ends the program with a message on stderr: without it no
// page can be collected.
EngineParts& Engine();

// The name of the module's entry point: EngineParts* (*)().
inline constexpr char kEngineEntry[] = "varnel_engine_parts";

}  // namespace varnel::gui
