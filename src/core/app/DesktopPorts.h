#pragma once
// What the core asks of the desktop beyond the log and message boxes: file
// dialogs, the clipboard and the desktop's "open" action. The desktop program
// implements them with Qt; the CLI and the tests implement them directly.
// All text is UTF-8.

#include <optional>
#include <string>

namespace varnel::app {

// What a file dialog is asked to show.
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

// A modal file dialog: the chosen path, or nothing when the user cancels.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;
};

// The desktop clipboard (text only).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
};

// The desktop's "open" action (xdg-open): shows an address in the default web
// browser or a file in the program associated with its type.
class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  virtual void Open(const std::string& addressOrPath) = 0;
};

}  // namespace varnel::app
