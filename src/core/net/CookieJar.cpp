/*
 * Keeps cookies in a map keyed by domain, path and name and guarded by m_mutex; each public call
 * that reads or changes cookies first loads the file once through LoadLocked. Changes go through
 * SetLocked and RemoveLocked, which record each real change and report whether a lasting cookie
 * was involved; only then does SaveLocked rewrite the whole file atomically. Changes are collected
 * under the lock and handed to Notify after it is released, and Notify copies the listeners under
 * a second mutex before calling them, so a listener may call back into the jar.
 */
#include "core/net/CookieJar.h"

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "core/text/AtomicFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::net {
namespace {

constexpr const char kHttpOnlyPrefix[] = "#HttpOnly_";

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Expiry 0 is a session cookie and never counts as expired; an expiry equal to now counts as
// passed.
bool Expired(const Cookie& cookie) { return cookie.expires > 0 && cookie.expires <= Now(); }

// One spelling per cookie, so that the GUI's form and libcurl's meet: a
// lower-case domain with a leading dot exactly for domain cookies, "/" for an
// empty path.
Cookie Normalized(Cookie cookie) {
  cookie.domain = text::AsciiLower(cookie.domain);
  // Example: ".Shop.Test" with the flag false becomes ".shop.test" with the flag true; "shop.test"
  // with the flag true becomes ".shop.test".
  if (!cookie.domain.empty() && cookie.domain.front() == '.') cookie.includeSubdomains = true;
  if (cookie.includeSubdomains && !cookie.domain.empty() && cookie.domain.front() != '.') {
    cookie.domain.insert(cookie.domain.begin(), '.');
  }
  if (cookie.path.empty()) cookie.path = "/";
  // A negative expiry becomes 1, a time long passed, rather than 0, which would make it a session
  // cookie.
  if (cookie.expires < 0) cookie.expires = 1;  // already expired
  return cookie;
}

// Creates every missing folder above the file.
void MakeParentDirectories(const std::string& file) {
  // The search starts at index 1 so a leading '/' does not ask for an empty folder; each prefix up
  // to a slash is created in turn, and a failure shows up when the file is written.
  size_t slash = file.find('/', 1);
  while (slash != std::string::npos) {
    text::MakeDirectory(file.substr(0, slash));
    slash = file.find('/', slash + 1);
  }
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    // Empty fields are kept, so "a\tb\t" gives three fields, the last empty.
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

CookieJar::Key CookieJar::KeyOf(const Cookie& cookie) { return {cookie.domain, cookie.path, cookie.name}; }

std::string CookieJar::ToNetscapeLine(const Cookie& cookie) {
  std::ostringstream line;
  // HttpOnly is written as a prefix of the domain field, the form libcurl reads.
  if (cookie.httpOnly) line << kHttpOnlyPrefix;
  line << cookie.domain << '\t' << (cookie.includeSubdomains ? "TRUE" : "FALSE") << '\t' << cookie.path << '\t'
       << (cookie.secure ? "TRUE" : "FALSE") << '\t' << cookie.expires << '\t' << cookie.name << '\t' << cookie.value;
  return line.str();
}

bool CookieJar::FromNetscapeLine(const std::string& rawLine, Cookie& cookie) {
  std::string line = rawLine;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  cookie = Cookie();
  // The HttpOnly prefix starts with '#', so it is checked before lines starting with '#' are
  // skipped as comments.
  if (line.rfind(kHttpOnlyPrefix, 0) == 0) {
    cookie.httpOnly = true;
    line.erase(0, sizeof(kHttpOnlyPrefix) - 1);
  } else if (line.empty() || line.front() == '#') {
    return false;
  }
  std::vector<std::string> fields = SplitTabs(line);
  // Six fields mean the value was left out and is read as empty; the domain and name must not be
  // empty.
  if (fields.size() < 6 || fields.size() > 7 || fields[0].empty() || fields[5].empty()) return false;
  cookie.domain = fields[0];
  cookie.includeSubdomains = fields[1] == "TRUE";
  cookie.path = fields[2];
  cookie.secure = fields[3] == "TRUE";
  // A field that is not a number gives 0, so the cookie is read as a session cookie.
  cookie.expires = std::strtoll(fields[4].c_str(), nullptr, 10);
  cookie.name = fields[5];
  cookie.value = fields.size() == 7 ? fields[6] : std::string();
  return true;
}

// Nothing is written here; the next call loads the new file.
void CookieJar::SetFilePath(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_path = path;
  m_loaded = false;
  m_cookies.clear();
  m_lastWriteError.clear();
}

std::string CookieJar::FilePath() {
  std::lock_guard lock(m_mutex);
  return m_path;
}

void CookieJar::LoadLocked() {
  if (m_loaded) return;
  // Set before reading so a missing or unreadable file is not tried again on every call.
  m_loaded = true;
  std::string bytes;
  if (m_path.empty() || !text::ReadWholeFile(m_path, bytes)) return;
  std::istringstream lines(bytes);
  std::string line;
  while (std::getline(lines, line)) {
    Cookie cookie;
    if (!FromNetscapeLine(line, cookie)) continue;
    cookie = Normalized(cookie);
    // Lines are normalized so their keys match those SetLocked makes; expired lines are dropped,
    // and a later line with the same key replaces an earlier one.
    if (!Expired(cookie)) m_cookies[KeyOf(cookie)] = cookie;
  }
}

void CookieJar::SaveLocked() {
  if (m_path.empty()) return;  // a store kept in memory
  std::string content =
      "# Netscape HTTP Cookie File\n"
      "# The cookie store of Varnel. Edit it with care.\n\n";
  for (const auto& [key, cookie] : m_cookies) {
    if (cookie.expires == 0 || Expired(cookie)) continue;  // session cookies stay in memory
    content += ToNetscapeLine(cookie);
    content += '\n';
  }
  MakeParentDirectories(m_path);
  // Mode 0600 keeps the file readable by its owner only.
  text::WriteResult result = text::WriteFileAtomically(m_path, content, 0600);
  // A failed write leaves the change in memory and keeps the reason for LastWriteError.
  m_lastWriteError = result.ok ? std::string() : result.error;
}

bool CookieJar::SetLocked(const Cookie& given, std::vector<CookieChange>& changes) {
  Cookie cookie = Normalized(given);
  if (cookie.domain.empty() || cookie.name.empty()) return false;
  Key key = KeyOf(cookie);
  // A cookie whose expiry has passed acts as a removal of the one with its key.
  if (Expired(cookie)) return RemoveLocked(key, changes);
  auto it = m_cookies.find(key);
  // An identical cookie records no change, so no listener hears of it and two stores mirroring
  // each other stop.
  if (it != m_cookies.end() && it->second == cookie) return false;
  // Replacing a lasting cookie with a session cookie also needs a write, to drop the old one from
  // the file.
  bool lasting = cookie.expires != 0 || (it != m_cookies.end() && it->second.expires != 0);
  m_cookies[key] = cookie;
  changes.push_back({cookie, false});
  return lasting;
}

bool CookieJar::RemoveLocked(const Key& key, std::vector<CookieChange>& changes) {
  auto it = m_cookies.find(key);
  if (it == m_cookies.end()) return false;
  // Removing a session cookie reports no lasting change, so the file is not rewritten.
  bool lasting = it->second.expires != 0;
  changes.push_back({it->second, true});
  m_cookies.erase(it);
  return lasting;
}

std::vector<Cookie> CookieJar::AllCookies() {
  std::lock_guard lock(m_mutex);
  LoadLocked();
  std::vector<Cookie> all;
  all.reserve(m_cookies.size());
  for (const auto& [key, cookie] : m_cookies) {
    // Cookies may expire while held, so they are filtered again here.
    if (!Expired(cookie)) all.push_back(cookie);
  }
  return all;
}

void CookieJar::SetCookie(const Cookie& cookie) { Apply({cookie}, {}); }

bool CookieJar::RemoveCookie(const std::string& domain, const std::string& path, const std::string& name) {
  std::vector<CookieChange> changes;
  {
    std::lock_guard lock(m_mutex);
    LoadLocked();
    Cookie probe;
    probe.domain = domain;
    probe.path = path;
    probe.name = name;
    probe = Normalized(probe);
    // The probe's subdomain flag starts false, so a domain cookie is found only when `domain` is
    // given with its leading dot.
    if (RemoveLocked(KeyOf(probe), changes)) SaveLocked();
  }
  Notify(changes);
  return !changes.empty();
}

void CookieJar::Clear() {
  std::vector<CookieChange> changes;
  {
    std::lock_guard lock(m_mutex);
    LoadLocked();
    for (const auto& [key, cookie] : m_cookies) changes.push_back({cookie, true});
    m_cookies.clear();
    // Written even when nothing was held, so the file ends with no cookies.
    SaveLocked();
  }
  Notify(changes);
}

void CookieJar::Apply(const std::vector<Cookie>& set, const std::vector<Cookie>& removed) {
  std::vector<CookieChange> changes;
  {
    std::lock_guard lock(m_mutex);
    LoadLocked();
    bool lastingChange = false;
    // Removals go first, so a cookie in both lists ends up set.
    for (const Cookie& cookie : removed) {
      lastingChange |= RemoveLocked(KeyOf(Normalized(cookie)), changes);
    }
    for (const Cookie& cookie : set) lastingChange |= SetLocked(cookie, changes);
    if (lastingChange) SaveLocked();
  }
  Notify(changes);
}

int CookieJar::AddChangeListener(ChangeListener listener) {
  std::lock_guard lock(m_listenerMutex);
  // Ids start at 1 and are never reused.
  int id = m_nextListenerId++;
  m_listeners[id] = std::move(listener);
  return id;
}

void CookieJar::RemoveChangeListener(int id) {
  std::lock_guard lock(m_listenerMutex);
  m_listeners.erase(id);
}

void CookieJar::Notify(const std::vector<CookieChange>& changes) {
  if (changes.empty()) return;
  std::vector<ChangeListener> listeners;
  {
    std::lock_guard lock(m_listenerMutex);
    // Listeners are copied so they run without m_listenerMutex held, and one may add or remove
    // listeners.
    for (const auto& [id, listener] : m_listeners) listeners.push_back(listener);
  }
  for (const CookieChange& change : changes) {
    // Each change goes to every listener, changes in the order they were made.
    for (const ChangeListener& listener : listeners) listener(change);
  }
}

std::string CookieJar::LastWriteError() {
  std::lock_guard lock(m_mutex);
  return m_lastWriteError;
}

}  // namespace varnel::net
