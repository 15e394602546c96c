#pragma once
// The main window's status bar as a task bar: one panel per child window, a button inset while
// its window is shown and raised once it has been minimized or hidden. A panel shows its
// window's icon (the program's), or a warning where its window has failures to show.
#include "shell/WindowRegistry.h"

#include "gui/ButtonLabel.h"

#include <QObject>

#include <vector>

class QStatusBar;

namespace qor::gui {

class TaskPanel : public ButtonLabel {
  Q_OBJECT
 public:
  TaskPanel(const QString& key, const QString& text, QWidget* parent);
  const QString& Key() const { return key_; }
  bool Raised() const { return CurrentLook() == Look::Raised; }
  void SetRaised(bool raised);
  // Shows the panel's text and whether its window has something that failed.
  void Show(const shell::Panel& panel);
  bool Warns() const { return warns_; }

 signals:
  void activated(const QString& key);

 private:
  QString key_;
  bool warns_ = false;
};

class TaskBar : public QObject {
  Q_OBJECT
 public:
  explicit TaskBar(QStatusBar* bar);
  // A panel added at the end of the registry's panels.
  void Add(const shell::Panel& panel);
  // A panel's look or text changed.
  void Update(const shell::Panel& panel);
  int Count() const { return static_cast<int>(panels_.size()); }
  TaskPanel* Panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }
  TaskPanel* Find(const QString& key) const;
  // The windows' icon changed (the program's is set once the main window is on screen).
  void ShowWindowIcons();

 signals:
  void panelClicked(const QString& key);

 private:
  QStatusBar* bar_;
  std::vector<TaskPanel*> panels_;
};

}  // namespace qor::gui
