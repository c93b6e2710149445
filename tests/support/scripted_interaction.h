#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/interaction.h"

namespace testing_support {

// An Interaction for tests: records every message, answers questions with a fixed answer, and
// shows dialogs through a function the test supplies.
class ScriptedInteraction : public platform::Interaction {
 public:
  std::vector<std::string> messages;
  platform::MessageAnswer answer = platform::MessageAnswer::Ok;
  std::function<bool(platform::ModalDialog&)> onModal = [](platform::ModalDialog&) { return true; };
  std::function<bool(double)> onProgress = [](double) { return true; };
  std::vector<std::string> files;  // answers to file dialogs, in order

  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageStyle, platform::MessageButtons,
                                      std::string_view) override {
    messages.emplace_back(text);
    return answer;
  }
  bool ShowModal(platform::ModalDialog& dialog) override { return onModal(dialog); }
  std::optional<std::string> ChooseFile(const platform::FileChoice&) override {
    if (files.empty()) return std::nullopt;
    std::string f = files.front();
    files.erase(files.begin());
    return f;
  }
  bool Progress(double fraction, std::string_view status) override {
    lastStatus = status;
    return onProgress(fraction);
  }
  std::string lastStatus;  // the last progress status

  std::string LastMessage() const { return messages.empty() ? std::string() : messages.back(); }
};

}  // namespace testing_support
