#pragma once
// A local browser without its window: who it serves ("For user:"), the drives of this computer,
// the directory shown with its subdirectories, and one row per file. As a serving browser it
// is what a peer's remote browser sees of this computer.
//
// Views listen to rowEvents (the file rows), selection.changed and the ChildWindow signals;
// contentChanged covers "For user:", the drives, the directory and its subdirectories, and the
// view mode.
//
// A directory is listed at once, unless a view drives the listing in steps (ListInSteps), the
// window is the local user's and the directory is big: then the names are read and sorted a
// batch at a time, the directory box follows, and the rows come in batches, one inserted() per
// step, so a huge directory never holds up the user interface. A serving browser always lists
// at once: its peer is answered with the whole list right after the request.
#include "browse/ServingBrowser.h"
#include "host/FileOps.h"
#include "windows/ChildWindow.h"
#include "windows/FileOpener.h"
#include "windows/KeyedSelection.h"
#include "windows/Question.h"
#include "windows/RowEvents.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qor::windows {

class LocalBrowserModel : public ChildWindow, public browse::ServingBrowser {
 public:
  LocalBrowserModel();
  ~LocalBrowserModel() override;

  // lbInnit: reads the drives and lists the current drive's current directory.
  void Innit();

  std::string ForUserText() const override { return forUser_; }
  void SetForUserText(const std::string& text) override;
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

  // --- listing in steps
  static constexpr std::chrono::milliseconds kListStep{15};
  // A view that will call ContinueListing while Listing() holds turns this on.
  void ListInSteps(bool on) { stepped_ = on; }
  // A listing is under way: rows are still to come.
  bool Listing() const { return listing_ != nullptr; }
  // The list shows the waiting colour: rows of a listing in steps are still to come.
  bool RowsWaiting() const { return listWaits_; }
  // Lists on for about `budget` (at least one batch); true while rows are still to come.
  bool ContinueListing(std::chrono::nanoseconds budget = kListStep);
  // Selects exactly the rows showing this file name; during a listing, as they come.
  void SelectByName(const std::string& name);
  // Lists what is still to come at once.
  void FinishListing();

  // The file rows' changes, and the rows the user selected (by key: a relisting clears it).
  RowEvents rowEvents;
  KeyedSelection selection;
  // Selects the rows now at these positions (what a view does when the user selects).
  void SetSelected(const std::vector<std::size_t>& rows) { selection.SelectRows(rows); }
  // "Delete" (and the Delete key): asks first, then deletes the files of the selected rows.
  // Rows whose files are gone leave the list; the files that could not be deleted are named
  // in one message. Returns how many files were deleted.
  int DeleteSelected(Question& question);
  // Opens the row's file with its program (a double click, the Enter key on a row).
  bool OpenRow(std::size_t row, FileOpener& opener) const;
  // Keyboard: Enter on a subdirectory enters it, Backspace goes up to the parent directory;
  // F5 is Relist(), Ctrl+A selection.SelectAll().
  void EnterSubdirectory(std::size_t index);
  void GoUp() { ChangeDirectory(".."); }

  ListViewMode View() const { return view_; }
  void ChangeView() {
    view_ = view_ == ListViewMode::Report ? ListViewMode::Icon : ListViewMode::Report;
    ContentChanged();
  }

 private:
  struct PendingListing;
  bool ListDirectory(const std::string& path);
  // Phase one: names read and sorted; the directory and its subdirectories take effect.
  void NamesRead();

  std::string forUser_ = "Local";
  std::vector<std::string> forUserChoices_{"Local"};
  std::vector<std::string> driveEntries_;
  char drive_ = 'C';
  std::map<char, std::string> driveDirs_;  // each drive's current directory
  std::string dirPath_;
  std::vector<std::string> subdirPaths_, subdirNames_;
  std::vector<browse::FileRow> rows_;
  ListViewMode view_ = ListViewMode::Report;
  bool stepped_ = false;
  bool listWaits_ = false;  // waitingChanged told that rows are to come
  std::unique_ptr<PendingListing> listing_;
};

// "Type" of a file: text after the name's first dot, upper-cased, + " file"; "Unkown" without a
// dot, "QOR databank" for a dot-less file whose "INTERNAL FLAG" is set.
std::string FileTypeText(const std::string& name, const std::string& fullPath);
// "Type" of a named pipe, a device or a socket: "Named pipe", "Device", "Socket".
std::string SpecialTypeText(host::FileKind kind);
// "Last Modified" text for a modification time.
std::string ModifiedText(long long epochSeconds);

}  // namespace qor::windows
