/*
 * Builds the "Open file..." group box and keeps it in step with an organizer::OpenFrame model.
 * Each user action on a control is passed to a model call. Refresh runs once at construction and
 * again on every model `changed` signal, and it rewrites every control from the model. While
 * Refresh runs, a scoped rollback holds refreshing_ true, so text that Refresh writes into the
 * command box is not sent back to the model. When "Open now" leaves the model waiting, a timer
 * calls CheckArrivals every kArrivalCheckMs until the model reports nothing left to wait for.
 */
#include "gui/OpenFileFrame.h"

#include "gui/AccessibleName.h"
#include "gui/BrowserFrame.h"
#include "gui/EditableBox.h"
#include "gui/LayoutUnits.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace qor::gui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

OpenFileFrame::OpenFileFrame(organizer::OpenFrame& model, QWidget* parent)
    : QGroupBox("Open file...", parent), model_(model) {
  here_ = new QRadioButton("Here", this);
  here_->setObjectName("FWHereOption");
  remote_ = new QRadioButton("On remote computer", this);
  remote_->setObjectName("FWRemoteOption");
  // The group makes the two radio buttons exclusive, so checking one unchecks the other.
  auto* options = new QButtonGroup(this);
  options->addButton(here_);
  options->addButton(remote_);
  app_ = new QComboBox(this);
  app_->setObjectName("FWApp");
  command_ = NewEditableBox(this);
  command_->setObjectName("FWCommand");
  command_->setToolTip(organizer::kCommandTip);
  open_ = new QPushButton("Open now", this);
  open_->setObjectName("FWOpen");
  advanced_ = new QCheckBox("Advanced mode", this);
  advanced_->setObjectName("FWAdvanced");
  // The timer is created stopped; only OpenNow starts it and only CheckArrivals stops it.
  arrivals_ = new QTimer(this);
  arrivals_->setInterval(kArrivalCheckMs);

  auto* box = new QVBoxLayout(this);
  box->setSpacing(2);
  box->addWidget(here_);
  box->addWidget(remote_);
  box->addSpacing(ToPixelsY(this, 120));
  auto* appLabel = new QLabel("Open with:", this);
  NameAfter(appLabel, app_);
  box->addWidget(appLabel);
  box->addWidget(app_);
  box->addSpacing(ToPixelsY(this, 120));
  auto* commandLabel = new QLabel("Use command:", this);
  NameAfter(commandLabel, command_);
  box->addWidget(commandLabel);
  box->addWidget(command_);
  box->addSpacing(ToPixelsY(this, 120));
  auto* openRow = new QHBoxLayout;
  openRow->addSpacing(ToPixels(this, 120));
  openRow->addWidget(open_, 1);
  openRow->addSpacing(ToPixels(this, 120));
  box->addLayout(openRow);
  auto* advancedRow = new QHBoxLayout;
  advancedRow->addSpacing(ToPixels(this, 240));
  advancedRow->addWidget(advanced_, 1);
  box->addLayout(advancedRow);
  notice_ = new QLabel(this);
  notice_->setWordWrap(true);
  // Plain text, so a notice from the model is never read as markup.
  notice_->setTextFormat(Qt::PlainText);
  notice_->setAccessibleName("Notice");
  notice_->hide();
  box->addWidget(notice_);
  box->addStretch(1);

  // Unlike toggled, clicked is not emitted by the setChecked calls in Refresh, so only a user's
  // choice reaches the model.
  connect(here_, &QRadioButton::clicked, this, [this] { model_.ChooseHere(); });
  connect(remote_, &QRadioButton::clicked, this, [this] { model_.ChooseRemote(); });
  connect(app_, &QComboBox::activated, this, [this](int i) { model_.ChooseApplication(app_->itemText(i).toStdString()); });
  // editTextChanged also fires for the setEditText in Refresh; refreshing_ keeps that text from
  // going back to the model.
  connect(command_, &QComboBox::editTextChanged, this, [this](const QString& t) {
    if (!refreshing_) model_.SetCommandText(t.toStdString());
  });
  connect(open_, &QPushButton::clicked, this, [this] { OpenNow(); });
  connect(advanced_, &QCheckBox::clicked, this, [this](bool on) { model_.SetAdvanced(on); });
  connect(arrivals_, &QTimer::timeout, this, [this] { CheckArrivals(); });
  connections_.Add(model_.changed, [this] { Refresh(); });
  Refresh();
}

void OpenFileFrame::Refresh() {
  QScopedValueRollback<bool> guard(refreshing_, true);
  setEnabled(model_.Enabled());
  here_->setChecked(model_.HereChosen());
  remote_->setChecked(!model_.HereChosen());
  remote_->setEnabled(model_.RemoteEnabled());
  advanced_->setChecked(model_.Advanced());
  SyncItems(app_, model_.Applications());
  // An empty application clears the choice. A name missing from the items also gives -1 from
  // findText, which clears it too.
  app_->setCurrentIndex(model_.Application().empty() ? -1 : app_->findText(Q(model_.Application()), Qt::MatchExactly));
  SyncItems(command_, model_.Commands());
  // The text is rewritten only when it differs, so a refresh caused by typing leaves the text
  // being edited alone.
  if (command_->currentText() != Q(model_.CommandText())) command_->setEditText(Q(model_.CommandText()));
  const QString notice = Q(model_.Notice());
  if (notice_->text() != notice) notice_->setText(notice);
  notice_->setVisible(!notice.isEmpty());
}

void OpenFileFrame::OpenNow() {
  // A second click while the timer is already running does not restart its interval.
  if (model_.OpenNow() == organizer::OpenOutcome::Waiting && !arrivals_->isActive()) arrivals_->start();
}

void OpenFileFrame::CheckArrivals() {
  // Polling goes on while the model still counts copies to wait for; only a count of 0 stops the
  // timer.
  if (model_.CheckArrivals() == 0) arrivals_->stop();
}

}  // namespace qor::gui
