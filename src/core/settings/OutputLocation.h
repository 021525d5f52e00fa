#pragma once
// The output location: the full path of the package CSV file (the text of
// OutputPathBox) and the two values derived from it, the folder the copy
// engine writes into and the base name of the picture folder.

#include <string>
#include <string_view>

#include "core/ports/FileDialog.h"
#include "core/ports/MessageSink.h"

namespace varnel::settings {

struct OutputLocation {
  std::string directory;  // OutputDirectory: up to and including the last "/"
  std::string baseName;   // OutputBaseName: the file name up to its first ".", without it
};

// `DeriveOutputNames`: directory and base name of a path (empty parts when it
// has no separator or its file name no ".").
OutputLocation DeriveOutputNames(std::string_view path);

// The default package path of start-up: <run dir>/zizA<seconds>.csv, with the
// seconds of UnixTimeText.
std::string DefaultOutputPath(const std::string& runDir, const std::string& unixSeconds);
// The same with the current time.
std::string DefaultOutputPath(const std::string& runDir);

// A default package path that no earlier run has used: DefaultOutputPath,
// unless a package or a picture folder of that name exists already, then its
// base name followed by "_2", "_3" and so on.
std::string FreshDefaultOutputPath(const std::string& runDir, const std::string& unixSeconds);
std::string FreshDefaultOutputPath(const std::string& runDir);

// Claims the package name `packagePath` for one run: true when neither the
// package nor its picture folder existed and the picture folder is now made
// by this call. Making a folder succeeds for one caller only, so two runs
// that pick the same name in the same second never share it.
bool ClaimOutputName(const std::string& packagePath);

// The default package path a run writes when it is given none, claimed for
// it: FreshDefaultOutputPath's rule, moving on to the next name while the
// claim fails. Every program that starts a run under a default name goes
// through it. `claimed` (when given) tells whether the name was claimed: not
// when no picture folder could be made there (no permission).
std::string ClaimFreshDefaultOutputPath(const std::string& runDir, bool* claimed = nullptr);

// `ChooseOutputFile` ("更改"): asks for a .csv file, puts it into
// `outputPathBox` (adding ".csv" to a path without any ".") and derives
// `location`. A name without a base name is refused with "请检查文件名是否正确！"
// and `outputPathBox` is emptied. Returns false when the user cancelled.
bool ChooseOutputFile(ports::FileDialog& dialog, std::string& outputPathBox, OutputLocation& location,
                      ports::MessageSink& messages);

}  // namespace varnel::settings
