/*
 * Tests where the run directory is: an override first, then the program's own folder when it looks
 * portable, else "varnel" under the data home, made when missing. It also tests which cookie file
 * the environment picks, and how service settings load from options/ with defaults and range
 * checks. Environment variables are set and unset around single calls, so each test sees only the
 * values it set itself.
 */
#include "core/settings/RunDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "TestFolder.h"
#include "core/settings/ServiceSettings.h"
#include "core/text/AtomicFile.h"

using namespace varnel;

// The run directory with XDG_DATA_HOME pointed into `folder`.
std::string ResolveWithDataHome(const TestFolder& folder, const std::string& exeDir, const std::string& override) {
  // The "data" folder need not exist beforehand, because resolving makes "data/varnel" when it
  // falls back to it.
  const std::string dataHome = folder / "data";
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  const std::string resolved = settings::ResolveRunDirectory(exeDir, override);
  ::unsetenv("XDG_DATA_HOME");
  return resolved;
}

TEST(RunDirectory, OverrideWinsAndLosesItsTrailingSlash) {
  TestFolder folder;
  std::filesystem::create_directories(folder / "portable/options");
  // The override wins even over a folder holding options/, which would otherwise make it portable,
  // and its trailing slash is dropped.
  EXPECT_EQ(ResolveWithDataHome(folder, folder / "portable", "/some/where/"), "/some/where");

  ::setenv("VARNEL_HOME", "/from/env", 1);
  EXPECT_EQ(settings::RunDirectoryOverrideFromEnvironment(), "/from/env");
  ::unsetenv("VARNEL_HOME");
  // An unset variable gives an empty override, the same "" the helper passes to mean "none".
  EXPECT_EQ(settings::RunDirectoryOverrideFromEnvironment(), "");
  EXPECT_FALSE(settings::ExecutableDirectory().empty());
}

// The cookie store's file: the variable that names it, else the user's data folder.
TEST(CookieFile, EnvironmentChoosesTheFile) {
  ::setenv("VARNEL_COOKIE_FILE", "/tmp/chosen-cookies.txt", 1);
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(settings::CookieFileFromEnvironment(), "/tmp/chosen-cookies.txt");
  ::unsetenv("VARNEL_COOKIE_FILE");
  EXPECT_EQ(settings::CookieFileFromEnvironment(), "/tmp/xdg-data/varnel/cookies.txt");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: the home folder's
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_DATA_HOME is ignored, so the path comes from HOME plus ".local/share".
  EXPECT_EQ(settings::CookieFileFromEnvironment(), "/home/someone/.local/share/varnel/cookies.txt");
  ::unsetenv("XDG_DATA_HOME");
}

TEST(RunDirectory, ProgramFolderOnlyWhenPortable) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // made below the test folder
    std::vector<std::string> files;
    std::string exeDir;  // relative to the test folder
    bool ownFolder;      // else the data home
  };
  // Only an options folder or a CMakeCache.txt in the folder or its parent marks a folder as
  // portable. Being writable is not enough, and a plain file named options does not count.
  const std::vector<Case> cases = {
      {"a folder that already holds options/", {"tool/options"}, {}, "tool", true},
      {"a build tree's bin folder", {"build/bin"}, {"build/CMakeCache.txt"}, "build/bin", true},
      {"a build tree itself", {"build"}, {"build/CMakeCache.txt"}, "build", true},
      // An installed program: writable for root, but never written beside.
      {"a plain writable folder", {"usr/local/bin"}, {"usr/local/bin/other-program"}, "usr/local/bin", false},
      {"options as a file, not a folder", {"tool"}, {"tool/options"}, "tool", false},
      {"a missing folder", {}, {}, "no-such-folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    for (const std::string& dir : c.folders) std::filesystem::create_directories(folder / dir);
    for (const std::string& file : c.files) ASSERT_TRUE(text::WriteFileAtomically(folder / file, ""));
    // The program folder is passed with a trailing slash but expected without one, so resolving
    // drops it.
    const std::string resolved = ResolveWithDataHome(folder, folder / c.exeDir + "/", "");
    EXPECT_EQ(resolved, c.ownFolder ? folder / c.exeDir : folder / "data/varnel");
    if (!c.ownFolder) {
      EXPECT_TRUE(std::filesystem::is_directory(resolved));  // created when missing
    }
  }
}

