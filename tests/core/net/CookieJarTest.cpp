// The user's cookie store: its file, its mirror interface and its listeners.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "NetTestSupport.h"
#include "core/net/CookieJar.h"
#include "core/text/AtomicFile.h"

namespace varnel::net {
namespace {

using testing::SimTest;

// No simulator traffic here, but the same per-test jar file.
class CookieJarFile : public SimTest {
 protected:
  // The cookie lasts an hour from now, so the jar stores it in its file. Its domain has mixed case
  // and a leading dot, and it is marked httpOnly; the first test checks how the file writes each
  // of these.
  static Cookie Lasting(const std::string& name, const std::string& value) {
    Cookie cookie;
    cookie.domain = ".Example.com";
    cookie.path = "/shop";
    cookie.name = name;
    cookie.value = value;
    cookie.httpOnly = true;
    cookie.expires = std::time(nullptr) + 3600;
    return cookie;
  }
};

TEST_F(CookieJarFile, LastingCookiesAreWrittenPrivatelyAndReadBack) {
  CookieJar& jar = Jar();
  jar.SetCookie(Lasting("k", "v"));
  Cookie session;
  session.domain = "example.com";
  session.name = "s";
  session.value = "1";
  jar.SetCookie(session);

  struct stat info {};
  // A failed stat means the jar wrote no file, so the jar's last write error is printed to explain
  // why.
  ASSERT_EQ(stat(m_jarFile.c_str(), &info), 0) << jar.LastWriteError();
  // Only the owner may read and write the file: the permission bits must be exactly 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string content;
  ASSERT_TRUE(text::ReadWholeFile(m_jarFile, content));
  // The line follows the Netscape format. The httpOnly prefix comes first, then the lowercased
  // domain, TRUE for the leading dot, the path, and FALSE for not secure.
  EXPECT_NE(content.find("#HttpOnly_.example.com\tTRUE\t/shop\tFALSE\t"), std::string::npos) << content;
  // The session cookie has no expiry, so it must stay in memory and never appear in the file.
  EXPECT_EQ(content.find("\ts\t1"), std::string::npos) << "a session cookie reached the file";

  // A fresh store on the same file reads it at first use: the lasting cookie only.
  CookieJar fresh(m_jarFile);
  // Only the lasting cookie is read back; the session cookie was never written.
  auto all = fresh.AllCookies();
  ASSERT_EQ(all.size(), 1u);
  Cookie expected = Lasting("k", "v");
  // The expected cookie has the lowercased domain and includeSubdomains set from the leading dot.
  // Its expiry is taken from what was read, because Lasting reads the clock again.
  expected.domain = ".example.com";
  expected.includeSubdomains = true;
  expected.expires = all[0].expires;
  EXPECT_EQ(all[0], expected);

  // The first removal finds the cookie; the second finds nothing and returns false.
  EXPECT_TRUE(fresh.RemoveCookie(".example.com", "/shop", "k"));
  EXPECT_FALSE(fresh.RemoveCookie(".example.com", "/shop", "k"));
  // A third store on the same file finds it empty, so the removal reached the file.
  EXPECT_TRUE(CookieJar(m_jarFile).AllCookies().empty());
}

TEST_F(CookieJarFile, ListenersHearRealChangesOnly) {
  CookieJar& jar = Jar();
  std::vector<CookieChange> heard;
  // The id returned here is needed to remove the listener later.
  int id = jar.AddChangeListener([&](const CookieChange& change) { heard.push_back(change); });
  jar.SetCookie(Lasting("k", "v"));
  jar.SetCookie(Lasting("k", "v"));  // the same cookie again: no change
  jar.SetCookie(Lasting("k", "w"));
  Cookie gone = Lasting("k", "w");
  gone.expires = std::time(nullptr) - 10;  // an expired cookie removes its namesake
  jar.SetCookie(gone);
  jar.RemoveChangeListener(id);
  // This cookie is stored but not heard, because the listener was already removed.
  jar.SetCookie(Lasting("z", "1"));

  // There are three events: v added, w replacing it, then the expired cookie removing it. The
  // repeated cookie adds none.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].cookie.value, "v");
  EXPECT_FALSE(heard[0].removed);
  EXPECT_EQ(heard[1].cookie.value, "w");
  EXPECT_TRUE(heard[2].removed);
  EXPECT_EQ(jar.AllCookies().size(), 1u);
}

TEST_F(CookieJarFile, UnreadableLinesAndExpiredCookiesAreSkipped) {
  // In the file, the cookie with expiry 100 is long past, the broken line has no tab fields, and
  // the last cookie has an empty name. Only "good" survives.
  std::string future = std::to_string(std::time(nullptr) + 3600);
  ASSERT_TRUE(text::WriteFileAtomically(m_jarFile,
                                        "# Netscape HTTP Cookie File\n"
                                        "example.com\tFALSE\t/\tFALSE\t" +
                                            future +
                                            "\tgood\tyes\n"
                                            "example.com\tFALSE\t/\tFALSE\t100\told\tno\n"
                                            "broken line without tabs\n"
                                            "example.com\tFALSE\t/\tFALSE\t" +
                                            future + "\t\tnameless\n",
                                        0600));
  auto all = CookieJar(m_jarFile).AllCookies();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "good");
}

// A store without a file keeps its cookies for its own life and writes nothing.
TEST_F(CookieJarFile, StoreWithoutAFileKeepsCookiesInMemory) {
  CookieJar memory;
  memory.SetCookie(Lasting("k", "v"));
  EXPECT_EQ(memory.AllCookies().size(), 1u);
  EXPECT_EQ(memory.FilePath(), "");
  EXPECT_EQ(memory.LastWriteError(), "");
  struct stat info {};
  // SetUp deleted the per-test file and nothing recreated it, so stat must fail.
  EXPECT_NE(stat(m_jarFile.c_str(), &info), 0) << "a store without a file wrote one";
}

}  // namespace
}  // namespace varnel::net
