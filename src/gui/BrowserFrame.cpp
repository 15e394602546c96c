/*
 * Lays out the shared browser frame as a grid: the top row holds the first box's label and the
 * "Files:" strip, the second row the left column and the right column with the list. Left-column
 * widgets share one width that grows to fit the widest, and commands and keys go onto each of the
 * list's views.
 */
#include "gui/BrowserFrame.h"

#include <QAction>

#include "gui/AccessibleName.h"
#include "gui/ButtonLabel.h"
#include "gui/LayoutUnits.h"
#include "gui/RowListView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace qor::gui {

void SyncItems(QComboBox* box, const std::vector<std::string>& entries) {
  // Compares the count first, then each item's text in order, so a change of order alone also
  // counts as a difference.
  bool same = box->count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < box->count(); ++i)
    same = box->itemText(i) == QString::fromStdString(entries[static_cast<std::size_t>(i)]);
  if (same) return;
  // The text is read before clear(), which would otherwise discard what the user typed.
  const QString text = box->currentText();
  box->clear();
  for (const auto& e : entries) box->addItem(QString::fromStdString(e));
  if (box->isEditable()) box->setEditText(text);
}

BrowserFrame::BrowserFrame(QAbstractItemModel* rows, const QString& actionCaption, QWidget* parent)
    : QWidget(parent), leftWidth_(ToPixels(this, 2535)) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(ToPixels(this, 60), ToPixels(this, 60), ToPixels(this, 100), ToPixels(this, 100));
  grid_->setHorizontalSpacing(ToPixels(this, 105));
  grid_->setVerticalSpacing(2);
  left_ = new QVBoxLayout;
  left_->setSpacing(2);
  right_ = new QVBoxLayout;
  right_->setSpacing(2);

  // A model with no parent becomes the frame's child and is deleted with it.
  if (!rows->parent()) rows->setParent(this);
  list_ = new RowListView(rows, this);
  changeView_ = new ButtonLabel("Change view", this);
  action_ = new ButtonLabel(actionCaption, this);
  changeView_->setMinimumWidth(ToPixels(this, 1695));
  action_->setMinimumWidth(ToPixels(this, 1215));
  auto* files = new QLabel("Files:", this);
  NameAfter(files, list_);
  list_->NameViews();
  auto* strip = new QHBoxLayout;
  strip->setSpacing(0);
  strip->addWidget(files);
  strip->addStretch(1);
  strip->addWidget(changeView_);
  strip->addWidget(action_);
  right_->addWidget(list_, 2);
  // AddBox never appends the first box's label, so this list holds the strip's widgets and the
  // later labels only.
  decorations_ = {files, changeView_, action_};

  grid_->addLayout(strip, 0, 1);
  grid_->addLayout(left_, 1, 0);
  grid_->addLayout(right_, 1, 1);
  grid_->setRowStretch(1, 1);
  grid_->setColumnStretch(1, 1);
  // Starts at the design width; FitLeft raises this minimum when a widget needs more.
  grid_->setColumnMinimumWidth(0, leftWidth_);
}

QLabel* BrowserFrame::AddBox(const QString& label, QWidget* box, int stretch) {
  auto* l = new QLabel(label, this);
  NameAfter(l, box);
  FitLeft(box, 0);
  // Only the first call puts its label in the grid's top row; later labels get a 120-unit gap and
  // go into the left column.
  if (firstBox_) {
    // The first label stands level with "Files:", so the first box is level with the list.
    firstBox_ = false;
    grid_->addWidget(l, 0, 0);
  } else {
    AddLeftGap(120);
    left_->addWidget(l);
    decorations_.push_back(l);
  }
  left_->addWidget(box, stretch);
  return l;
}

void BrowserFrame::AddLeft(QWidget* w, int stretch, int indentUnits) {
  if (indentUnits <= 0) {
    FitLeft(w, 0);
    left_->addWidget(w, stretch);
    return;
  }
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  // The indent is spacing before the widget, and FitLeft subtracts it, so the widget's right edge
  // still lines up with the column's.
  row->addSpacing(ToPixels(this, indentUnits));
  row->addWidget(w, 1);
  FitLeft(w, ToPixels(this, indentUnits));
  left_->addLayout(row, stretch);
}

