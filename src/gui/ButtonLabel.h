#pragma once
// A button that looks like the labels the windows have always used as buttons: a single
// border, a centred caption and a transparent background that turns opaque in the window
// colour while it is held. To the keyboard and to assistive technology it is a push button:
// Tab reaches it, Space presses it, and it is announced as a button with its caption.
#include <QAbstractButton>

namespace qor::gui {

class ButtonLabel : public QAbstractButton {
  Q_OBJECT
 public:
  // The border: a single line (the windows' buttons), or a bevel raised or sunk (task panels).
  enum class Look { Box, Raised, Sunken };

  explicit ButtonLabel(const QString& caption, QWidget* parent = nullptr);
  bool Held() const { return isDown(); }
  void SetLook(Look look);
  Look CurrentLook() const { return look_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  Look look_ = Look::Box;
};

}  // namespace qor::gui
