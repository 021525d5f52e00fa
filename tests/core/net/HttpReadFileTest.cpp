// Downloads of outside addresses: web addresses only, 2xx bodies only.
#include <fstream>

#include "NetTestSupport.h"
#include "core/net/HttpReadFile.h"

namespace varnel::net {
namespace {

using testing::SimTest;

// The fixture adds nothing to SimTest; it supplies the simulator and its Url.
class ReadFile : public SimTest {};

TEST_F(ReadFile, OtherSchemesReadNothing) {
  std::string local = ::testing::TempDir() + "varnel-readfile-secret.txt";
  std::ofstream(local) << "secret";
  // The file scheme in either letter case, a bare path, ftp and gopher all give an empty result.
  for (const std::string& address : std::vector<std::string>{"file://" + local, "FILE://" + local, local,
                                                             "ftp://127.0.0.1/x", std::string("gopher://127.0.0.1/")}) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(HttpReadFile(address).empty());
  }
  std::remove(local.c_str());
}

TEST_F(ReadFile, OnlySuccessfulAnswersGiveBytes) {
  EXPECT_EQ(HttpReadFile(Url("/fault/big?mb=1")).size(), 1024u * 1024u);
  // The echo answer starts with the request line it received, so this checks the prefix.
  EXPECT_EQ(HttpReadFile(Url("/echo?x=1")).rfind("GET /echo?x=1 HTTP/1.1\r\n", 0), 0u);
  // A 404 answer and a redirect loop both give no bytes.
  EXPECT_TRUE(HttpReadFile(Url("/fault/status?code=404")).empty());
  EXPECT_TRUE(HttpReadFile(Url("/fault/loop")).empty());
}

TEST_F(ReadFile, RedirectsAreFollowedToWebAddressesOnly) {
  testing::RawServer toPicture("HTTP/1.1 302 Found\r\nLocation: " + Url("/echo?moved=1") +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // The reply starts with the echoed request line, which shows the 302 was followed to the
  // simulator.
  EXPECT_EQ(HttpReadFile(toPicture.Url("/pic.jpg")).rfind("GET /echo?moved=1 HTTP/1.1\r\n", 0), 0u);

  std::string local = ::testing::TempDir() + "varnel-readfile-target.txt";
  std::ofstream(local) << "secret";
  testing::RawServer toFile("HTTP/1.1 302 Found\r\nLocation: file://" + local +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // The redirect to a file address is not followed, so the secret content never comes back.
  EXPECT_TRUE(HttpReadFile(toFile.Url("/pic.jpg")).empty());
  std::remove(local.c_str());
}

}  // namespace
}  // namespace varnel::net
