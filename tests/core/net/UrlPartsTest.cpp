// The parts of an address as the request engine reads them.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/net/CurlHandle.h"
#include "core/net/UrlParts.h"

namespace varnel::net {
namespace {

struct AddressCase {
  const char* address;
  const char* host;          // keepPort false
  const char* hostWithPort;  // keepPort true
  int port;
  const char* path;
};

TEST(UrlParts, AddressTable) {
  const AddressCase cases[] = {
      {"http://Shop.Example.COM:8080/a/b?c=1", "shop.example.com", "shop.example.com:8080", 8080, "/a/b?c=1"},
      {"http://example.com", "example.com", "example.com", 80, "/"},
      {"http://example.com/", "example.com", "example.com", 80, "/"},
      {"example.com/x/y?z=%20", "example.com", "example.com", 80, "/x/y?z=%20"},
      {"EXAMPLE.com", "example.com", "example.com", 80, "/"},
      {"http://127.0.0.1:5/", "127.0.0.1", "127.0.0.1:5", 5, "/"},
      {"http://host:/p", "host", "host:", 0, "/p"},
      {"http://host:12ab/p", "host", "host:12ab", 12, "/p"},
      // Only "http://" is known: a secure address reads as the host "https".
      {"https://example.com/a", "https", "https:", 0, "//example.com/a"},
      // The path begins after the host, not inside the prefix.
      {"http://p/abc", "p", "p", 80, "/abc"},
      {"http://t/x/y", "t", "t", 80, "/x/y"},
      // The prefix is found anywhere; what precedes it is ignored.
      {"see http://a.b/c", "a.b", "a.b", 80, "/c"},
      {"", "", "", 80, "/"},
      {"http://中文.例/路径", "中文.例", "中文.例", 80, "/路径"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(UrlHost(c.address, false), c.host);
    EXPECT_EQ(UrlHost(c.address, true), c.hostWithPort);
    EXPECT_EQ(UrlPort(c.address), c.port);
    EXPECT_EQ(UrlPath(c.address), c.path);
  }
}

// Bytes a request line cannot carry (controls, space, DEL and every byte of
// a non-ASCII character) are escaped, wherever they stand; the rest is kept.
TEST(UrlParts, EncodeAddressBytesEscapesOnlyWhatALineCannotCarry) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"http://h/a?b=c&d=%20", "http://h/a?b=c&d=%20"},
      {" lead", "%20lead"},
      {"trail\x7f", "trail%7F"},
      {"/p/\xe4\xb8\xad.jpg", "/p/%E4%B8%AD.jpg"},
      {"a\tb\x01" "c~", "a%09b%01c~"},
  };
  for (const auto& [address, want] : cases) EXPECT_EQ(EncodeAddressBytes(address), want) << address;
}

}  // namespace
}  // namespace varnel::net
