// What a new user meets first, through the built programs: the usage of
// varnel-cli and of the desktop program (the latter without a display), the
// argument errors that name the argument, and a preset that cannot be loaded
// saying why under its fixed first line.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "market-sim/MarketSim.h"
#include "SimRunDir.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"

namespace {

namespace fs = std::filesystem;
using varnel::e2e::RunProgram;

// The exact first line of standard error that PresetFailuresSayWhy requires on every preset
// failure; CopyNamesThePresetProblemToo looks for it after "varnel-cli: " and followed by a
// newline.
constexpr char kPresetFailure[] = "预定信息 加载失败，请重新启动--";

// What one run gave back: exit status, captured standard output, and standard error read back from
// the file the shell redirected it into.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Every helper builds its paths from m_run, which SetUp copies from runDir only after
// SimRunDir::SetUp has run.
class FirstSteps : public varnel::support::SimRunDir {
 protected:
  // market-sim starts only in the tests that serve a preset (ServePreset).
  bool StartsSimAtSetUp() const override { return false; }
  void SetUp() override {
    SimRunDir::SetUp();
    m_run = runDir;
  }

  // `program` (varnel-cli or varnel) from the build, with no display at all
  // and the test's run directory in VARNEL_HOME; stderr kept apart.
  ProgramRun Start(const std::string& program, const std::vector<std::string>& args) {
    // Standard error goes to its own file so tests can check it apart from standard output, e.g.
    // require it empty after --help; each Start overwrites the same stderr.txt, so err holds only
    // that run's output.
    const std::string errFile = (m_run / "stderr.txt").string();
    // env -u removes the three display variables; /bin/sh then execs the program ($0 is the binary
    // path, "$@" the test's arguments) with fd 2 redirected to the file named by
    // VARNEL_TEST_STDERR, so that path reaches the script through the environment rather than
    // being spliced into it.
    std::vector<std::string> envArgs = {"-u",
                                        "DISPLAY",
                                        "-u",
                                        "WAYLAND_DISPLAY",
                                        "-u",
                                        "QT_QPA_PLATFORM",
                                        "/bin/sh",
                                        "-c",
                                        "exec \"$0\" \"$@\" 2>\"$VARNEL_TEST_STDERR\"",
                                        std::string(VARNEL_BIN_DIR) + "/" + program};
    // The test's arguments come after the program path and become "$@" inside the sh -c script.
    envArgs.insert(envArgs.end(), args.begin(), args.end());
    // VARNEL_HOME points the program at this test's run directory.
    const varnel::e2e::CliResult result =
        RunProgram("/usr/bin/env", envArgs, {{"VARNEL_TEST_STDERR", errFile}, {"VARNEL_HOME", m_run.string()}});
    // Binary mode keeps the bytes as written, so the exact comparisons on err see every byte.
    std::ifstream in(errFile, std::ios::binary);
    std::stringstream err;
    err << in.rdbuf();
    return {result.status, result.out, err.str()};
  }

  // options/service.ini exactly as `text` (its section line included).
  void WriteServiceFile(const std::string& text) {
    // ASSERT_TRUE inside this void helper returns only from the helper, so a failed write is
    // recorded but the calling test goes on.
    ASSERT_TRUE(varnel::text::WriteFileAtomically((m_run / "options" / "service.ini").string(), text));
  }

  // market-sim serving `presetText` as /logo.xml; its base address.
  std::string ServePreset(const std::string& presetText) {
    const std::string presetFile = (m_run / "logo.xml").string();
    // EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(varnel::text::WriteFileAtomically(presetFile, presetText));
    marketsim::SimOptions options;
    options.dataDir = VARNEL_SIM_DATA_DIR;
    options.presetFile = presetFile;
    // StartSim leaves the server in sim; the caller must Stop and reset it before serving the next
    // preset, as PresetFailuresSayWhy does after each case.
    StartSim(options);
    return sim->BaseUrl();
  }

  fs::path m_run;
};

// A port on 127.0.0.1 that nothing listens on (bound, then given up).
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed sin_port asks bind for any free port; getsockname reads back the one chosen, and
  // closing the socket gives it up so a connection to it is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  // ntohs turns the network-order port into a host number.
  return ntohs(address.sin_port);
}

