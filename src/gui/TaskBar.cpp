/*
 * Shows child windows as panels in a QStatusBar. TaskBar::Add creates one TaskPanel per
 * shell::Panel, Update finds it again by key and passes the new state to Show, and a panel's click
 * comes out as activated with its key, forwarded as TaskBar::panelClicked. Show swaps the icon
 * only when the failed state flips.
 */
#include "gui/TaskBar.h"

#include <QApplication>
#include <QStatusBar>
#include <QStyle>

namespace qor::gui {

TaskPanel::TaskPanel(const QString& key, const QString& text, QWidget* parent) : ButtonLabel(text, parent), key_(key) {
  // Reached by Tab like any button, but not taken by a click: the click moves the focus to
  // the window it shows.
  setFocusPolicy(Qt::TabFocus);
  setToolTip(key);
  setIcon(windowIcon());
  SetRaised(false);
  connect(this, &QAbstractButton::clicked, this, [this] { emit activated(key_); });
}

void TaskPanel::SetRaised(bool raised) { SetLook(raised ? Look::Raised : Look::Sunken); }

void TaskPanel::Show(const shell::Panel& p) {
  SetRaised(p.raised);
  setText(QString::fromStdString(p.text));
  const bool warns = p.failed > 0;
  // Comparing with warns_ keeps an unchanged panel from having its icon set again on each update.
  if (warns != warns_) {
    warns_ = warns;
    setIcon(warns ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning) : windowIcon());
  }
  // A screen reader says what the picture shows.
  setAccessibleDescription(warns ? QString::fromStdString(p.text) : QString());
  updateGeometry();
}

TaskBar::TaskBar(QStatusBar* bar) : QObject(bar), bar_(bar) {}

void TaskBar::Add(const shell::Panel& p) {
  auto* panel = new TaskPanel(QString::fromStdString(p.key), QString::fromStdString(p.text), bar_);
  panel->Show(p);
  connect(panel, &TaskPanel::activated, this, &TaskBar::panelClicked);
  bar_->addWidget(panel);
  panels_.push_back(panel);
}

void TaskBar::Update(const shell::Panel& p) {
  // An update for a key with no panel is ignored.
  if (TaskPanel* panel = Find(QString::fromStdString(p.key))) panel->Show(p);
}

// Panels showing a warning keep it; the others take the window icon as it is now.
void TaskBar::ShowWindowIcons() {
  for (TaskPanel* p : panels_)
    if (!p->Warns()) p->setIcon(p->windowIcon());
}

TaskPanel* TaskBar::Find(const QString& key) const {
  for (auto* p : panels_)
    if (p->Key() == key) return p;
  return nullptr;
}

}  // namespace qor::gui
