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

void TaskBar::Sync(const std::vector<shell::Panel>& panels) {
  while (panels_.size() < panels.size()) {
    const auto& p = panels[panels_.size()];
    auto* panel = new TaskPanel(QString::fromStdString(p.key), QString::fromStdString(p.text), bar_);
    connect(panel, &TaskPanel::clicked, this, &TaskBar::panelClicked);
    bar_->addWidget(panel);
    panels_.push_back(panel);
  }
  for (std::size_t i = 0; i < panels.size(); ++i) panels_[i]->SetRaised(panels[i].raised);
}

TaskPanel* TaskBar::Find(const QString& key) const {
  for (auto* p : panels_)
    if (p->Key() == key) return p;
  return nullptr;
}

}  // namespace qor::gui
