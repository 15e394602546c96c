#pragma once
// The organizer's "Open file..." frame: "Here" or "On remote computer", "Open with:",
// "Use command:", "Open now" and "Advanced mode", shown from and forwarded to the organizer's
// open-frame model. While a fetched file's command waits for its copy, a timer asks the model
// to look for it.
#include "gui/Connections.h"
#include "organizer/OpenFrame.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qor::gui {

class OpenFileFrame : public QGroupBox {
  Q_OBJECT
 public:
  // How often the copies a command waits for are looked for.
  static constexpr int kArrivalCheckMs = 1000;

  explicit OpenFileFrame(organizer::OpenFrame& model, QWidget* parent = nullptr);

  QRadioButton* HereOption() const { return here_; }
  QRadioButton* RemoteOption() const { return remote_; }
  QComboBox* App() const { return app_; }
  QComboBox* Command() const { return command_; }
  QPushButton* OpenButton() const { return open_; }
  QCheckBox* AdvancedBox() const { return advanced_; }
  // Why "Open now" sent nothing or gave up, or that a copy is fetched first; hidden when empty.
  QLabel* Notice() const { return notice_; }

 private:
  void Refresh();
  void OpenNow();
  void CheckArrivals();

  organizer::OpenFrame& model_;
  Connections connections_;
  QRadioButton* here_;
  QRadioButton* remote_;
  QComboBox* app_;
  QComboBox* command_;
  QPushButton* open_;
  QCheckBox* advanced_;
  QLabel* notice_;
  QTimer* arrivals_;
  bool refreshing_ = false;
};

}  // namespace qor::gui
