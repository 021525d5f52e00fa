/*
 * Tests how an output CSV path is split into a folder and a base name, how the default path at
 * start is built from a folder and a stamp, and how a fresh default skips names already taken. It
 * also tests how the save dialog's answer updates the path box and the location. The dialog and
 * message ports are recording fakes, so each test checks what was asked and what was shown, not
 * any real window.
 */
#include "RecordingPorts.h"
#include "core/settings/OutputLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "TestFolder.h"
#include "core/text/AtomicFile.h"

using namespace varnel;

namespace {
using fakes::RecordingMessages;
using fakes::ScriptedDialog;
}  // namespace

// The directory keeps its trailing slash, and the base name is the file name up to its first dot.
// A file name with no dot, an empty one, or one starting with a dot gives an empty base name. For
// example, "my.list.csv" gives "my", and in "/home/u/a.b/list" the dot belongs to the folder, so
// the base name is "".
TEST(OutputLocation, DeriveOutputNames) {
  struct Case {
    const char* path;
    const char* directory;
    const char* baseName;
  } cases[] = {
      {"/home/u/out/list.csv", "/home/u/out/", "list"},
      {"/home/u/out/my.list.csv", "/home/u/out/", "my"},
      {"/home/u/a.b/list", "/home/u/a.b/", ""},
      {"/list.csv", "/", "list"},
      {"list.csv", "", "list"},
      {"list", "", ""},
      {"/home/u/out/", "/home/u/out/", ""},
      {"/home/u/.hidden.csv", "/home/u/", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const auto location = settings::DeriveOutputNames(c.path);
    EXPECT_EQ(location.directory, c.directory) << c.path;
    EXPECT_EQ(location.baseName, c.baseName) << c.path;
  }
}

TEST(OutputLocation, DefaultPathAtStart) {
  // The stamp sits between "zizA" and ".csv", and a slash is added only when the folder lacks one.
  EXPECT_EQ(settings::DefaultOutputPath("/opt/tools", "1443075318"), "/opt/tools/zizA1443075318.csv");
  EXPECT_EQ(settings::DefaultOutputPath("/opt/tools/", "7"), "/opt/tools/zizA7.csv");
  const auto location = settings::DeriveOutputNames(settings::DefaultOutputPath("/opt/tools", "1443075318"));
  EXPECT_EQ(location.directory, "/opt/tools/");
  EXPECT_EQ(location.baseName, "zizA1443075318");
  // The one-argument form picks its own stamp, so only the prefix and the extension can be
  // checked.
  const std::string now = settings::DefaultOutputPath("/opt/tools");
  EXPECT_EQ(now.rfind("/opt/tools/zizA", 0), 0u);
  EXPECT_EQ(now.substr(now.size() - 4), ".csv");
}

TEST(OutputLocation, FreshDefaultPathSkipsEarlierPackagesAndPictureFolders) {
  TestFolder run;
  const std::string first = run / "zizA7.csv";
  EXPECT_EQ(settings::FreshDefaultOutputPath(run.Path(), "7"), first);
  // A package of that name, then a picture folder of the next (a stopped run's).
  ASSERT_TRUE(text::WriteFileAtomically(first, "package"));
  std::filesystem::create_directories(run / "zizA7_2");
  // The file "zizA7.csv" takes the first name, and the folder "zizA7_2" blocks the second even
  // without a "zizA7_2.csv". So the count goes on to "_3", and a folder named by a base name
  // counts as taken.
  const std::string fresh = settings::FreshDefaultOutputPath(run.Path(), "7");
  EXPECT_EQ(fresh, run / "zizA7_3.csv");
  EXPECT_EQ(settings::DeriveOutputNames(fresh).baseName, "zizA7_3");
}

// A name without an extension gets ".csv" in the box. A name whose base name comes out empty is
// refused with a message, and the box is emptied. ChooseOutputFile still returns true in that
// case, and the location takes the derived, empty base name.
TEST(OutputLocation, ChooseOutputFile) {
  struct Case {
    const char* chosen;
    const char* box;
    const char* directory;
    const char* baseName;
    bool refused;
  } cases[] = {
      {"/data/out/list", "/data/out/list.csv", "/data/out/", "list", false},
      {"/data/out/my.list.csv", "/data/out/my.list.csv", "/data/out/", "my", false},
      {"/data/a.b/list", "", "/data/a.b/", "", true},
  };
  for (const auto& c : cases) {
    ScriptedDialog dialog;
    dialog.answer = c.chosen;
    RecordingMessages messages;
    std::string box = "/old/path.csv";
    settings::OutputLocation location{"/old/", "path"};
    EXPECT_TRUE(settings::ChooseOutputFile(dialog, box, location, messages));
    EXPECT_EQ(dialog.asked.back().filter, "逗号分隔符文件(*.csv)|*.csv");
    EXPECT_EQ(dialog.asked.back().defaultExtension, ".csv");
    EXPECT_FALSE(dialog.asked.back().mustExist);
    EXPECT_EQ(box, c.box) << c.chosen;
    EXPECT_EQ(location.directory, c.directory) << c.chosen;
    EXPECT_EQ(location.baseName, c.baseName) << c.chosen;
    EXPECT_EQ(messages.Texts(),
              c.refused ? std::vector<std::string>{"请检查文件名是否正确！"} : std::vector<std::string>{});
  }
  // Cancel changes nothing.
  ScriptedDialog cancel;
  RecordingMessages messages;
  std::string box = "/old/path.csv";
  settings::OutputLocation location{"/old/", "path"};
  // With no answer scripted, the dialog counts as cancelled, so false is returned and neither the
  // box nor the location is touched.
  EXPECT_FALSE(settings::ChooseOutputFile(cancel, box, location, messages));
  EXPECT_EQ(box, "/old/path.csv");
  EXPECT_EQ(location.baseName, "path");
}
