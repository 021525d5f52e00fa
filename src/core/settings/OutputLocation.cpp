/*
 * Derives and claims package paths. DeriveOutputNames splits a path into its folder and the base
 * name of the picture folder. The default-path functions build <run dir>/zizA<seconds>.csv and
 * step on to numbered variants when a name is taken. ClaimOutputName reserves a name by making its
 * picture folder, and ChooseOutputFile passes a dialog's choice through the same derivation.
 */
#include "core/settings/OutputLocation.h"

#include "core/text/TextRoutines.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace varnel::settings {

OutputLocation DeriveOutputNames(std::string_view path) {
  OutputLocation location;
  const auto slash = path.find_last_of('/');
  std::string_view name = path;
  if (slash != std::string_view::npos) {
    location.directory = std::string(path.substr(0, slash + 1));
    name = path.substr(slash + 1);
  }
  // The first "." ends the base name. Example: "/r/a.b.csv" gives directory "/r/" and base name
  // "a", while "a" alone leaves both parts empty.
  if (const auto dot = name.find('.'); dot != std::string_view::npos) {
    location.baseName = std::string(name.substr(0, dot));
  }
  return location;
}

std::string DefaultOutputPath(const std::string& runDir, const std::string& unixSeconds) {
  std::string path = runDir;
  if (path.empty() || path.back() != '/') path += '/';
  return path + "zizA" + unixSeconds + ".csv";
}

std::string DefaultOutputPath(const std::string& runDir) {
  return DefaultOutputPath(runDir, text::UnixTimeText(false));
}

std::string FreshDefaultOutputPath(const std::string& runDir, const std::string& unixSeconds) {
  const std::string first = DefaultOutputPath(runDir, unixSeconds);
  const std::string stem = first.substr(0, first.size() - 4);  // without ".csv"
  auto taken = [](const std::string& stemPath) {
    std::error_code ec;
    // A name is taken when either the package or its picture folder (the stem itself) exists. A
    // check that fails with an error counts as absent.
    return std::filesystem::exists(stemPath + ".csv", ec) || std::filesystem::exists(stemPath, ec);
  };
  if (!taken(stem)) return first;
  // Example: when zizA123.csv is taken, zizA123_2.csv is tried next, then _3, with no upper bound
  // on the count.
  for (int n = 2;; ++n) {
    const std::string candidate = stem + "_" + std::to_string(n);
    if (!taken(candidate)) return candidate + ".csv";
  }
}

std::string FreshDefaultOutputPath(const std::string& runDir) {
  return FreshDefaultOutputPath(runDir, text::UnixTimeText(false));
}

bool ClaimOutputName(const std::string& packagePath) {
  const OutputLocation location = DeriveOutputNames(packagePath);
  if (location.baseName.empty()) return false;
  std::error_code ec;
  // symlink_status counts even a dangling link as existing. Setting errno lets the caller tell a
  // taken name apart from any other failure.
  if (std::filesystem::exists(std::filesystem::symlink_status(packagePath, ec))) {
    errno = EEXIST;
    return false;
  }
  // mkdir fails with EEXIST when the folder was made first by someone else, and that makes the
  // claim exclusive.
  return ::mkdir((location.directory + location.baseName).c_str(), 0755) == 0;
}

std::string ClaimFreshDefaultOutputPath(const std::string& runDir, bool* claimed) {
  const std::string first = DefaultOutputPath(runDir, text::UnixTimeText(false));
  const std::string stem = first.substr(0, first.size() - 4);  // without ".csv"
  std::string path = first;
  if (claimed) *claimed = false;
  // The first pass tries the plain name, and n numbers the following tries from _2 on. When the
  // count runs out, the loop ends with claimed still false.
  for (int n = 2; n < 100000; ++n) {
    if (ClaimOutputName(path)) {
      if (claimed) *claimed = true;
      return path;
    }
    // A folder that cannot be made for another reason than its existence
    // (no permission) fails every name alike: the run reports it.
    if (errno != EEXIST) return path;
    path = stem + "_" + std::to_string(n) + ".csv";
  }
  return path;
}

bool ChooseOutputFile(ports::FileDialog& dialog, std::string& outputPathBox, OutputLocation& location,
                      ports::MessageSink& messages) {
  ports::FileDialogRequest request;
  request.mode = ports::FileDialogRequest::Mode::Save;
  request.filter = "逗号分隔符文件(*.csv)|*.csv";
  request.defaultExtension = ".csv";
  request.mustExist = false;
  const auto chosen = dialog.ChooseFile(request);
  if (!chosen) return false;

  outputPathBox = *chosen;
  // Only a path with no "." anywhere in it gets ".csv" added.
  if (outputPathBox.find('.') == std::string::npos) outputPathBox += ".csv";
  location = DeriveOutputNames(outputPathBox);
  if (location.baseName.empty()) {
    messages.ShowMessage("请检查文件名是否正确！", "提示");
    outputPathBox.clear();
  }
  // This is true even when the name was refused; only a cancel returns false.
  return true;
}

}  // namespace varnel::settings
