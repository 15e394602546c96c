#pragma once
// The main window's status bar as a task bar: one clickable panel per child window, inset
// while its window is shown and raised once it has been minimized or hidden.
#include "shell/WindowRegistry.h"

#include <QLabel>
#include <QObject>

#include <vector>

class QStatusBar;

namespace qor::gui {

class TaskPanel : public QLabel {
  Q_OBJECT
 public:
  TaskPanel(const QString& key, const QString& text, QWidget* parent);
  const QString& Key() const { return key_; }
  bool Raised() const { return frameShadow() == QFrame::Raised; }
  void SetRaised(bool raised);

 signals:
  void clicked(const QString& key);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QString key_;
};

class TaskBar : public QObject {
  Q_OBJECT
 public:
  explicit TaskBar(QStatusBar* bar);
  // A panel added at the end of the registry's panels.
  void Add(const shell::Panel& panel);
  // A panel's look changed.
  void Update(const shell::Panel& panel);
  int Count() const { return static_cast<int>(panels_.size()); }
  TaskPanel* Panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }
  TaskPanel* Find(const QString& key) const;

 signals:
  void panelClicked(const QString& key);

 private:
  QStatusBar* bar_;
  std::vector<TaskPanel*> panels_;
};

}  // namespace qor::gui
