// The child windows' views on the offscreen platform, over the models of a started desktop
// program: the organizer shows and edits what its model holds, and the browsers' lists sort by
// a header click without touching the model's order.
#include "databank/Databank.h"
#include "gui/ButtonLabel.h"
#include "gui/ChildFrame.h"
#include "gui/RemoteBrowserView.h"
#include "gui/LocalBrowserView.h"
#include "gui/OrganizerView.h"
#include "gui/RemoteBrowserView.h"
#include "gui/RowListView.h"
#include "gui/StatusWindowView.h"
#include "gui/ThemeIcons.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "status/Status.h"
#include "support/FakeJobSource.h"
#include "support/FakeMessenger.h"
#include "support/GuiFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QSignalSpy>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QShortcut>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace qor;
using shell::WindowKind;
using Strings = std::vector<std::string>;

namespace {

class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    desk = std::make_unique<test::Desktop>(p);
    desk->form->Load();
  }
  gui::OrganizerView& Organizer() {
    return *static_cast<gui::OrganizerView*>(desk->form->View(WindowKind::Organizer, 1));
  }
  gui::LocalBrowserView& Local() {
    return *static_cast<gui::LocalBrowserView*>(desk->form->View(WindowKind::LocalBrowser, 1));
  }
  // The texts of a column as the view shows them, top to bottom.
  static Strings Column(QAbstractItemView* v, int column) {
    Strings r;
    for (int i = 0; i < v->model()->rowCount(); ++i) r.push_back(v->model()->index(i, column).data().toString().toStdString());
    return r;
  }
  gui::RemoteBrowserView& Remote() {
    return *static_cast<gui::RemoteBrowserView*>(desk->form->View(WindowKind::RemoteBrowser, 1));
  }
  // Presses a key bound to this widget, as the user does with the focus on it.
  static void Press(QWidget* w, const QKeySequence& key) {
    for (QShortcut* s : w->findChildren<QShortcut*>())
      if (s->key() == key) return void(emit s->activated());
    ADD_FAILURE() << "no shortcut " << key.toString().toStdString();
  }
  std::string Collection1() const { return host::ProgramDir() + "\\Collection1"; }
  // Resizes the local browser's frame until its list is `width` pixels wide.
  bool ListWidth(int width) {
    QTableView* t = Local().List()->Table();
    gui::ChildFrame* frame = desk->form->Frame(WindowKind::LocalBrowser, 1);
    return test::WaitFor([&] {
      if (t->width() != width) frame->resize(frame->width() + width - t->width(), frame->height());
      return t->width() == width;
    });
  }
  test::TempPrefix p{"views"};
  std::unique_ptr<test::Desktop> desk;
};

}  // namespace

