#include "gui/TaskBar.h"

#include <QMouseEvent>
#include <QStatusBar>

namespace qor::gui {

TaskPanel::TaskPanel(const QString& key, const QString& text, QWidget* parent) : QLabel(text, parent), key_(key) {
  setFrameShape(QFrame::Panel);
  setLineWidth(1);
  setMargin(2);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
  setToolTip(key);
  SetRaised(false);
}

void TaskPanel::SetRaised(bool raised) { setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken); }

void TaskPanel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked(key_);
}

TaskBar::TaskBar(QStatusBar* bar) : QObject(bar), bar_(bar) {}

void TaskBar::Add(const shell::Panel& p) {
  auto* panel = new TaskPanel(QString::fromStdString(p.key), QString::fromStdString(p.text), bar_);
  panel->SetRaised(p.raised);
  connect(panel, &TaskPanel::clicked, this, &TaskBar::panelClicked);
  bar_->addWidget(panel);
  panels_.push_back(panel);
}

void TaskBar::Update(const shell::Panel& p) {
  if (TaskPanel* panel = Find(QString::fromStdString(p.key))) panel->SetRaised(p.raised);
}

TaskPanel* TaskBar::Find(const QString& key) const {
  for (auto* p : panels_)
    if (p->Key() == key) return p;
  return nullptr;
}

}  // namespace qor::gui