void BrowserFrame::FitLeft(QWidget* w, int indent) {
  leftWidgets_.push_back({w, indent});
  // The column is as wide as the window's design says, or as its widest caption needs (a
  // group's title, an option's text): a caption is never cut off, whatever the font.
  const int need = w->minimumSizeHint().width() + indent;
  if (need > leftWidth_) {
    leftWidth_ = need;
    grid_->setColumnMinimumWidth(0, leftWidth_);
  }
  // Every widget seen so far is resized on each call, so one wider widget widens all the earlier
  // ones too: with a 200 px column and a 230 px caption, all become 230 px wide, indented ones 230
  // minus their indent.
  for (const auto& [widget, in] : leftWidgets_) widget->setFixedWidth(leftWidth_ - in);
}

void BrowserFrame::AddLeftGap(int units) { left_->addSpacing(ToPixels(this, units)); }

QLabel* BrowserFrame::AddBelowList(const QString& label, QWidget* w, int stretch) {
  auto* l = new QLabel(label, this);
  NameAfter(l, w);
  right_->addSpacing(ToPixels(this, 100));
  right_->addWidget(l);
  right_->addWidget(w, stretch);
  return l;
}

void BrowserFrame::AddBelowList(QWidget* w) { right_->addWidget(w); }

void BrowserFrame::AddListKey(const QKeySequence& key, std::function<void()> f, const QList<QWidget*>& also) {
  const auto bind = [key, f](QWidget* w) {
    auto* s = new QShortcut(key, w, f);
    // WidgetShortcut limits the key to the widget that has the focus, so one key can be bound on
    // several widgets.
    s->setContext(Qt::WidgetShortcut);
  };
  list_->ForEachView(bind);
  for (QWidget* w : also) bind(w);
}

void BrowserFrame::AddCommand(QWidget* w, const QString& text, const QKeySequence& key, std::function<void()> f) {
  auto* a = new QAction(text, w);
  a->setShortcut(key);
  a->setShortcutContext(Qt::WidgetShortcut);
  QObject::connect(a, &QAction::triggered, w, [f = std::move(f)] { f(); });
  w->addAction(a);
  // This makes the widget's actions its right-click menu.
  w->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void BrowserFrame::AddListCommand(const QString& text, const QKeySequence& key, std::function<void()> f) {
  // Kept by the list for the icon view it makes later: everything is held by value.
  list_->ForEachView([text, key, f = std::move(f)](QWidget* w) { AddCommand(w, text, key, f); });
}

void BrowserFrame::AddFileCommands(QWidget* directories, const FileCommands& c) {
  AddListCommand("New folder", QKeySequence(Qt::Key_F7), c.newFolder);
  // c is copied into each lambda, so its functions outlive this call.
  AddListCommand("Rename", QKeySequence(Qt::Key_F2), [c] {
    c.syncSelection();
    c.renameFile();
  });
  AddListCommand("Cut", QKeySequence::Cut, [c] {
    c.syncSelection();
    c.cut();
  });
  AddListCommand("Paste", QKeySequence::Paste, c.paste);
  AddCommand(directories, "New folder", QKeySequence(Qt::Key_F7), c.newFolder);
  AddCommand(directories, "Rename", QKeySequence(Qt::Key_F2), c.renameDirectory);
  AddCommand(directories, "Paste", QKeySequence::Paste, c.paste);
}

void BrowserFrame::SetTabChain(const QList<QWidget*>& left, const QList<QWidget*>& afterList) {
  QList<QWidget*> chain = left;
  chain << changeView_ << action_ << list_->Table() << afterList;
  // Links each widget to the next one, so the tab order follows the list; the list's table view
  // stands for the list.
  for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace qor::gui