TEST_F(Views, TheOrganizerShowsItsDataBankAndEditsIt) {
  const std::string local = status::LocalId();
  p.Write("C:\\data\\here.txt", "12345");
  ASSERT_TRUE(databank::Set(Collection1(), "File1", "qor://" + local + "/C:\\data\\here.txt"));
  ASSERT_TRUE(databank::Set(Collection1(), "Colour", "blue"));
  ASSERT_TRUE(databank::Set(Collection1(), "File2", "qor://far/D:\\away\\plan.doc"));
  gui::OrganizerView& o = Organizer();
  o.Model().List();

  EXPECT_NE(o.Applications()->findText("KELO"), -1);
  EXPECT_EQ(o.Applications()->currentText(), "KELO");
  EXPECT_EQ(o.DataBankName()->currentText(), "Collection1");
  EXPECT_FALSE(o.OpenFrame()->isEnabled());
  QTableView* files = o.Files()->Table();
  EXPECT_EQ(Column(files, 0), (Strings{"here.txt", "plan.doc"}));
  EXPECT_EQ(Column(files, 1), (Strings{"5", "Unknown"}));
  EXPECT_EQ(Column(files, 3), (Strings{"qor://" + local + "/C:\\data", "qor://far/D:\\away"}));
  EXPECT_EQ(files->model()->headerData(3, Qt::Horizontal).toString(), "Location (URL)");
  const Strings props = Column(o.Properties(), 0);
  EXPECT_EQ(props, (Strings{"INTERNAL FLAG", "TDS", "Colour"}));
  EXPECT_EQ(Column(o.Properties(), 2)[2], "");

  // A click on a property loads it; typing a value stores it; Enter lists again.
  QTest::mouseClick(o.Properties()->viewport(), Qt::LeftButton, {},
                    o.Properties()->visualRect(o.Properties()->model()->index(2, 0)).center());
  EXPECT_EQ(o.Property()->currentText(), "Colour");
  EXPECT_EQ(o.Value()->text(), "blue");
  o.Value()->selectAll();
  QTest::keyClicks(o.Value(), "qor://far/x");
  EXPECT_EQ(databank::Query(Collection1(), "Colour"), "qor://far/x");
  QTest::keyClick(o.Value(), Qt::Key_Return);
  EXPECT_EQ(Column(o.Properties(), 2)[2], "Remote");
  EXPECT_EQ(o.Property()->currentText(), "Colour");

  // "Remove" takes the selected reference out after "Delete?" is answered yes.
  files->selectRow(0);
  QString title;
  test::AnswerNextBox(QMessageBox::Yes, &title);
  QTest::mouseClick(o.RemoveButton(), Qt::LeftButton);
  EXPECT_EQ(title, "Delete?");
  EXPECT_EQ(Column(files, 0), (Strings{"plan.doc"}));
  EXPECT_EQ(databank::Query(Collection1(), "File1"), "qor://far/D:\\away\\plan.doc");

  // A new name shows empty lists; "Remove DataBank" on the real one removes it from the list.
  o.DataBankName()->setEditText("Elsewhere");
  EXPECT_EQ(o.Model().DataBankName(), "Elsewhere");
  EXPECT_EQ(files->model()->rowCount(), 0);
  EXPECT_EQ(o.Properties()->model()->rowCount(), 0);
  o.DataBankName()->setEditText("Collection1");
  EXPECT_EQ(files->model()->rowCount(), 1);
  test::AnswerNextBox(QMessageBox::Yes);
  QTest::mouseClick(o.RemoveDataBankButton(), Qt::LeftButton);
  EXPECT_EQ(o.DataBankName()->findText("Collection1"), -1);
  EXPECT_EQ(files->model()->rowCount(), 0);
  EXPECT_TRUE(databank::Query(databank::Query(databank::kFileLoc, "KELO databanks"), "Collection1").empty());
}

TEST_F(Views, AHeaderClickSortsSizesAsNumbersAndDatesAsDatesAndKeepsTheModelsOrder) {
  namespace fs = std::filesystem;
  struct File {
    const char* name;
    int size;
    int daysAgo;
  };
  // Text order would put "10" before "9" and a December date before a January one.
  const File files[] = {{"a.txt", 100, 400}, {"b.txt", 9, 3}, {"c.txt", 10, 40}};
  const auto now = fs::file_time_type::clock::now();
  for (const File& f : files) {
    p.Write(std::string("C:\\sort\\") + f.name, std::string(static_cast<std::size_t>(f.size), 'x'));
    fs::last_write_time(p.Host(std::string("C:\\sort\\") + f.name), now - std::chrono::hours(24 * f.daysAgo));
  }
  gui::LocalBrowserView& l = Local();
  l.Model().ChangeDirectory("C:\\sort");
  QTableView* t = l.List()->Table();
  ASSERT_TRUE(test::WaitFor([&] { return t->model()->rowCount() == 3; }));
  EXPECT_FALSE(l.List()->Waiting());  // the user's own list is in the normal colour
  struct Case {
    int column;
    Qt::SortOrder order;
    Strings names;
  };
  const Case cases[] = {{1, Qt::AscendingOrder, {"b.txt", "c.txt", "a.txt"}},
                        {1, Qt::DescendingOrder, {"a.txt", "c.txt", "b.txt"}},
                        {3, Qt::AscendingOrder, {"a.txt", "c.txt", "b.txt"}},
                        {0, Qt::DescendingOrder, {"c.txt", "b.txt", "a.txt"}}};
  for (const Case& c : cases) {
    t->horizontalHeader()->setSortIndicator(c.column, c.order);
    EXPECT_EQ(Column(t, 0), c.names) << c.column;
  }
  // The model (and what a serving browser sends) keeps the listing's order; the selection
  // names the row the user clicked.
  Strings modelOrder;
  for (const auto& r : l.Model().Rows()) modelOrder.push_back(r.text);
  EXPECT_EQ(modelOrder, (Strings{"a.txt", "b.txt", "c.txt"}));
  t->selectRow(0);  // "c.txt" under the last sort
  EXPECT_EQ(l.Model().selection.Keys(), (Strings{"C:\\sort\\c.txtF"}));
}

