#pragma once
// The core's ports as the tests answer them: each records what the core asked
// for and answers from a script.

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ports/ChoiceDialog.h"
#include "core/ports/Clipboard.h"
#include "core/ports/DesktopOpener.h"
#include "core/ports/EventPump.h"
#include "core/ports/FileDialog.h"
#include "core/ports/LogSink.h"
#include "core/ports/MessageSink.h"

namespace varnel::fakes {

struct RecordingLog : ports::LogSink {
  std::vector<std::string> lines;
  void AppendLog(const std::string& line) override { lines.push_back(line); }
  // The message of each line, without its timestamp (which ends at the first
  // of the two blanks every message begins with).
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      const std::size_t at = line.find("  ");
      out.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return out;
  }
};

// Message boxes shown, as (text, title).
struct RecordingMessages : ports::MessageSink {
  std::vector<std::pair<std::string, std::string>> shown;
  void ShowMessage(const std::string& text, const std::string& title) override { shown.emplace_back(text, title); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& [text, title] : shown) out.push_back(text);
    return out;
  }
};

// A file dialog that gives `answer` (nothing: the user cancelled) and keeps
// every request.
struct ScriptedDialog : ports::FileDialog {
  std::optional<std::string> answer;
  std::vector<ports::FileDialogRequest> asked;
  std::optional<std::string> ChooseFile(const ports::FileDialogRequest& request) override {
    asked.push_back(request);
    return answer;
  }
};

// A question answered from a script: each takes the next of `answers`, a
// button caption. With no answer left, or one the question does not offer
// (kept in `unoffered`), the box is closed: the cancel choice.
struct ScriptedChoices : ports::ChoiceDialog {
  std::deque<std::string> answers;
  std::vector<ports::ChoiceRequest> asked;
  std::vector<std::string> unoffered;
  std::size_t Choose(const ports::ChoiceRequest& request) override {
    asked.push_back(request);
    if (answers.empty()) return request.cancelChoice;
    const std::string answer = answers.front();
    answers.pop_front();
    for (std::size_t i = 0; i < request.choices.size(); ++i)
      if (request.choices[i] == answer) return i;
    unoffered.push_back(answer);
    return request.cancelChoice;
  }
};

// The clipboard, the "open" action and the event pump.
struct RecordingDesktop : ports::Clipboard, ports::DesktopOpener, ports::EventPump {
  std::vector<std::string> clipboard, opened;
  int pumped = 0;
  void SetText(const std::string& text) override { clipboard.push_back(text); }
  void Open(const std::string& address) override { opened.push_back(address); }
  void ProcessPendingEvents() override { ++pumped; }
};

}  // namespace varnel::fakes
