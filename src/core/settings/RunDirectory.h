#pragma once
// The run directory: where options/, the default package and temp.xlsx live.

#include <string>

namespace varnel::settings {

// The run directory for an executable in `exeDir`: `override` (from
// --run-dir DIR or VARNEL_HOME) when not empty, else `exeDir` when it is a
// writable portable folder, else $XDG_DATA_HOME/varnel (~/.local/share/varnel),
// which is created when missing. An installed program (/usr/local/bin) thus
// never writes beside itself, even when run as root. Never ends in "/"
// (except the root itself).
std::string ResolveRunDirectory(const std::string& exeDir, const std::string& override);

// True when `dir` is a folder the program may keep its files in: it already
// holds options/, or it is a build tree (CMakeCache.txt in it or in its parent).
bool IsPortableFolder(const std::string& dir);

// Where the run directory is and what it holds, for both programs' --help.
inline constexpr const char* kRunDirectoryHelp =
    "The run directory holds options/options.ini, options/service.ini, the default\n"
    "item list items.txt and the packages; it is the program's folder when that is\n"
    "a portable one (it holds options/, or it is a build tree), else\n"
    "$XDG_DATA_HOME/varnel (~/.local/share/varnel). --run-dir or VARNEL_HOME overrides it.\n";

// The override from the environment (VARNEL_HOME), empty when unset.
std::string RunDirectoryOverrideFromEnvironment();

// The file of the user's cookie store, which every run directory of the user
// shares so that one sign-in serves them all: VARNEL_COOKIE_FILE when set,
// else $XDG_DATA_HOME/varnel/cookies.txt (~/.local/share/varnel/cookies.txt).
// The programs make the store from it and hand it down.
std::string CookieFileFromEnvironment();

// The folder of the running executable (/proc/self/exe), empty when unknown.
std::string ExecutableDirectory();

}  // namespace varnel::settings
