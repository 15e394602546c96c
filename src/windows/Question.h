#pragma once
// How the models speak to the user: yes/no questions, messages and the system beep. The GUI
// shows boxes and beeps; tests answer and record directly.
#include <string>

namespace qor::windows {

class Question {
 public:
  virtual ~Question() = default;
  virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
  // A message box with an OK button.
  virtual void Tell(const std::string& text, const std::string& title) { (void)text, (void)title; }
  // The system beep: the action was not possible.
  virtual void Beep() {}
};

inline constexpr const char* kDeleteQuestion = "Are you SURE you wish to DELETE the file(s)?";
inline constexpr const char* kDeleteTitle = "Delete?";
inline constexpr const char* kDeleteFailedTitle = "Delete";

}  // namespace qor::windows
