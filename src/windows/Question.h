#pragma once
// Yes/no questions the models ask the user; the GUI shows a box, tests answer directly.
#include <string>

namespace qor::windows {

class Question {
 public:
  virtual ~Question() = default;
  virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
};

inline constexpr const char* kDeleteQuestion = "Are you SURE you wish to DELETE the file(s)?";
inline constexpr const char* kDeleteTitle = "Delete?";

}  // namespace qor::windows
