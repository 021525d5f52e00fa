#pragma once
// The modal file dialog, as the core asks for one.

#include <optional>
#include <string>

namespace varnel::ports {

// What a file dialog is asked to show. All text is UTF-8.
struct FileDialogRequest {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  // Filter in the form "caption(*.ext)|*.ext", for example "宝贝列表文件(*.txt)|*.txt".
  std::string filter;
  // Extension added to a typed name that has none, with its dot (".txt").
  std::string defaultExtension;
  // True when the chosen file must exist already.
  bool mustExist = false;
};

// The chosen path, or nothing when the user cancels.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;
};

}  // namespace varnel::ports
