#pragma once
// The status window: the computers online and the files on their way, each with its progress,
// speed, time left and how it ended, with its checker that settles arrived files every five
// seconds, also while the window is minimized, and its follow timer that shows what the
// transfer jobs are doing.
#include "gui/Connections.h"
#include "gui/FileRowsModel.h"
#include "windows/StatusWindowModel.h"

#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <set>

class QListWidget;
class QTableView;
class QTimer;

namespace qor::gui {

class ButtonLabel;

// The pending rows as a table, with what the delegates draw in roles of their own.
class PendingRowsModel : public FileRowsModel {
  Q_OBJECT
 public:
  static constexpr int kPercentRole = Qt::UserRole + 2;  // int 0..100, or nothing: no bar
  explicit PendingRowsModel(windows::StatusWindowModel& model, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  windows::StatusWindowModel& model_;
};

// A progress bar in the cell, with its percent as text, where the row has one.
class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A push button in the cell, captioned with the cell's text, where there is one.
class ButtonDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  std::function<void(int row)> clicked;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  QPersistentModelIndex pressed_;
};

class StatusWindowView : public QWidget {
  Q_OBJECT
 public:
  explicit StatusWindowView(windows::StatusWindowModel& model, QWidget* parent = nullptr);
  ~StatusWindowView() override;

  windows::StatusWindowModel& Model() { return model_; }
  QListWidget* Nodes() const { return nodes_; }
  QTableView* Pending() const { return pending_; }
  QTimer* Checker() const { return checker_; }
  QTimer* Follower() const { return follower_; }
  ButtonLabel* RefreshButton() const { return refresh_; }
  ButtonLabel* DropButton() const { return drop_; }
  ButtonLabel* RetryAllButton() const { return retryAll_; }
  ButtonLabel* CancelButton() const { return cancel_; }
  ButtonDelegate* RetryButtons() const { return retry_; }
  void Refresh();

 private:
  void ShowSelection();
  void EnableActions();
  bool eventFilter(QObject* watched, QEvent* e) override;
  void ShareSpareWidth();
  void ShareSoon();

  windows::StatusWindowModel& model_;
  QListWidget* nodes_;
  PendingRowsModel* rows_;
  QTableView* pending_;
  ButtonDelegate* retry_;
  ButtonLabel* refresh_;
  ButtonLabel* retryAll_;
  ButtonLabel* cancel_;
  ButtonLabel* drop_;
  QTimer* checker_;
  QTimer* follower_;
  bool syncing_ = false;
  bool sharing_ = false;          // ShareSpareWidth is setting widths
  bool sharePending_ = false;     // ShareSoon has asked for it
  std::set<int> userSized_;       // columns the user resized
  int stateWidth_ = 0;            // room for the usual states
  Connections connections_;
};

}  // namespace qor::gui
