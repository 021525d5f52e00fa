#pragma once
// The user's cookie store, shared by the requests it is handed to and by the
// desktop program's web views, so that a sign-in made in a browser window
// reaches the requests of the core. The program makes one and decides its
// file; the store reads nothing of the process. Persisted as a Netscape
// cookie file (mode 0600), read at first use and written whole whenever a
// lasting cookie changes. Session cookies (no expiry) live for the store only,
// as in a browser.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace varnel::net {

struct Cookie {
  std::string domain;              // host, or ".domain" for a domain cookie
  bool includeSubdomains = false;  // true for a domain cookie
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  std::int64_t expires = 0;  // seconds since 1970 (UTC); 0: a session cookie
  std::string name;
  std::string value;

  bool operator==(const Cookie&) const = default;
};

// One change of the jar, as told to its listeners.
struct CookieChange {
  Cookie cookie;
  bool removed = false;  // false: added or changed
};

class CookieJar {
 public:
  using ChangeListener = std::function<void(const CookieChange&)>;

  // A store kept in `filePath`; an empty path keeps its cookies in memory only.
  explicit CookieJar(std::string filePath = {}) : m_path(std::move(filePath)) {}
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Points the jar at another file (a chosen profile): forgets the cookies
  // held and reads that file at the next use. An empty path: memory only.
  void SetFilePath(const std::string& path);
  std::string FilePath();

  // Every cookie held that has not expired.
  std::vector<Cookie> AllCookies();
  // Adds or replaces the cookie with the same domain, path and name; a cookie
  // whose expiry has passed removes that cookie. Listeners hear only real
  // changes, so two stores mirroring each other come to rest.
  void SetCookie(const Cookie& cookie);
  // Removes the cookie with that domain, path and name; false when none.
  bool RemoveCookie(const std::string& domain, const std::string& path, const std::string& name);
  // Removes every cookie.
  void Clear();
  // Applies several changes with one write of the file.
  void Apply(const std::vector<Cookie>& set, const std::vector<Cookie>& removed);

  // Registers a listener, called after each change on the thread that made
  // it, outside the jar's lock; returns an id for RemoveChangeListener.
  int AddChangeListener(ChangeListener listener);
  void RemoveChangeListener(int id);

  // Why the last write of the file failed; empty after a good write.
  std::string LastWriteError();

  // Netscape cookie file lines (the libcurl form) and back.
  static std::string ToNetscapeLine(const Cookie& cookie);
  static bool FromNetscapeLine(const std::string& line, Cookie& cookie);

 private:
  using Key = std::tuple<std::string, std::string, std::string>;  // domain, path, name
  static Key KeyOf(const Cookie& cookie);
  void LoadLocked();
  void SaveLocked();
  bool SetLocked(const Cookie& cookie, std::vector<CookieChange>& changes);
  bool RemoveLocked(const Key& key, std::vector<CookieChange>& changes);
  void Notify(const std::vector<CookieChange>& changes);

  std::mutex m_mutex;
  std::string m_path;  // empty: the default location
  bool m_loaded = false;
  std::map<Key, Cookie> m_cookies;
  std::string m_lastWriteError;

  std::mutex m_listenerMutex;
  std::map<int, ChangeListener> m_listeners;
  int m_nextListenerId = 1;
};

}  // namespace varnel::net
