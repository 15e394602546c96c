#pragma once
// The models' yes/no questions as modal message boxes.
#include "windows/Question.h"

class QWidget;

namespace qor::gui {

class MessageBoxQuestion : public windows::Question {
 public:
  explicit MessageBoxQuestion(QWidget* parent) : parent_(parent) {}
  bool AskYesNo(const std::string& text, const std::string& title) override;

 private:
  QWidget* parent_;
};

}  // namespace qor::gui
