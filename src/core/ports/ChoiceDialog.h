#pragma once
// A modal question answered with one of a few buttons, as the core asks one.

#include <cstddef>
#include <string>
#include <vector>

namespace varnel::ports {

// What the question shows. All text is UTF-8.
struct ChoiceRequest {
  std::string text;
  std::string title;                 // "提示", "信息：" or "温馨提示："
  std::vector<std::string> choices;  // the button captions, in the order shown
  // The answer when the user closes the box or presses Escape: the choice
  // that changes nothing.
  std::size_t cancelChoice = 0;
  // The button that Enter presses.
  std::size_t defaultChoice = 0;
};

// Shows the question and returns the index of the chosen button.
class ChoiceDialog {
 public:
  virtual ~ChoiceDialog() = default;
  virtual std::size_t Choose(const ChoiceRequest& request) = 0;
};

}  // namespace varnel::ports