TEST_F(FirstSteps, HelpOfBothProgramsWithoutADisplay) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> says;
  } cases[] = {
      {"varnel-cli",
       {"--help"},
       {"usage: varnel-cli", "preset", "collect item|list|shop", "copy [--list FILE]", "--run-dir DIR",
        "~/.local/share/varnel", "VARNEL_HOME"}},
      {"varnel-cli", {"-h"}, {"usage: varnel-cli", "commands:"}},
      {"varnel-cli", {"--run-dir", "/nonexistent/x", "--help"}, {"usage: varnel-cli"}},
      {"varnel-cli", {"copy", "--help"}, {"usage: varnel-cli [--run-dir DIR] copy"}},
      {"varnel-cli", {"collect", "-h"}, {"usage: varnel-cli [--run-dir DIR] collect"}},
      {"varnel-cli", {"preset", "--help"}, {"usage: varnel-cli [--run-dir DIR] preset"}},
      {"varnel", {"--help"}, {"usage: varnel", "--run-dir DIR", "--verbose", "-h, --help", "~/.local/share/varnel"}},
      {"varnel", {"-h"}, {"usage: varnel"}},
  };
  for (const Case& c : cases) {
    // The desktop program's cases are skipped when that binary was not built.
    if (c.program == "varnel" && !fs::exists(fs::path(VARNEL_BIN_DIR) / "varnel")) continue;
    const ProgramRun run = Start(c.program, c.args);
    // The trace names only the first argument, e.g. "varnel-cli --run-dir" for the third case;
    // every case has at least one argument, so front() is valid.
    SCOPED_TRACE(c.program + " " + c.args.front());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& text : c.says) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// Each usage error must exit 2, put the whole expected sentence on the first line of standard
// error after "program: ", show a usage text somewhere in standard error and write nothing to
// standard output.
TEST_F(FirstSteps, ArgumentErrorsNameTheArgument) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string says;  // the line after the program's name
  } cases[] = {
      {"varnel-cli", {}, "no command given"},
      {"varnel-cli", {"--run-dir"}, "--run-dir needs a value: the run directory"},
      {"varnel-cli", {"--run-dir="}, "--run-dir is empty: give the run directory"},
      {"varnel-cli", {"--frobnicate"}, "unknown option --frobnicate"},
      {"varnel-cli", {"-x", "preset"}, "unknown option -x"},
      {"varnel-cli", {"frobnicate"}, "unknown command frobnicate"},
      {"varnel-cli", {"preset", "now"}, "preset takes no arguments: now"},
      {"varnel-cli", {"copy", "--list"}, "--list needs a value: the list file"},
      {"varnel-cli", {"copy", "--out"}, "--out needs a value: the package path"},
      {"varnel-cli", {"copy", "--fast"}, "unknown option --fast"},
      {"varnel-cli", {"copy", "items.txt"}, "unexpected argument items.txt"},
      {"varnel-cli", {"collect"}, "collect needs what to collect (item, list or shop) and an ADDRESS"},
      {"varnel-cli", {"collect", "shop"}, "collect shop needs an ADDRESS"},
      {"varnel-cli", {"collect", "store", "http://x/"}, "unknown kind store: it is item, list or shop"},
      {"varnel-cli", {"collect", "shop", "http://x/", "more"}, "unexpected argument more"},
      {"varnel-cli", {"collect", "shop", "http://x/", "--list"}, "--list needs a value: the list file"},
      {"varnel-cli", {"collect", "shop", "--deep", "http://x/"}, "unknown option --deep"},
      {"varnel", {"--run-dir"}, "--run-dir needs a value: the run directory"},
      {"varnel", {"--frobnicate"}, "unknown option --frobnicate"},
      {"varnel", {"shop.txt"}, "unexpected argument shop.txt"},
  };
  for (const Case& c : cases) {
    if (c.program == "varnel" && !fs::exists(fs::path(VARNEL_BIN_DIR) / "varnel")) continue;
    // The trace is built from all arguments, which also works for the case with none.
    std::string line = c.program;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const ProgramRun run = Start(c.program, c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    // With no newline, find gives npos and substr keeps the whole of err.
    const std::string first = run.err.substr(0, run.err.find('\n'));
    // For example {"collect", "shop"} must give exactly "varnel-cli: collect shop needs an
    // ADDRESS".
    EXPECT_EQ(first, c.program + ": " + c.says);
    EXPECT_NE(run.err.find("usage: "), std::string::npos) << run.err;  // and how it is used
    EXPECT_EQ(run.out, "");
  }
}

