/*
 * Builds the organizer window on BrowserFrame, with the file list fed by FileRows over the model's
 * file rows. Around it sit the application and DataBank boxes, a Remove DataBank button, an
 * OpenFileFrame over model_.Open() and an "Edit additional information" group above a property
 * table. Every control forwards user actions to OrganizerModel. Refresh runs at construction and
 * on contentChanged, and writes the model's state back under refreshing_, so text set by the code
 * is not sent back as if typed. File selection reaches the model through ForwardSelection, and
 * removals ask through the windows::Question given to the constructor.
 */
#include "gui/OrganizerView.h"

#include "gui/AccessibleName.h"
#include "gui/ButtonLabel.h"
#include "gui/EditableBox.h"
#include "gui/FileRowsModel.h"
#include "gui/LayoutUnits.h"
#include "gui/OpenFileFrame.h"
#include "gui/RowListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

namespace qor::gui {
namespace {

using organizer::OrganizerModel;
using windows::SortAs;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Both lambdas read m.Files() afresh on each call and capture the model by reference, so the row
// model always sees the model's current rows. Columns map as 0 name, 1 size, 2 modified, 3
// location; any other column index falls back to the name.
FileRowsModel* FileRows(OrganizerModel& m) {
  return new FileRowsModel(
      m.fileEvents, [&m] { return m.Files().size(); },
      [&m](std::size_t i, int c) -> const std::string& {
        const organizer::FileRow& r = m.Files()[i];
        switch (c) {
          case 1: return r.size;
          case 2: return r.modified;
          case 3: return r.location;
          default: return r.name;
        }
      },
      {{"Name"}, {"Size (bytes)", SortAs::Size}, {"Last Modified", SortAs::Date}, {"Location (URL)"}}, {});
}

// Column 0 gives the property, 1 the value, and any other index the link. The per-row predicate
// answers false for every row.
FileRowsModel* PropertyRows(OrganizerModel& m, QObject* parent) {
  return new FileRowsModel(
      m.propertyEvents, [&m] { return m.Properties().size(); },
      [&m](std::size_t i, int c) -> const std::string& {
        const organizer::PropertyRow& r = m.Properties()[i];
        return c == 0 ? r.property : c == 1 ? r.value : r.link;
      },
      {{"Property"}, {"Value"}, {"Link"}}, [](std::size_t) { return false; }, parent);
}

}  // namespace

OrganizerView::OrganizerView(OrganizerModel& model, windows::Question& question, QWidget* parent)
    : BrowserFrame(FileRows(model), "Remove", parent), model_(model), question_(question) {
  setWindowTitle("Organizer");
  applications_ = new QComboBox(this);
  name_ = NewEditableBox(this);
  removeDataBank_ = new ButtonLabel("Remove DataBank", this);
  openFrame_ = new OpenFileFrame(model_.Open(), this);
  // Gives the open frame a minimum height in the same layout units used for the gaps below.
  openFrame_->setMinimumHeight(ToPixels(this, 1800));
  auto* edit = new QGroupBox("Edit additional information", this);
  property_ = NewEditableBox(edit);
  value_ = new QLineEdit(edit);
  auto* editBox = new QVBoxLayout(edit);
  auto* propLabel = new QLabel("Property:", edit);
  NameAfter(propLabel, property_);
  auto* valueLabel = new QLabel("Value:", edit);
  NameAfter(valueLabel, value_);
  editBox->addWidget(propLabel);
  editBox->addWidget(property_);
  editBox->addWidget(valueLabel);
  editBox->addWidget(value_);

  AddBox("Application:", applications_);
  AddBox("DataBank name:", name_);
  AddLeftGap(120);
  AddLeft(removeDataBank_, 0, 600);
  AddLeftGap(120);
  AddLeft(openFrame_, 1);
  AddLeft(edit);

  propertyRows_ = PropertyRows(model_, this);
  properties_ = new QTableView(this);
  properties_->setModel(propertyRows_);
  properties_->verticalHeader()->hide();
  // Row height is the font height plus 6, the same rule RowListView uses for the file table.
  properties_->verticalHeader()->setDefaultSectionSize(properties_->fontMetrics().height() + 6);
  properties_->horizontalHeader()->setStretchLastSection(true);
  properties_->horizontalHeader()->setHighlightSections(false);
  properties_->setSelectionBehavior(QAbstractItemView::SelectRows);
  properties_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The table only shows rows; editing happens in the Property and Value boxes above it.
  properties_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  properties_->setShowGrid(false);
  properties_->setWordWrap(false);
  properties_->setColumnWidth(0, ToPixels(this, 1800));
  properties_->setColumnWidth(1, ToPixels(this, 2600));
  AddBelowList("Additional information:", properties_, 1);
  // Column 3, the location, stretches. The empty sample leaves the name column at its header width
  // until rows arrive. The size and date columns start as wide as their samples' text or their
  // header, whichever is wider.
  List()->FitColumns(3, {"", "1000000000", "12-31-2026 23:59:59"});
  // The tab order follows the window from top to bottom, running through the open frame's own
  // controls; the property table is passed in a separate list.
  SetTabChain({applications_, name_, removeDataBank_, openFrame_->HereOption(), openFrame_->RemoteOption(),
               openFrame_->App(), openFrame_->Command(), openFrame_->OpenButton(), openFrame_->AdvancedBox(), property_,
               value_},
              {properties_});

  // activated fires only on a user's choice, not on the setCurrentIndex in Refresh.
  connect(applications_, &QComboBox::activated, this,
          [this](int i) { model_.ChooseApplication(applications_->itemText(i).toStdString()); });
  connect(name_, &QComboBox::editTextChanged, this, [this](const QString& t) {
    if (!refreshing_) model_.SetDataBankName(t.toStdString());
  });
  connect(removeDataBank_, &ButtonLabel::clicked, this, &OrganizerView::RemoveDataBank);
  connect(ChangeViewButton(), &ButtonLabel::clicked, this, &OrganizerView::ChangeView);
  connect(ActionButton(), &ButtonLabel::clicked, this, &OrganizerView::Remove);
  connect(property_, &QComboBox::editTextChanged, this, [this](const QString& t) {
    if (!refreshing_) model_.SetPropertyText(t.toStdString());
  });
  connect(value_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (!refreshing_) model_.SetValueText(t.toStdString());
  });
  // The filter on the value box catches Enter and mouse presses; see eventFilter.
  value_->installEventFilter(this);
  // Selection here is single, so at most one row is selected. The table has no sorting proxy, so
  // its row number is the model's row.
  connect(properties_, &QAbstractItemView::clicked, this, [this] {
    const QModelIndexList rows = properties_->selectionModel()->selectedRows();
    if (!rows.isEmpty()) model_.ClickProperty(static_cast<std::size_t>(rows.first().row()));
  });
  // Every selection change, by mouse or keys, updates the model's selection.
  connect(List(), &RowListView::selectionChanged, this, &OrganizerView::ForwardSelection);
  // Only a click on a row hands its file to the "Open file..." frame; moving through the list
  // with the keys does not.
  List()->ForEachView([this](QAbstractItemView* v) {
    // ForEachView also applies this to the icon view if it is created later.
    connect(v, &QAbstractItemView::clicked, this, [this] {
      // The selection is forwarded first, so ClickFiles acts on the rows just clicked.
      ForwardSelection();
      model_.ClickFiles();
    });
  });
  // rowActivated gives a source row, so it matches the model's row order even when the table is
  // sorted.
  connect(List(), &RowListView::rowActivated, this, [this](std::size_t row) { model_.DoubleClickFile(row); });
  AddListKey(QKeySequence::Delete, [this] { Remove(); });
  // The Refresh key asks the model to list the files again.
  AddListKey(QKeySequence::Refresh, [this] { model_.List(); });
  AddListKey(QKeySequence::SelectAll, [this] { List()->SelectAll(); });

