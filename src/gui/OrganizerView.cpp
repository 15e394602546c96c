#include "gui/OrganizerView.h"

#include "gui/ButtonLabel.h"
#include "gui/LayoutUnits.h"
#include "gui/RowListView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace qor::gui {

OrganizerView::OrganizerView(windows::ChildWindow& model, QWidget* parent) : QWidget(parent), model_(model) {
  setWindowTitle("Organizer");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(ToPixels(this, 60), ToPixels(this, 60), ToPixels(this, 100), ToPixels(this, 100));
  grid->setHorizontalSpacing(ToPixels(this, 105));
  grid->setVerticalSpacing(2);
  const int left = ToPixels(this, 2535);

  applications_ = new QComboBox(this);
  name_ = new QComboBox(this);
  name_->setEditable(true);
  name_->setInsertPolicy(QComboBox::NoInsert);
  removeDataBank_ = new ButtonLabel("Remove DataBank", this);
  openFrame_ = new QGroupBox("Open file...", this);
  openFrame_->setEnabled(false);
  openFrame_->setMinimumHeight(ToPixels(this, 1800));
  auto* edit = new QGroupBox("Edit additional information", this);
  property_ = new QComboBox(edit);
  property_->setEditable(true);
  property_->setInsertPolicy(QComboBox::NoInsert);
  value_ = new QLineEdit(edit);
  auto* editBox = new QVBoxLayout(edit);
  auto* propLabel = new QLabel("Property:", edit);
  propLabel->setBuddy(property_);
  auto* valueLabel = new QLabel("Value:", edit);
  valueLabel->setBuddy(value_);
  editBox->addWidget(propLabel);
  editBox->addWidget(property_);
  editBox->addWidget(valueLabel);
  editBox->addWidget(value_);
  for (QWidget* w : {static_cast<QWidget*>(applications_), static_cast<QWidget*>(name_),
                     static_cast<QWidget*>(openFrame_), static_cast<QWidget*>(edit)})
    w->setFixedWidth(left);

  fileRows_ = new QStandardItemModel(0, 4, this);
  fileRows_->setHorizontalHeaderLabels({"Name", "Size (bytes)", "Last Modified", "Location (URL)"});
  files_ = new RowListView(fileRows_, this);
  propertyRows_ = new QStandardItemModel(0, 3, this);
  propertyRows_->setHorizontalHeaderLabels({"Property", "Value", "Link"});
  properties_ = new QTableView(this);
  properties_->setModel(propertyRows_);
  properties_->verticalHeader()->hide();
  properties_->horizontalHeader()->setStretchLastSection(true);
  properties_->setSelectionBehavior(QAbstractItemView::SelectRows);
  properties_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  properties_->setShowGrid(false);
  changeView_ = new ButtonLabel("Change view", this);
  remove_ = new ButtonLabel("Remove", this);
  changeView_->setMinimumWidth(ToPixels(this, 1695));
  remove_->setMinimumWidth(ToPixels(this, 1215));

  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  auto* strip = new QHBoxLayout;
  strip->setSpacing(0);
  strip->addWidget(label("Files:", files_));
  strip->addStretch(1);
  strip->addWidget(changeView_);
  strip->addWidget(remove_);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  right->addLayout(strip);
  right->addWidget(files_, 2);
  right->addSpacing(ToPixels(this, 100));
  right->addWidget(label("Additional information:", properties_));
  right->addWidget(properties_, 1);

  auto* removeRow = new QHBoxLayout;
  removeRow->addSpacing(ToPixels(this, 600));
  removeRow->addWidget(removeDataBank_, 1);
  grid->addWidget(label("Application:", applications_), 0, 0);
  grid->addWidget(applications_, 1, 0);
  grid->addItem(new QSpacerItem(0, ToPixels(this, 120)), 2, 0);
  grid->addWidget(label("DataBank name:", name_), 3, 0);
  grid->addWidget(name_, 4, 0);
  grid->addItem(new QSpacerItem(0, ToPixels(this, 120)), 5, 0);
  grid->addLayout(removeRow, 6, 0);
  grid->addItem(new QSpacerItem(0, ToPixels(this, 120)), 7, 0);
  grid->addWidget(openFrame_, 8, 0);
  grid->addWidget(edit, 9, 0);
  grid->setRowStretch(8, 1);
  grid->addLayout(right, 0, 1, 10, 1);
  grid->setColumnStretch(1, 1);
  files_->SetColumnWidths({ToPixels(this, 2200), ToPixels(this, 1300), ToPixels(this, 1900)});
}

OrganizerView::~OrganizerView() = default;

}  // namespace qor::gui