// Each way the preset can fail says the fixed line first, then why.
TEST_F(FirstSteps, PresetFailuresSayWhy) {
  const std::string settingsFile = (m_run / "options" / "service.ini").string();
  // One refused port serves the "nobody answers" case, both in the address and in the expected
  // message.
  const int closed = ClosedPort();
  std::string credentials1001 = "<logo>";
  // 1001 credential elements, one past the limit of 1000 that the last case's message names.
  for (int i = 0; i < 1001; ++i) credentials1001 += "<k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/>";
  credentials1001 += "</logo>";
  struct Case {
    std::string name;
    std::string preset;   // served as /logo.xml
    std::string baseUrl;  // ServiceBaseUrl; "SIM": market-sim's address, "SIM/x": below it
    std::vector<std::string> says;
  } cases[] = {
      {"no ServiceBaseUrl", "", "", {"ServiceBaseUrl", settingsFile, "[service]"}},
      {"nobody answers",
       "",
       "http://127.0.0.1:" + std::to_string(closed),
       {"没有收到 http://127.0.0.1:" + std::to_string(closed) + "/logo.xml 的回答：", "Connection refused"}},
      {"not an http address", "", "ftp://127.0.0.1", {"ftp://127.0.0.1/logo.xml", "只接受 http 和 https"}},
      {"HTTP status", "<logo/>", "SIM/elsewhere", {"/elsewhere/logo.xml 回答 HTTP 404"}},
      {"empty answer", "", "SIM", {"/logo.xml：预定信息文档是空的"}},
      {"blank document", " \n", "SIM", {"/logo.xml：预定信息不是 XML 文档"}},
      {"not XML", "this is not XML", "SIM", {"/logo.xml：预定信息不是 XML 文档"}},
      {"no credentials",
       "<?xml version=\"1.0\"?><logo></logo>",
       "SIM",
       {"预定信息文档没有凭据：<logo> 之下没有子元素"}},
      {"too many credentials", credentials1001, "SIM", {"1001 个凭据，超过 1000 个的上限"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base = c.baseUrl;
    // rfind at position 0 tests for the "SIM" prefix: "SIM/elsewhere" becomes the server's BaseUrl
    // followed by "/elsewhere", so the preset is asked for below a path market-sim does not serve
    // and gets 404. An empty baseUrl writes "ServiceBaseUrl=" with no value.
    if (base.rfind("SIM", 0) == 0) base = ServePreset(c.preset) + base.substr(3);
    WriteServiceFile("[service]\nServiceBaseUrl=" + base + "\nCredentialShift=3\n");
    const ProgramRun run = Start("varnel-cli", {"preset"});
    // Stopping and resetting after each run gives the next case a fresh server, and keeps sim
    // empty for cases that never start one.
    if (sim) sim->Stop();
    sim.reset();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Without a newline there would be no reason line to check, so the case stops here.
    ASSERT_NE(run.err.find('\n'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), kPresetFailure) << run.err;
    // The reason is everything after the fixed first line; each expected fragment may appear
    // anywhere in it.
    const std::string why = run.err.substr(run.err.find('\n') + 1);
    for (const std::string& text : c.says) EXPECT_NE(why.find(text), std::string::npos) << text << "\n" << why;
  }
}

// copy stops at the same place with the same words, before anything is written.
TEST_F(FirstSteps, CopyNamesThePresetProblemToo) {
  // No ServiceBaseUrl, so loading the preset fails the same way as the first preset case.
  WriteServiceFile("[service]\nCredentialShift=3\n");
  ASSERT_TRUE(varnel::itemlist::WriteListFile((m_run / "items.txt").string(),
                                              {{"item 1", "1.00", "http://shop.invalid/1", "1"}}));
  const ProgramRun run = Start("varnel-cli", {"copy", "--out", (m_run / "p.csv").string()});
  EXPECT_EQ(run.status, 1);
  // For copy the fixed line carries the "varnel-cli: " prefix and may appear anywhere in standard
  // error.
  EXPECT_NE(run.err.find(std::string("varnel-cli: ") + kPresetFailure + "\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ServiceBaseUrl"), std::string::npos) << run.err;
  // The package must not exist, which shows copy stopped before writing anything.
  EXPECT_FALSE(fs::exists(m_run / "p.csv"));
}

}  // namespace
