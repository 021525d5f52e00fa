#include "gui/webengine/QtPageBrowser.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>
#include <string>

namespace varnel::gui {

namespace {

constexpr int kScriptWaitMs = 10000;

// Serialises the document as the older browser that the listing patterns were
// written against did: capital tag names, attribute values unquoted where they
// hold no blank, quote, "<", ">", "=" or backquote (href and src always
// quoted), line breaks as CR LF and a CR LF before each block element. The
// walk keeps its own stack, so a deeply nested page cannot exhaust the
// script's call stack.
const char kLegacyMarkupScript[] = R"JS(
(function () {
  var root = document.documentElement;
  if (!root || !document.body) return '';
  var VOID = /^(AREA|BASE|BR|COL|EMBED|HR|IMG|INPUT|LINK|META|PARAM|SOURCE|TRACK|WBR)$/;
  var RAW = /^(SCRIPT|STYLE|XMP|IFRAME|NOEMBED|NOFRAMES|NOSCRIPT|TEXTAREA)$/;
  var BLOCK = /^(ADDRESS|BLOCKQUOTE|BODY|CENTER|DD|DIR|DIV|DL|DT|FIELDSET|FORM|H[1-6]|HEAD|HR|LI|MENU|OL|P|PRE|TABLE|TBODY|TD|TFOOT|TH|THEAD|TR|UL)$/;
  var out = [], last = '';
  function emit(s) { if (s.length) { out.push(s); last = s.charAt(s.length - 1); } }
  function crlf(s) { return s.replace(/\r\n|\r|\n/g, '\r\n'); }
  function escText(s) {
    return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/ /g, '&nbsp;');
  }
  function attribute(a) {
    var v = a.value.replace(/&/g, '&amp;');
    if (v !== '' && !/[\s"'<>=`]/.test(v) && a.name !== 'href' && a.name !== 'src') return ' ' + a.name + '=' + v;
    return ' ' + a.name + '="' + v.replace(/"/g, '&quot;') + '"';
  }
  var stack = [[root, false]];
  while (stack.length) {
    var top = stack.pop(), node = top[0];
    if (top[1]) { emit('</' + node.tagName + '>'); continue; }
    if (node.nodeType === 3) {
      var parent = node.parentNode;
      var raw = parent && parent.nodeType === 1 && RAW.test(parent.tagName);
      emit(crlf(raw ? node.data : escText(node.data)));
    } else if (node.nodeType === 8) {
      emit('<!--' + crlf(node.data) + '-->');
    } else if (node.nodeType === 1) {
      var tag = node.tagName;
      if (BLOCK.test(tag) && out.length && last !== '\n') emit('\r\n');
      var open = '<' + tag;
      for (var i = 0; i < node.attributes.length; ++i) open += attribute(node.attributes[i]);
      emit(open + '>');
      if (VOID.test(tag)) continue;
      stack.push([node, true]);
      var children = node.tagName === 'TEMPLATE' && node.content ? node.content.childNodes : node.childNodes;
      for (var c = children.length - 1; c >= 0; --c) stack.push([children[c], false]);
    }
  }
  return out.join('');
})()
)JS";

// Fetches the current address again, with the page's cookies, and gives back
// the body bytes as the server sent them, in base64 ('' when that fails). The
// user-defined charset keeps every byte as one character of the answer.
const char kReceivedPageScript[] = R"JS(
(function () {
  try {
    if (!/^https?:/i.test(document.URL)) return '';
    var request = new XMLHttpRequest();
    request.open('GET', document.URL, false);
    request.overrideMimeType('text/plain; charset=x-user-defined');
    request.send(null);
    var body = request.responseText, parts = [];
    for (var i = 0; i < body.length; i += 8192) {
      var chunk = body.substring(i, i + 8192), bytes = new Array(chunk.length);
      for (var j = 0; j < chunk.length; ++j) bytes[j] = String.fromCharCode(chunk.charCodeAt(j) & 0xff);
      parts.push(bytes.join(''));
    }
    return btoa(parts.join(''));
  } catch (e) {
    return '';
  }
})()
)JS";

// Takes the current page's bytes from the browser's own cache, as the load
// received them, without asking the server again: the answer lands in
// window.__varnelReceived as base64, or null when the cache does not hold
// the page (a page the server marked not to be stored).
const char kCachedPageScript[] = R"JS(
(function () {
  window.__varnelReceived = undefined;
  if (!/^https?:/i.test(document.URL) || typeof fetch !== 'function') { window.__varnelReceived = null; return; }
  fetch(document.URL, { cache: 'only-if-cached', mode: 'same-origin', credentials: 'include' })
    .then(function (response) { return response.ok ? response.arrayBuffer() : Promise.reject(); })
    .then(function (buffer) {
      var bytes = new Uint8Array(buffer), parts = [];
      for (var i = 0; i < bytes.length; i += 8192)
        parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 8192)));
      window.__varnelReceived = btoa(parts.join(''));
    })
    .catch(function () { window.__varnelReceived = null; });
})()
)JS";

const char kCachedPageAnswer[] =
    "window.__varnelReceived === undefined ? 'wait' : window.__varnelReceived === null ? 'miss' : "
    "'page:' + window.__varnelReceived";

constexpr int kCacheWaitMs = 5000;

