// The child windows' views on the offscreen platform, over the models of a started desktop
// program: the organizer shows and edits what its model holds, and the browsers' lists sort by
// a header click without touching the model's order.
#include "databank/Databank.h"
#include "gui/ButtonLabel.h"
#include "gui/LocalBrowserView.h"
#include "gui/OrganizerView.h"
#include "gui/RowListView.h"
#include "gui/StatusWindowView.h"
#include "gui/ThemeIcons.h"
#include "host/Environment.h"
#include "status/Status.h"
#include "support/FakeJobSource.h"
#include "support/FakeMessenger.h"
#include "support/GuiFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QShortcut>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
  std::string Collection1() const { return host::ProgramDir() + "\\Collection1"; }
  test::TempPrefix p{"views"};
  std::unique_ptr<test::Desktop> desk;
};

}  // namespace

TEST_F(Views, TheOrganizerShowsItsDataBankAndEditsIt) {
  const std::string local = status::LocalId();
  p.Write("C:\\data\\here.txt", "12345");
  ASSERT_TRUE(db::Set(Collection1(), "File1", "qor://" + local + "/C:\\data\\here.txt"));
  ASSERT_TRUE(db::Set(Collection1(), "Colour", "blue"));
  ASSERT_TRUE(db::Set(Collection1(), "File2", "qor://far/D:\\away\\plan.doc"));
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
  EXPECT_EQ(db::Query(Collection1(), "Colour"), "qor://far/x");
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
  EXPECT_EQ(db::Query(Collection1(), "File1"), "qor://far/D:\\away\\plan.doc");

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
  EXPECT_TRUE(db::Query(db::Query(db::kFileLoc, "KELO databanks"), "Collection1").empty());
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
  const std::string list = db::Query(db::kFileLoc, "KELO databanks");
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
