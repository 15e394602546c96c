#pragma once
// What the browser windows and the organizer share: a column of labelled boxes on the left,
// and on the right the "Files:" list with its strip of two button-like labels ("Change view"
// and the window's own action) above it. The windows add their boxes and wire them to their
// models; the frame only lays them out and carries the list's keys.
#include <QKeySequence>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QComboBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace qor::gui {

class ButtonLabel;
class RowListView;

class BrowserFrame : public QWidget {
  Q_OBJECT
 public:
  // Takes rows over unless they have a parent already.
  BrowserFrame(QAbstractItemModel* rows, const QString& actionCaption, QWidget* parent = nullptr);

  RowListView* List() const { return list_; }
  ButtonLabel* ChangeViewButton() const { return changeView_; }
  ButtonLabel* ActionButton() const { return action_; }

 protected:
  // Adds a box to the left column with its label above it; returns the label.
  QLabel* AddBox(const QString& label, QWidget* box, int stretch = 0);
  // Adds a widget to the left column right below the one before.
  void AddLeft(QWidget* w, int stretch = 0, int indentUnits = 0);
  void AddLeftGap(int units);
  // Adds a labelled widget to the right column, below the list.
  QLabel* AddBelowList(const QString& label, QWidget* w, int stretch);
  // Adds a widget without a label right below the list (a line the window has to say).
  void AddBelowList(QWidget* w);
  // A key of the list (and of the other widgets given), so that typing in a box keeps it.
  void AddListKey(const QKeySequence& key, std::function<void()> f, const QList<QWidget*>& also = {});
  // A command of the widget's menu (the right mouse button) that its key also gives, while the
  // widget has the focus; AddListCommand puts it on the list's views.
  static void AddCommand(QWidget* w, const QString& text, const QKeySequence& key, std::function<void()> f);
  void AddListCommand(const QString& text, const QKeySequence& key, std::function<void()> f);
  // The file work both browsers offer: on the list new folder (F7), rename (F2), cut and paste;
  // on the directory list new folder, rename and paste. A rename or cut of rows first hands the
  // list's selection to the model (syncSelection).
  struct FileCommands {
    std::function<void()> syncSelection, newFolder, renameFile, cut, paste, renameDirectory;
  };
  void AddFileCommands(QWidget* directories, const FileCommands& c);
  // Tab order, as the window reads: the left column's controls as given, then the buttons above
  // the list, the list, and what stands below it.
  void SetTabChain(const QList<QWidget*>& left, const QList<QWidget*>& afterList = {});
  // Labels and buttons that belong to the main area (not the first box's label).
  const QList<QWidget*>& Decorations() const { return decorations_; }
  int LeftWidth() const { return leftWidth_; }

 private:
  QGridLayout* grid_;
  QVBoxLayout* left_;
  QVBoxLayout* right_;
  RowListView* list_;
  ButtonLabel* changeView_;
  ButtonLabel* action_;
  QList<QWidget*> decorations_;
  // The left column's widgets, each with its indent in pixels, all as wide as the column.
  std::vector<std::pair<QWidget*, int>> leftWidgets_;
  void FitLeft(QWidget* w, int indent);
  int leftWidth_;
  bool firstBox_ = true;
};

// The widest texts a browser's columns hold: a size of a few gigabytes, the longest type
// word, a full date and time; names take the room that is left.
inline const QStringList kBrowserColumnSamples{"", "10000000000", "QOR databank", "12-31-2026 23:59:59"};

// Gives a drop-down box these entries, touching it only when they differ, so that typing and
// the selection survive a refresh; an editable box keeps its text.
void SyncItems(QComboBox* box, const std::vector<std::string>& entries);

}  // namespace qor::gui