// Put into every document as it is made, in the program's own script world:
// notes when the content last changed (nodes or text; attributes change all
// the time on a carousel and leave the texts as they are) and when the load
// ended, so that the quiet time is told rather than watched for.
const char kChangeWatchScript[] = R"JS(
(function () {
  var state = { changed: performance.now(), loaded: 0 };
  window.__varnelQuiet = state;
  new MutationObserver(function () { state.changed = performance.now(); })
    .observe(document, { childList: true, subtree: true, characterData: true });
  window.addEventListener('load', function () { state.loaded = performance.now(); });
})();
)JS";

// The quiet time of the current document in ms (see kChangeWatchScript);
// kNeverChanges (passed in) for one that runs no script and cannot change,
// -1 when the watch is not there.
const char kQuietTimeScript[] = R"JS(
(function (never) {
  var state = window.__varnelQuiet;
  if (!state || document.readyState !== 'complete') return -1;
  if (!document.querySelector('script, iframe, frame, object, embed, [onload], [onerror], ' +
                              'meta[http-equiv="refresh" i]')) return never;
  var now = performance.now();
  return Math.floor(now - Math.max(state.changed, state.loaded || now));
})
)JS";

// Runs a script in the page and waits for its text result, keeping the window
// responsive; empty when the page does not answer in time.
QString RunScript(QWebEnginePage* page, const QString& script, quint32 world = QWebEngineScript::MainWorld) {
  struct Answer {
    QString text;
    bool done = false;
  };
  auto answer = std::make_shared<Answer>();
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  QPointer<QEventLoop> guard(&loop);
  page->runJavaScript(script, world, [answer, guard](const QVariant& result) {
    answer->text = result.toString();
    answer->done = true;
    if (guard) guard->quit();
  });
  if (!answer->done) {
    limit.start(kScriptWaitMs);
    loop.exec();
  }
  return answer->text;
}

// The problem of a navigation as the command line words it: the status of an
// HTTP error, or that no answer came (the engine's words). A navigation that
// starts forgets the last one's; one cut short by the next keeps what was.
std::string LoadProblemOf(const QWebEngineLoadingInfo& info, const std::string& before) {
  constexpr int kAborted = -3;  // the engine's net::ERR_ABORTED
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      return {};
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      return before;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      break;
  }
  if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
    return "HTTP " + std::to_string(info.errorCode());
  if (info.errorCode() == kAborted) return before;
  return "没有应答（" + info.errorString().toStdString() + "）";
}

}  // namespace

QtPageBrowser::QtPageBrowser(std::function<QObject*()> page, QObject* parent)
    : QObject(parent), m_makePage(std::move(page)) {}

QWebEnginePage* QtPageBrowser::Page() {
  if (!m_page) {
    m_page = qobject_cast<QWebEnginePage*>(m_makePage());
    QWebEngineScript watch;
    watch.setName(QStringLiteral("varnel-change-watch"));
    watch.setSourceCode(QString::fromUtf8(kChangeWatchScript));
    watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watch.setWorldId(QWebEngineScript::ApplicationWorld);
    watch.setRunsOnSubFrames(false);
    m_page->scripts().insert(watch);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] {
      m_loading = false;
      emit LoadEnded();
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { m_problem = LoadProblemOf(info, m_problem); });
  }
  return m_page;
}

void QtPageBrowser::Forget() {
  if (m_page) disconnect(m_page, nullptr, this, nullptr);
  m_page = nullptr;
  m_loading = false;
}

void QtPageBrowser::Navigate(const std::string& address) {
  m_loading = true;
  m_problem.clear();
  Page()->load(QUrl(QString::fromStdString(address)));
}

bool QtPageBrowser::LoadFinished() { return !m_loading; }

std::string QtPageBrowser::LocationName() {
  const QString title = Page()->title();
  return (title.isEmpty() ? Page()->url().toString() : title).toStdString();
}

std::string QtPageBrowser::DocumentMarkup() {
  return RunScript(Page(), QStringLiteral("document.body ? document.documentElement.outerHTML : ''")).toStdString();
}

std::string QtPageBrowser::LegacyMarkup() {
  return RunScript(Page(), QString::fromUtf8(kLegacyMarkupScript)).toStdString();
}

text::Bytes QtPageBrowser::ReceivedPage() {
  // The load's own bytes first, so the marketplace sees the page once; the
  // page is fetched again only when the cache does not hold it.
  RunScript(Page(), QString::fromUtf8(kCachedPageScript));
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    const QString answer = RunScript(Page(), QString::fromUtf8(kCachedPageAnswer));
    if (answer.startsWith(QLatin1String("page:")))
      return QByteArray::fromBase64(answer.mid(5).toLatin1()).toStdString();
    if (answer != QLatin1String("wait") || waited.elapsed() > kCacheWaitMs) break;
    // The cache answers within milliseconds: look again soon.
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const QString encoded = RunScript(Page(), QString::fromUtf8(kReceivedPageScript));
  return QByteArray::fromBase64(encoded.toLatin1()).toStdString();
}

std::string QtPageBrowser::ContentMark() {
  // The element count and the length of the text: both move while scripts
  // draw the page, and reading them costs far less than serialising it.
  return RunScript(Page(), QStringLiteral("document.body ? document.getElementsByTagName('*').length + ':' + "
                                          "document.body.textContent.length : ''"))
      .toStdString();
}

int QtPageBrowser::QuietMs() {
  if (m_loading) return 0;
  const QString call = QString::fromUtf8(kQuietTimeScript) + QStringLiteral("(%1)").arg(kNeverChanges);
  bool isNumber = false;
  const int quiet = RunScript(Page(), call, QWebEngineScript::ApplicationWorld).toInt(&isNumber);
  return isNumber ? quiet : -1;
}

}  // namespace varnel::gui