TEST(ServiceSettingsFile, MissingFileGivesDefaultsAndValuesOverrideThem) {
  TestFolder run;
  const settings::ServiceSettings defaults;
  // With no file at all, each field keeps its built-in default, such as a shift of 3 and a time
  // limit of 90.
  const auto missing = settings::LoadServiceSettings(run.Path());
  EXPECT_EQ(missing.credentialShift, 3);
  EXPECT_EQ(missing.openApiGatewayHost, "gw.open.1688.com");
  EXPECT_EQ(missing.requestTimeLimit, 90);

  // options/ must exist first, because WriteFileAtomically makes no missing folders.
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
  // A value of -2 is not taken, and the default of 90 stays.
  EXPECT_EQ(loaded.requestTimeLimit, 90);                       // not a positive number
  EXPECT_EQ(loaded.marketDetailHost, defaults.marketDetailHost);
}

// Shifts from 1 to 8 pass silently, and an empty value counts as unset. Text, decimals, zero,
// negatives and ten-digit numbers fall back to 3 with a warning. 9 and 99 are kept, yet they are
// still warned about.
TEST(ServiceSettingsFile, CredentialShiftOutsideOneToEightIsNamedInAWarning) {
  struct Case {
    const char* given;
    int used;
    bool warned;
  } cases[] = {
      {"3", 3, false},         {"8", 8, false}, {"", 3, false},  // empty: as if not set
      {"0", 3, true},          {"-1", 3, true}, {"abc", 3, true}, {"1.5", 3, true},
      {"1234567890", 3, true}, {"9", 9, true},  {"99", 99, true},
  };
  TestFolder run;
  std::filesystem::create_directories(run / "options");
  for (const Case& c : cases) {
    ASSERT_TRUE(text::WriteFileAtomically(settings::ServiceSettingsPath(run.Path()),
                                          std::string("[service]\nCredentialShift=") + c.given + "\n"));
    std::vector<std::string> warnings;
    EXPECT_EQ(settings::LoadServiceSettings(run.Path(), &warnings).credentialShift, c.used) << c.given;
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.given;
    if (c.warned) {
      // Both the value given and the value used are named.
      EXPECT_NE(warnings[0].find(std::string("CredentialShift=") + c.given + " "), std::string::npos) << warnings[0];
      // A used value other than 3 must stand between spaces. The default 3 need only follow a
      // space, so the check allows it to end the warning.
      EXPECT_NE(warnings[0].find(" " + std::to_string(c.used) + (c.used == 3 ? "" : " ")), std::string::npos)
          << warnings[0];
    }
  }
}

TEST(ServiceSettingsFile, MaxListingPages) {
  TestFolder run;
  // 500 is the default, and both "0" and "x" fall back to it.
  EXPECT_EQ(settings::LoadServiceSettings(run.Path()).maxListingPages, 500);
  std::filesystem::create_directories(run / "options");
  for (const auto& [given, used] : {std::pair{"20", 20}, std::pair{"0", 500}, std::pair{"x", 500}}) {
    ASSERT_TRUE(text::WriteFileAtomically(settings::ServiceSettingsPath(run.Path()),
                                          std::string("[service]\nMaxListingPages=") + given + "\n"));
    EXPECT_EQ(settings::LoadServiceSettings(run.Path()).maxListingPages, used) << given;
  }
}

TEST(ServiceSettingsFile, BodyCapsAndPictureConnections) {
  TestFolder run;
  const auto defaults = settings::LoadServiceSettings(run.Path());
  // 32 << 20 is 33554432 bytes, that is 32 MiB.
  EXPECT_EQ(defaults.maxOfferBytes, 32 << 20);
  EXPECT_EQ(defaults.maxPictureBytes, 32 << 20);
  EXPECT_EQ(defaults.pictureConnections, 8);
  std::filesystem::create_directories(run / "options");
  struct Case {
    const char* lines;
    int offer, picture, connections;
  } cases[] = {
      {"MaxOfferBytes=1048576\nMaxPictureBytes=2000\nPictureConnections=3\n", 1048576, 2000, 3},
      {"MaxOfferBytes=0\nMaxPictureBytes=-5\nPictureConnections=x\n", 32 << 20, 32 << 20, 8},
      {"MaxOfferBytes=32MB\nMaxPictureBytes=\nPictureConnections=1.5\n", 32 << 20, 32 << 20, 8},
      {"MaxOfferBytes=1234567890\n", 32 << 20, 32 << 20, 8},  // more than nine digits
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(
        text::WriteFileAtomically(settings::ServiceSettingsPath(run.Path()), std::string("[service]\n") + c.lines));
    const auto loaded = settings::LoadServiceSettings(run.Path());
    EXPECT_EQ(loaded.maxOfferBytes, c.offer) << c.lines;
    EXPECT_EQ(loaded.maxPictureBytes, c.picture) << c.lines;
    EXPECT_EQ(loaded.pictureConnections, c.connections) << c.lines;
  }
}
