#include "settings/RunDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestFolder.h"
#include "settings/ServiceSettings.h"
#include "text/AtomicFile.h"

using namespace varnel;

TEST(RunDirectory, OverrideThenWritableExecutableFolderThenDataHome) {
  TestFolder folder;
  EXPECT_EQ(settings::ResolveRunDirectory(folder.Path(), "/some/where/"), "/some/where");
  EXPECT_EQ(settings::ResolveRunDirectory(folder.Path() + "/", ""), folder.Path());

  const std::string dataHome = folder / "data";
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  const std::string resolved = settings::ResolveRunDirectory(folder / "no-such-folder", "");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(resolved, dataHome + "/varnel");
  EXPECT_TRUE(std::filesystem::is_directory(resolved));

  ::setenv("VARNEL_HOME", "/from/env", 1);
  EXPECT_EQ(settings::RunDirectoryOverrideFromEnvironment(), "/from/env");
  ::unsetenv("VARNEL_HOME");
  EXPECT_EQ(settings::RunDirectoryOverrideFromEnvironment(), "");
  EXPECT_FALSE(settings::ExecutableDirectory().empty());
}

TEST(ServiceSettingsFile, MissingFileGivesDefaultsAndValuesOverrideThem) {
  TestFolder run;
  const settings::ServiceSettings defaults;
  const auto missing = settings::LoadServiceSettings(run.Path());
  EXPECT_EQ(missing.credentialShift, 3);
  EXPECT_EQ(missing.openApiGatewayHost, "gw.open.1688.com");
  EXPECT_EQ(missing.requestTimeLimit, 90);

  std::filesystem::create_directories(run / "options");
  ASSERT_TRUE(text::WriteFileAtomically(settings::ServiceSettingsPath(run.Path()),
                                        "[service]\n"
                                        "ServiceBaseUrl=http://127.0.0.1:4000\n"
                                        "CredentialShift=5\n"
                                        "OpenApiGatewayHost=127.0.0.1:4000\n"
                                        "TmallDetailHost=\n"
                                        "HelpPageUrl=http://127.0.0.1:4000/帮助\n"
                                        "RequestTimeLimit=-2\n"));
  const auto loaded = settings::LoadServiceSettings(run.Path());
  EXPECT_EQ(loaded.serviceBaseUrl, "http://127.0.0.1:4000");
  EXPECT_EQ(loaded.credentialShift, 5);
  EXPECT_EQ(loaded.openApiGatewayHost, "127.0.0.1:4000");
  EXPECT_EQ(loaded.tmallDetailHost, defaults.tmallDetailHost);  // empty keeps the default
  EXPECT_EQ(loaded.helpPageUrl, "http://127.0.0.1:4000/帮助");  // UTF-8 on disk
  EXPECT_EQ(loaded.requestTimeLimit, 90);                       // not a positive number
  EXPECT_EQ(loaded.marketDetailHost, defaults.marketDetailHost);
}
