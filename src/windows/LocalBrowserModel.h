#pragma once
// A local browser without its window: who it serves ("For user:"), the drives of this computer,
// the directory shown with its subdirectories, and one row per file. As a serving browser it
// is what a peer's remote browser sees of this computer.
//
// Views listen to rowEvents (the file rows), selection.changed and the ChildWindow signals;
// contentChanged covers "For user:", the drives, the directory and its subdirectories, and the
// view mode.
#include "browse/ServingBrowser.h"
#include "windows/ChildWindow.h"
#include "windows/FileOpener.h"
#include "windows/KeyedSelection.h"
#include "windows/Question.h"
#include "windows/RowEvents.h"

#include <map>
#include <string>
#include <vector>

namespace qor::windows {

class LocalBrowserModel : public ChildWindow, public browse::ServingBrowser {
 public:
  LocalBrowserModel();

  // lbInnit: reads the drives and lists the current drive's current directory.
  void Innit();

  std::string ForUserText() const override { return forUser_; }
  void SetForUserText(const std::string& text) override {
    if (text == forUser_) return;
    forUser_ = text;
    ContentChanged();
  }
  const std::vector<std::string>& ForUserChoices() const override { return forUserChoices_; }
  void SetForUserChoices(std::vector<std::string> choices) override {
    forUserChoices_ = std::move(choices);
    ContentChanged();
  }
  // The main area is the local user's only while "For user:" reads Local.
  bool MainAreaEnabled() const;
  void Minimize() override { SetState(WindowState::Minimized); }

  const std::vector<std::string>& DriveEntries() const override { return driveEntries_; }
  char CurrentDrive() const { return drive_; }
  void ChooseDrive(char letter) override;
  const std::string& DirPath() const override { return dirPath_; }
  // Full paths of the subdirectories, in the directory box's order.
  const std::vector<std::string>& SubdirectoryPaths() const { return subdirPaths_; }
  const std::vector<std::string>& SubdirectoryNames() const override { return subdirNames_; }
  void ChangeDirectory(const std::string& where) override;
  // The directory that ChangeDirectory(where) would open; empty when where names none.
  std::string Resolve(const std::string& where) const;
  // xLocalDirBoxChange: lists the directory shown again.
  void Relist() override;
  const std::vector<browse::FileRow>& Rows() const override { return rows_; }

  // The file rows' changes, and the rows the user selected (by key: a relisting clears it).
  RowEvents rowEvents;
  KeyedSelection selection;
  // Selects the rows now at these positions (what a view does when the user selects).
  void SetSelected(const std::vector<std::size_t>& rows) { selection.SelectRows(rows); }
  // Asks first; deletes the files of the selected rows, which stay listed until the next
  // listing. Returns how many files were deleted.
  int DeleteSelected(Question& question);
  // Opens the row's file with its program.
  bool OpenRow(std::size_t row, FileOpener& opener) const;

  ListViewMode View() const { return view_; }
  void ChangeView() {
    view_ = view_ == ListViewMode::Report ? ListViewMode::Icon : ListViewMode::Report;
    ContentChanged();
  }

 private:
  bool ListDirectory(const std::string& path);

  std::string forUser_ = "Local";
  std::vector<std::string> forUserChoices_{"Local"};
  std::vector<std::string> driveEntries_;
  char drive_ = 'C';
  std::map<char, std::string> driveDirs_;  // each drive's current directory
  std::string dirPath_;
  std::vector<std::string> subdirPaths_, subdirNames_;
  std::vector<browse::FileRow> rows_;
  ListViewMode view_ = ListViewMode::Report;
};

// "Type" of a file: text after the name's first dot, upper-cased, + " file"; "Unkown" without a
// dot, "QOR databank" for a dot-less file whose "INTERNAL FLAG" is set.
std::string FileTypeText(const std::string& name, const std::string& fullPath);
// "Last Modified" text for a modification time.
std::string ModifiedText(long long epochSeconds);

}  // namespace qor::windows
