// Downloads of outside addresses: web addresses only, 2xx bodies only.
#include <fstream>

#include "NetTestSupport.h"
#include "net/HttpReadFile.h"

namespace varnel::net {
namespace {

using testing::SimTest;

class ReadFile : public SimTest {};

TEST_F(ReadFile, OtherSchemesReadNothing) {
  std::string local = ::testing::TempDir() + "varnel-readfile-secret.txt";
  std::ofstream(local) << "secret";
  for (std::string address : {"file://" + local, "FILE://" + local, local, "ftp://127.0.0.1/x",
                              std::string("gopher://127.0.0.1/")}) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(HttpReadFile(address).empty());
  }
  std::remove(local.c_str());
}

TEST_F(ReadFile, OnlySuccessfulAnswersGiveBytes) {
  EXPECT_FALSE(HttpReadFile(Url("/img/sample.jpg")).empty());
  EXPECT_TRUE(HttpReadFile(Url("/img/missing.jpg")).empty());
  EXPECT_TRUE(HttpReadFile(Url("/fault/status?code=404")).empty());
  EXPECT_TRUE(HttpReadFile(Url("/fault/loop")).empty());
  // Redirects are followed to the final answer.
  EXPECT_FALSE(HttpReadFile(Url("/seccheck")).empty());
}

}  // namespace
}  // namespace varnel::net
