/*
 * Picks the folder the programs keep their files in, from an override, the executable's own folder
 * or the XDG data home. ResolveRunDirectory checks the executable's folder with IsPortableFolder
 * and a write test before it falls back. The cookie file is located separately from the
 * environment, and ExecutableDirectory supplies the exeDir argument.
 */
#include "core/settings/RunDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace varnel::settings {
namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsWritableFolder(const std::string& path) {
  std::error_code ec;
  // Search permission (X_OK) is needed as well as write permission to create files inside the
  // folder.
  return !path.empty() && std::filesystem::is_directory(path, ec) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

bool IsPortableFolder(const std::string& dir) {
  if (dir.empty()) return false;
  const std::filesystem::path folder(WithoutTrailingSlash(dir));
  std::error_code ec;
  if (std::filesystem::is_directory(folder / "options", ec)) return true;
  // The parent check covers an executable built into a subfolder of the build tree.
  return Exists(folder / "CMakeCache.txt") || Exists(folder.parent_path() / "CMakeCache.txt");
}

std::string ResolveRunDirectory(const std::string& exeDir, const std::string& override) {
  if (!override.empty()) return WithoutTrailingSlash(override);
  if (IsPortableFolder(exeDir) && IsWritableFolder(exeDir)) return WithoutTrailingSlash(exeDir);
  std::string dataHome;
  // A relative XDG_DATA_HOME is ignored, and HOME is used instead.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    dataHome = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dataHome = std::string(home) + "/.local/share";
  } else {
    // /tmp is the last resort when neither variable gives a folder.
    dataHome = "/tmp";
  }
  const std::string dir = WithoutTrailingSlash(dataHome) + "/varnel";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows at the first write
  return dir;
}

std::string RunDirectoryOverrideFromEnvironment() {
  const char* value = std::getenv("VARNEL_HOME");
  return value ? std::string(value) : std::string();
}

std::string CookieFileFromEnvironment() {
  // An empty VARNEL_COOKIE_FILE counts as unset.
  if (const char* chosen = std::getenv("VARNEL_COOKIE_FILE"); chosen && *chosen) return chosen;
  std::string dataHome;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    dataHome = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dataHome = std::string(home) + "/.local/share";
  } else {
    // Here the last resort is the current folder, unlike the run directory's /tmp.
    dataHome = ".";
  }
  return dataHome + "/varnel/cookies.txt";
}

std::string ExecutableDirectory() {
  std::error_code ec;
  // The executable is found by reading /proc/self/exe as a link; any error gives an empty result.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace varnel::settings
