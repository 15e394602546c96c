#pragma once
// How the models speak to the user: yes/no questions, messages and the system beep. The GUI
// shows boxes and beeps; tests answer and record directly.
#include <optional>
#include <string>
#include <vector>

namespace qor::windows {

// What to do with a file dropped where one of its name already is.
enum class Overwrite { Replace, KeepBoth, Skip };
struct OverwriteAnswer {
  Overwrite choice = Overwrite::Skip;
  bool applyToAll = false;  // the same for the other files of this drop that meet one
};

class Question {
 public:
  virtual ~Question() = default;
  virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
  // A message box with an OK button.
  virtual void Tell(const std::string& text, const std::string& title) { (void)text, (void)title; }
  // The same with an exclamation icon: something the user asked for was not done.
  virtual void Warn(const std::string& text, const std::string& title) { Tell(text, title); }
  // A copy would replace the file `destination`; keepBothName is the free name a kept copy
  // would get, moreToCome whether "apply to all" means anything. Unanswered: skip.
  virtual OverwriteAnswer AskOverwrite(const std::string& destination, const std::string& keepBothName,
                                       bool moreToCome) {
    (void)destination, (void)keepBothName, (void)moreToCome;
    return {};
  }
  // A line of text to type (a new folder's name, a new name), initial filled in and selected;
  // nothing when the user cancels.
  virtual std::optional<std::string> AskText(const std::string& text, const std::string& title,
                                             const std::string& initial) {
    (void)text, (void)title, (void)initial;
    return std::nullopt;
  }
  // The system beep: the action was not possible.
  virtual void Beep() {}
};

inline constexpr const char* kDeleteQuestion = "Are you SURE you wish to DELETE the file(s)?";
inline constexpr const char* kDeleteTitle = "Delete?";
inline constexpr const char* kDeleteFailedTitle = "Delete";

// The delete question: the system's question, then how many files on which computer, and the
// first few of them by name.
inline std::string DeleteQuestionText(const std::vector<std::string>& names, const std::string& where) {
  constexpr std::size_t kNamed = 5;
  std::string text = std::string(kDeleteQuestion) + "\r\n\r\n" +
                     (names.size() == 1 ? std::string("1 file") : std::to_string(names.size()) + " files") + " on " +
                     where + ":";
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) text += "\r\n" + names[i];
  if (names.size() > kNamed) text += "\r\n... and " + std::to_string(names.size() - kNamed) + " more";
  return text;
}

}  // namespace qor::windows
