#pragma once
// A label used as a button: a single border, a centred caption and a transparent background
// that turns opaque in the window colour while the mouse button is held on it.
#include <QLabel>

namespace qor::gui {

class ButtonLabel : public QLabel {
  Q_OBJECT
 public:
  ButtonLabel(const QString& caption, QWidget* parent = nullptr);
  bool Held() const { return held_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  QSize sizeHint() const override;

 private:
  void SetHeld(bool held);
  bool held_ = false;
};

}  // namespace qor::gui