// The icon view is made when the user first changes to it, with the rows, the selection, the
// list's keys and its colour that the report view has.
TEST_F(Views, ChangingToIconsShowsTheSameRowsSelectionKeysAndColour) {
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) p.Write(std::string("C:\\icons\\") + f, f);
  gui::LocalBrowserView& l = Local();
  l.Model().ChangeDirectory("C:\\icons");
  QTableView* t = l.List()->Table();
  ASSERT_TRUE(test::WaitFor([&] { return t->model()->rowCount() == 3; }));
  t->selectRow(1);
  l.ChangeView();
  QAbstractItemView* icons = l.List()->Current();
  ASSERT_EQ(icons, static_cast<QAbstractItemView*>(l.List()->Icons()));
  EXPECT_TRUE(icons->isVisible());
  EXPECT_EQ(Column(icons, 0), (Strings{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(icons->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(l.Model().selection.Keys(), (Strings{"C:\\icons\\b.txtF"}));
  const auto keys = [](QWidget* w) {
    QStringList k;
    for (const QShortcut* s : w->findChildren<QShortcut*>()) k << s->key().toString();
    k.sort();
    return k;
  };
  EXPECT_FALSE(keys(t).isEmpty());
  EXPECT_EQ(keys(icons), keys(t));
  // Tab goes from the table's place to the icon view, not to it last of all.
  QWidget* after = t->nextInFocusChain();
  while (t->isAncestorOf(after)) after = after->nextInFocusChain();
  EXPECT_EQ(after, icons);
  for (bool waiting : {true, false}) {
    l.List()->SetWaiting(waiting);
    EXPECT_EQ(icons->palette().color(QPalette::Base), t->palette().color(QPalette::Base)) << waiting;
  }
}

// F5 lists the directory again, its subdirectories included.
TEST_F(Views, F5ShowsASubfolderMadeSinceTheListing) {
  p.Write("C:\\f5\\a.txt", "a");
  gui::LocalBrowserView& l = Local();
  l.Model().ChangeDirectory("C:\\f5");
  QListWidget* dirs = l.Directories();
  const auto shown = [&] {
    Strings r;
    for (int i = 0; i < dirs->count(); ++i) r.push_back(dirs->item(i)->text().trimmed().toStdString());
    return r;
  };
  ASSERT_TRUE(test::WaitFor([&] { return shown() == Strings{"C:\\", "f5"}; })) << testing::PrintToString(shown());
  ASSERT_TRUE(host::MakeDirectories("C:\\f5\\new"));
  Press(l.List()->Table(), QKeySequence::Refresh);
  EXPECT_TRUE(test::WaitFor([&] { return shown() == Strings{"C:\\", "f5", "new"}; })) << testing::PrintToString(shown());
}

// The row a remote browser shows for a folder without files names no file: the view neither
// selects nor drags it. What the window has to say shows under the list.
TEST_F(Views, TheEmptyFolderRowIsNeitherSelectedNorDraggedAndTheNoticeShows) {
  gui::RemoteBrowserView& r = Remote();
  auto& m = r.Model();
  m.ChooseNode("B");
  m.SetPathText("C:\\Inbox");
  m.ClearRows();
  m.InsertRow(0, {"[empty]", "[no files]", {}, {}, {}, false});
  m.RowsAnswered();
  m.TellViews();
  QTableView* t = r.List()->Table();
  ASSERT_EQ(t->model()->rowCount(), 1);
  const Qt::ItemFlags flags = t->model()->index(0, 0).flags();
  EXPECT_FALSE(flags & Qt::ItemIsSelectable);
  EXPECT_FALSE(flags & Qt::ItemIsDragEnabled);
  Press(t, QKeySequence::SelectAll);
  t->selectRow(0);
  EXPECT_TRUE(t->selectionModel()->selectedRows().isEmpty());
  EXPECT_TRUE(m.selection.Empty());
  EXPECT_EQ(r.List()->dragData(), nullptr);

  EXPECT_TRUE(r.Notice()->isHidden());
  m.SetNodeChoices({"A"});
  EXPECT_FALSE(r.Notice()->isHidden());
  EXPECT_EQ(r.Notice()->text().toStdString(), "B is no longer online: choose a computer under \"Browse on:\".");
}

// The columns beside the names take the width their texts need, so the names get the rest; a
// long type widens its column, and a column the user resized keeps its width.
TEST_F(Views, ColumnsBesideTheNamesFollowTheirTextsUnlessTheUserResizedThem) {
  p.Write("C:\\short\\a.txt", "1");
  p.Write("C:\\long\\a.some-very-long-extension", "1");
  gui::LocalBrowserView& l = Local();
  QTableView* t = l.List()->Table();
  auto list = [&](const char* dir) {
    l.Model().ChangeDirectory(dir);
    const bool shown = test::WaitFor([&] { return t->model()->rowCount() == 1 && !l.Model().Listing(); });
    QCoreApplication::processEvents();  // the widths follow the rows shown
    return shown;
  };
  auto typeWidth = [&] { return t->fontMetrics().horizontalAdvance(t->model()->index(0, 2).data().toString()); };
  ASSERT_TRUE(list("C:\\short"));
  const int shortType = t->columnWidth(2);
  EXPECT_GE(shortType, typeWidth());
  EXPECT_LT(shortType, t->fontMetrics().horizontalAdvance("QOR databank"));  // not the widest type there is
  ASSERT_TRUE(list("C:\\long"));
  EXPECT_GT(t->columnWidth(2), shortType);
  EXPECT_GE(t->columnWidth(2), typeWidth());
  t->horizontalHeader()->resizeSection(2, 300);  // the user's width
  ASSERT_TRUE(list("C:\\short"));
  EXPECT_EQ(t->columnWidth(2), 300);
}

// Drags the border at the right of header section `section` by dx pixels, as the mouse does.
void DragHeaderBorder(QHeaderView* h, int section, int dx) {
  const QPoint from(h->sectionViewportPosition(section) + h->sectionSize(section) - 1, h->height() / 2);
  QTest::mousePress(h->viewport(), Qt::LeftButton, {}, from);
  for (int step : {dx / 2, dx}) {
    const QPointF to(from + QPoint(step, 0));
    QMouseEvent move(QEvent::MouseMove, to, h->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &move);
  }
  QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
}

// In a narrow list of big files the names keep the width they need (the other columns scroll
// into view); in a wide one they take the spare room. Every column's border can be dragged,
// and a width the user gave stays.
TEST_F(Views, NamesKeepTheWidthTheyNeedAndEveryColumnCanBeResizedByItsBorder) {
  const std::string name = "quarterly report final.txt";
  for (const std::string& f : {name, std::string("b.txt")}) {
    p.Write("C:\\wide\\" + f, "x");
    std::filesystem::resize_file(p.Host("C:\\wide\\" + f), 3'000'000);
  }
  gui::LocalBrowserView& l = Local();
  QTableView* t = l.List()->Table();
  QHeaderView* h = t->horizontalHeader();
  ASSERT_TRUE(ListWidth(300));
  l.Model().ChangeDirectory("C:\\wide");
  ASSERT_TRUE(test::WaitFor([&] { return t->model()->rowCount() == 2 && !l.Model().Listing(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(t->model()->index(0, 1).data().toString(), "3000000");
  // As much as the view itself finds its names need: none is cut short.
  const int need = static_cast<QAbstractItemView*>(t)->sizeHintForColumn(0);
  EXPECT_GE(need, t->fontMetrics().horizontalAdvance(QString::fromStdString(name)));
  EXPECT_GE(t->columnWidth(0), need);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(h->sectionResizeMode(c), QHeaderView::Interactive) << c;

  ASSERT_TRUE(ListWidth(900));
  int all = 0;
  for (int c = 0; c < 4; ++c) all += t->columnWidth(c);
  EXPECT_EQ(all, t->viewport()->width());  // the names took the spare room
  EXPECT_GT(t->columnWidth(0), need);

  ASSERT_TRUE(ListWidth(300));
  for (int c : {0, 2}) {
    const int before = t->columnWidth(c);
    DragHeaderBorder(h, c, 40);
    EXPECT_EQ(t->columnWidth(c), before + 40) << c;
  }
  const int mine = t->columnWidth(0);
  l.Model().Relist();
  ASSERT_TRUE(test::WaitFor([&] { return t->model()->rowCount() == 2 && !l.Model().Listing(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(t->columnWidth(0), mine);
}

namespace {

// What assistive technology calls a widget: its accessible name, and the labels it is
// labelled by (the way AT-SPI names combo boxes), colons dropped.
QStringList SpokenNames(QWidget* w) {
  QStringList names;
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  if (!a) return names;
  const auto clean = [](QString n) {
    n = n.trimmed();
    while (n.endsWith(':')) n.chop(1);
    return n;
  };
  names << clean(a->text(QAccessible::Name));
  for (const auto& [other, relation] : a->relations(QAccessible::Label))
    if (other) names << clean(other->text(QAccessible::Name));
  return names;
}

// The controls Tab visits in a window, in order: focusable by Tab, shown, not inside another
// such control (an editable box's line edit); disabled ones included, in their place.
std::vector<QWidget*> TabChain(QWidget* view) {
  std::vector<QWidget*> chain;
  const auto visits = [view](QWidget* w) {
    return view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view);
  };
  QWidget* w = view;
  do {
    w = w->nextInFocusChain();
    if (!visits(w)) continue;
    bool inner = false;
    for (QWidget* up = w->parentWidget(); up && up != view; up = up->parentWidget()) inner = inner || visits(up);
    if (!inner) chain.push_back(w);
  } while (w != view);
  return chain;
}

}  // namespace

// Every control that acts is a push button to the keyboard and to assistive technology, every
// box, list and table is named after its label, and Tab visits them as the window reads.
TEST_F(Views, ControlsAreButtonsBoxesAreNamedAfterTheirLabelsAndTabReadsInOrder) {
  struct Case {
    WindowKind kind;
    QStringList chain;  // what each control Tab reaches is called, in order
  };
  const Case cases[] = {
      {WindowKind::LocalBrowser, {"For user", "Drive", "Directory", "Change view", "Delete", "Files"}},
      {WindowKind::RemoteBrowser, {"Browse on", "Drive", "Directory", "Directories", "Change view", "Delete", "Files"}},
      {WindowKind::Organizer,
       {"Application", "DataBank name", "Remove DataBank", "Here", "On remote computer", "Open with", "Use command",
        "Open now", "Advanced mode", "Property", "Value", "Change view", "Remove", "Files", "Additional information"}},
      {WindowKind::StatusWindow,
       {"Computers online", "Refresh", "Monitor progress for file", "Retry all failed", "Cancel", "Drop file"}},
  };
  for (const Case& c : cases) {
    QWidget* view = desk->form->View(c.kind, 1);
    ASSERT_TRUE(view);
    std::vector<QWidget*> chain = TabChain(view);
    // Tab goes round: the chain read from the window's first control.
    const auto first = std::find_if(chain.begin(), chain.end(), [&](QWidget* w) { return SpokenNames(w).contains(c.chain[0]); });
    std::rotate(chain.begin(), first, chain.end());
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(c.chain.size())) << view->windowTitle().toStdString();
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const QString want = c.chain[static_cast<qsizetype>(i)];
      EXPECT_TRUE(SpokenNames(chain[i]).contains(want))
          << view->windowTitle().toStdString() << " #" << i << ": " << want.toStdString() << " is called "
          << SpokenNames(chain[i]).join(" / ").toStdString();
    }
    for (auto* b : view->findChildren<gui::ButtonLabel*>()) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->role(), QAccessible::Button) << b->text().toStdString();
      EXPECT_EQ(a->text(QAccessible::Name), b->text());
      EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << b->text().toStdString();
    }
  }

  // Space presses a button as a click does: "Change view" changes the view.
  gui::LocalBrowserView& l = Local();
  QSignalSpy pressed(l.ChangeViewButton(), &QAbstractButton::clicked);
  QTest::keyClick(l.ChangeViewButton(), Qt::Key_Space);
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_EQ(l.Model().View(), windows::ListViewMode::Icon);
  // The icon view that takes the table's place carries the list's name.
  EXPECT_TRUE(SpokenNames(l.List()->Icons()).contains("Files"));
}

// The status window over a model fed by hand: a copying file shows a progress bar, a failed
// one its reason and a Retry button that sends the request again.
TEST(StatusWindowView, ShowsAProgressBarForACopyAndRetryForAFailure) {
  test::App();
  test::TempPrefix p("status-view");
  test::FakeMessenger m;
  test::FakeJobSource jobs;
  shell::WindowRegistry reg{m};
  reg.SetJobSource(&jobs);
  windows::StatusWindowModel& model = *reg.NewStatus();
  for (const char* id : {"j1", "j2"}) {
    const std::string to = std::string("C:\\in\\") + id + ".bin";
    const browse::TransferAsk ask{browse::TransferAsk::Kind::Upload, "B", "C:\\src\\x.bin", 1, to, {id, "KeepBoth"}};
    model.AddPending(browse::PendingFile{"qor://B/" + to, id, ask});
  }
  gui::StatusWindowView view(model);
  view.resize(view.sizeHint());
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  using State = transfer::JobRecord::State;
  auto copying = test::CopyRecord("j1", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\j1.bin", State::Copying);
  copying.bytesDone = 40, copying.bytesTotal = 100;
  auto failed = test::CopyRecord("j2", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\j2.bin", State::Failed);
  failed.reason = "target folder missing: C:\\in";
  jobs.Publish({copying, failed});
  // The follow timer takes the reading.
  ASSERT_TRUE(view.Follower()->isActive());
  QTableView* table = view.Pending();
  const auto cell = [&](int row, int column) { return table->model()->index(row, column); };
  ASSERT_TRUE(test::WaitFor([&] { return cell(1, windows::StatusWindowModel::kAction).data().toString() == "Retry"; }));

  EXPECT_TRUE(dynamic_cast<gui::ProgressDelegate*>(table->itemDelegateForColumn(windows::StatusWindowModel::kProgress)));
  EXPECT_EQ(cell(0, windows::StatusWindowModel::kProgress).data(gui::PendingRowsModel::kPercentRole).toInt(), 40);
  EXPECT_FALSE(cell(1, windows::StatusWindowModel::kProgress).data(gui::PendingRowsModel::kPercentRole).isValid());
  EXPECT_EQ(cell(1, windows::StatusWindowModel::kState).data().toString(), "Failed: target folder missing: C:\\in");
  // Paths and the reason are shown whole, and the columns can be resized.
  for (int c : {windows::StatusWindowModel::kFile, windows::StatusWindowModel::kState}) {
    const auto needs = [&] { return static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c); };
    EXPECT_TRUE(test::WaitFor([&] { return table->columnWidth(c) >= needs(); })) << table->columnWidth(c) << " < " << needs();
  }
  for (int c = 0; c < windows::StatusWindowModel::kColumnCount; ++c)
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive) << c;
  EXPECT_EQ(cell(0, windows::StatusWindowModel::kAction).data().toString(), "");
  // The bar is drawn: its part of the cell is not all one colour.
  const QImage shot = table->viewport()->grab(table->visualRect(cell(0, windows::StatusWindowModel::kProgress))).toImage();
  std::set<QRgb> colours;
  for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, shot.height() / 2));
  EXPECT_GT(colours.size(), 2u);

  // Clicking the row's Retry sends the same request under a new job.
  EXPECT_FALSE(view.RetryAllButton()->isEnabled());  // nothing selected
  const QRect retry = table->visualRect(cell(1, windows::StatusWindowModel::kAction));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, retry.center());
  ASSERT_EQ(m.transfers, (Strings{"upload B C:\\src\\x.bin -> C:\\in\\j2.bin"}));
  EXPECT_NE(m.options[0].jobId, "j2");
  EXPECT_EQ(cell(1, windows::StatusWindowModel::kState).data().toString(), "Waiting for the transfer service");
  EXPECT_EQ(cell(1, windows::StatusWindowModel::kAction).data().toString(), "");

  // Selecting the copying row enables Cancel, which asks for its job to stop.
  table->selectRow(0);
  EXPECT_TRUE(view.CancelButton()->isEnabled());
  QTest::mouseClick(view.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(jobs.cancels, (Strings{"j1"}));
}

// The folder and file icons show the style's pictures until the icon theme is read, and the
// theme's pictures from then on, also where they were handed out before.
TEST(ThemeIcons, IconsMadeBeforeTheThemeIsReadShowItsPicturesAfter) {
  test::App();
  QTemporaryDir themes;
  ASSERT_TRUE(themes.isValid());
  const QString theme = themes.path() + "/kelotest";
  ASSERT_TRUE(QDir().mkpath(theme + "/16x16/places") && QDir().mkpath(theme + "/16x16/mimetypes"));
  {
    QFile index(theme + "/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=kelotest\nDirectories=16x16/places,16x16/mimetypes\n\n"
                "[16x16/places]\nSize=16\nType=Fixed\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
  }
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(theme + "/16x16/places/folder.png") && red.save(theme + "/16x16/mimetypes/text-x-generic.png"));
  QIcon::setThemeSearchPaths({themes.path()});
  QIcon::setThemeName("kelotest");

  const QIcon folder = gui::StandardIcon(QStyle::SP_DirIcon);
  const QIcon file = gui::StandardIcon(QStyle::SP_FileIcon);
  const auto centre = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); };
  ASSERT_FALSE(folder.isNull());
  EXPECT_NE(centre(folder), QColor(Qt::red));
  EXPECT_NE(centre(file), QColor(Qt::red));
  gui::LookUpThemeIcons();
  EXPECT_EQ(centre(folder), QColor(Qt::red));
  EXPECT_EQ(centre(file), QColor(Qt::red));
  EXPECT_EQ(centre(gui::StandardIcon(QStyle::SP_DirIcon)), QColor(Qt::red));
}

// "Remove DataBank" on a name typed that is not registered deletes nothing, not even the file of
// that name beside the program (here the DataBank list itself), and says so in a warning.
TEST_F(Views, RemoveDataBankOnANameNotRegisteredDeletesNothingAndSaysWhy) {
  gui::OrganizerView& o = Organizer();
  const std::string list = databank::Query(databank::kFileLoc, "KELO databanks");
  ASSERT_EQ(list, host::ProgramDir() + "\\DataBanks.loc");
  const std::string before = p.Read(list);
  ASSERT_NE(before.find("Collection1="), std::string::npos);
  o.DataBankName()->setEditText("DataBanks.loc");
  QString title, text;
  test::AnswerNextBox(QMessageBox::Ok, &title, &text);
  QTest::mouseClick(o.RemoveDataBankButton(), Qt::LeftButton);
  EXPECT_EQ(title, "Remove DataBank");
  EXPECT_EQ(text, "\"DataBanks.loc\" is not a registered DataBank of KELO: nothing was deleted.");
  EXPECT_EQ(p.Read(list), before);
  EXPECT_NE(o.DataBankName()->findText("Collection1"), -1);
}
