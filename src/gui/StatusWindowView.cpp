#include "gui/StatusWindowView.h"

#include "gui/ButtonLabel.h"
#include "gui/LayoutUnits.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace qor::gui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

StatusWindowView::StatusWindowView(windows::StatusWindowModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setWindowTitle("Status");
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(ToPixels(this, 120), ToPixels(this, 120), ToPixels(this, 120), ToPixels(this, 120));
  box->setSpacing(ToPixels(this, 45));

  nodes_ = new QListWidget(this);
  nodes_->setMinimumSize(ToPixels(this, 3600), ToPixels(this, 1400));
  refresh_ = new ButtonLabel("Refresh", this);
  pending_ = new QComboBox(this);
  pending_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  pending_->setMinimumContentsLength(24);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  drop_ = new ButtonLabel("Drop file", this);

  auto* online = new QLabel("Computers online:", this);
  online->setBuddy(nodes_);
  auto* monitor = new QLabel("Monitor progress for file:", this);
  monitor->setBuddy(pending_);
  box->addWidget(online);
  box->addWidget(nodes_, 1);
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addStretch(1);
  refreshRow->addWidget(refresh_);
  box->addLayout(refreshRow);
  box->addWidget(monitor);
  box->addWidget(pending_);
  box->addWidget(progress_);
  auto* dropRow = new QHBoxLayout;
  dropRow->addStretch(1);
  dropRow->addWidget(drop_);
  box->addLayout(dropRow);
  refresh_->setMinimumWidth(ToPixels(this, 1215));
  drop_->setMinimumWidth(ToPixels(this, 1215));

  connect(refresh_, &ButtonLabel::clicked, this, [this] { model_.RefreshNodes(); });
  connect(drop_, &ButtonLabel::clicked, this, [this] { model_.DropPendingFile(); });
  connect(pending_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!refreshing_) model_.SelectPending(i < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(i)));
  });

  checker_ = new QTimer(this);
  checker_->setInterval(windows::StatusWindowModel::kCheckerIntervalMs);
  connect(checker_, &QTimer::timeout, this, [this] { model_.CheckPendingFiles(); });
  checker_->start();

  connections_.Add(model_.contentChanged, [this] { Refresh(); });
  Refresh();
}

StatusWindowView::~StatusWindowView() = default;

void StatusWindowView::Refresh() {
  QScopedValueRollback<bool> guard(refreshing_, true);
  const auto& nodes = model_.Nodes();
  bool same = nodes_->count() == static_cast<int>(nodes.size());
  for (int i = 0; same && i < nodes_->count(); ++i) same = nodes_->item(i)->text() == Q(nodes[static_cast<std::size_t>(i)]);
  if (!same) {
    nodes_->clear();
    for (const auto& n : nodes) nodes_->addItem(Q(n));
  }
  const auto& pending = model_.Pending();
  same = pending_->count() == static_cast<int>(pending.size());
  for (int i = 0; same && i < pending_->count(); ++i) same = pending_->itemText(i) == Q(pending[static_cast<std::size_t>(i)]);
  if (!same) {
    pending_->clear();
    for (const auto& p : pending) pending_->addItem(Q(p));
  }
  const auto sel = model_.SelectedPending();
  pending_->setCurrentIndex(sel && *sel < pending.size() ? static_cast<int>(*sel) : -1);
}

}  // namespace qor::gui
