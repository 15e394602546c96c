#pragma once
// The models' yes/no questions and messages as modal message boxes, and the system beep.
#include "windows/Question.h"

class QWidget;

namespace qor::gui {

class MessageBoxQuestion : public windows::Question {
 public:
  explicit MessageBoxQuestion(QWidget* parent) : parent_(parent) {}
  bool AskYesNo(const std::string& text, const std::string& title) override;
  void Tell(const std::string& text, const std::string& title) override;
  // With an exclamation icon.
  void Warn(const std::string& text, const std::string& title) override;
  // Replace, keep both or skip, with "Apply to all" when more files follow.
  windows::OverwriteAnswer AskOverwrite(const std::string& destination, const std::string& keepBothName,
                                        bool moreToCome) override;
  // A line of text in an input box, the initial text selected.
  std::optional<std::string> AskText(const std::string& text, const std::string& title,
                                     const std::string& initial) override;
  void Beep() override;

 private:
  QWidget* parent_;
};

}  // namespace qor::gui