  connections_.Add(model_.contentChanged, [this] { Refresh(); });
  Refresh();
}

OrganizerView::~OrganizerView() = default;

void OrganizerView::Refresh() {
  QScopedValueRollback<bool> guard(refreshing_, true);
  SyncItems(applications_, model_.Applications());
  // MatchFixedString matches without regard to case. An application not in the list gives index
  // -1, which clears the box.
  applications_->setCurrentIndex(applications_->findText(Q(model_.Application()), Qt::MatchFixedString));
  SyncItems(name_, model_.DataBankNames());
  if (name_->currentText() != Q(model_.DataBankName())) name_->setEditText(Q(model_.DataBankName()));
  SyncItems(property_, model_.PropertyChoices());
  if (property_->currentText() != Q(model_.PropertyText())) property_->setEditText(Q(model_.PropertyText()));
  if (value_->text() != Q(model_.ValueText())) value_->setText(Q(model_.ValueText()));
  // Switches the list between the table and the icon view to match the model's view.
  List()->SetMode(model_.View());
}

void OrganizerView::ForwardSelection() {
  const auto rows = List()->SelectedRows();
  // A std::set is ordered, so the model gets the row numbers ascending and without duplicates.
  model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
}

void OrganizerView::ChangeView() {
  model_.ChangeView();
  // Focus returns to the list, so keys act on it after the button press.
  List()->FocusList();
}

void OrganizerView::Remove() {
  // The selection is pushed again before removing, so the model deletes exactly the rows shown as
  // selected, even when Remove comes from the Delete key.
  List()->FocusList();
  ForwardSelection();
  model_.Remove(question_);
}

void OrganizerView::RemoveDataBank() {
  List()->FocusList();
  model_.RemoveDataBank(question_);
}

// Enter in the value box calls PressEnterInValue and is consumed, so the line edit never sees it.
// A mouse press stores the box's text but is not consumed, so the click still places the cursor.
bool OrganizerView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == value_) {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        model_.PressEnterInValue();
        return true;  // consumed
      }
    } else if (e->type() == QEvent::MouseButtonPress) {
      // A click into the value box stores what it shows, as typing does.
      model_.SetValueText(value_->text().toStdString());
    }
  }
  // Events this filter does not consume go on to BrowserFrame's own filter.
  return BrowserFrame::eventFilter(watched, e);
}

}  // namespace qor::gui
