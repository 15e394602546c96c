#pragma once
// An organizer without its window: the family applications that keep DataBanks, the DataBank
// chosen by name, its file references (the serial list "File") and its additional information
// (every other entry), with removal of references and of the DataBank, and the property editor.
// Everything lives in databanks and is read afresh by each listing.
//
// Views listen to fileEvents and propertyEvents (one reset per listing), selection.changed
// (the file rows the user selected) and contentChanged (application list, DataBank name box,
// property box and value box, view mode). The "Open file..." frame has its own signal
// (OpenFrame::changed); goToFile asks the program to show a file in a browser window.
#include "browse/Messenger.h"
#include "browse/WindowSet.h"
#include "organizer/OpenFrame.h"
#include "windows/ChildWindow.h"
#include "windows/KeyedSelection.h"
#include "windows/Question.h"
#include "windows/RowEvents.h"

#include <string>
#include <vector>

namespace qor::organizer {

inline constexpr const char* kRemoveQuestion = "Are you sure you wish to remove the file(s) from the DataBank?";
inline constexpr const char* kRemoveDataBankQuestion =
    "Are you SURE you wish to DELETE the DataBank and all the information it contains?";
inline constexpr const char* kRemoveDataBankTitle = "Remove DataBank";
inline constexpr const char* kDropTitle = "Add to DataBank";

// One file reference, the DataBank entry "File" + number.
struct FileRow {
  std::string key;        // "File" + number: the row's key
  int number = 0;         // the reference's number in the serial list
  std::string name;       // "Name": the reference after its last backslash
  std::string size;       // "Size (bytes)"; "0" for a missing local file, "Unknown" elsewhere
  std::string modified;   // "Last Modified"; "DOESN'T EXIST" or "Unknown" likewise
  std::string location;   // "Location (URL)": the reference up to its last backslash
  std::string reference;  // the stored value
};

// Where a double-clicked reference points: its computer, its directory there (without a
// closing backslash) and the file's name as the row shows it.
struct FilePlace {
  std::string computer;
  std::string directory;
  std::string name;
  bool operator==(const FilePlace&) const = default;
};

// One line of additional information.
struct PropertyRow {
  std::string property;
  std::string value;
  std::string link;  // "", "Remote", "Time", "Local" or "Broken?"
};

class OrganizerModel : public windows::ChildWindow {
 public:
  // Starts the databank I/O log afresh (the log so far becomes the previous one) and switches
  // it off until the user edits a value. The messenger and the windows serve the open frame.
  OrganizerModel(browse::Messenger& messenger, browse::WindowSet& windows);

  // oInnit: fills the application list from the STATUS databank, chooses KELO if listed, and
  // fills the open frame's "Open with:".
  void Innit();

  // --- "Application:"
  const std::vector<std::string>& Applications() const { return applications_; }
  const std::string& Application() const { return application_; }
  // Reads the application's DataBank list into the name box and lists its first DataBank;
  // an application without a DataBank list leaves the name box as it was.
  void ChooseApplication(const std::string& name);
  // The application's DataBank list as the locator names it now ("" when none).
  std::string DataBankListPath() const;

  // --- "DataBank name:"
  const std::vector<std::string>& DataBankNames() const { return names_; }
  const std::string& DataBankName() const { return name_; }
  // Typed or chosen: lists that DataBank (a name not registered shows empty lists).
  void SetDataBankName(const std::string& name);
  // The DataBank's file: the registered path, or the default path for a new name.
  const std::string& DataBankPath() const { return path_; }
  // Lists the DataBank named in the name box again.
  void List();

  // --- "Files:"
  const std::vector<FileRow>& Files() const { return files_; }
  windows::RowEvents fileEvents;
  windows::KeyedSelection selection;
  // Selects the rows now at these positions (what a view does when the user selects).
  void SetSelected(const std::vector<std::size_t>& rows) { selection.SelectRows(rows); }
  windows::ListViewMode View() const { return view_; }
  void ChangeView();
  // "Remove": asks, then removes the selected references (all of them at once when every row
  // is selected) and lists again. An empty DataBank name only beeps.
  void Remove(windows::Question& question);
  // "Remove DataBank": asks, then deletes the DataBank and its name from the list, and lists again.
  // Only a DataBank registered under the name, whose file is a databank (or is gone), is
  // deleted; otherwise the user is told why nothing was, without a question.
  void RemoveDataBank(windows::Question& question);
  // Dropped entries become references (a path of this computer as its qor URL, anything else
  // as it stands), after the DataBank named has been created when missing and registered in
  // the application's DataBank list; then the DataBank is listed again. An empty DataBank name
  // only beeps; a new name whose file would be one of the family's own files, or a file there
  // that is not a databank, adds nothing and says why.
  void Drop(const std::vector<std::string>& entries, windows::Question& question);
  // The references of the selected rows, as stored, for a drag; an empty DataBank name beeps
  // and gives none.
  std::vector<std::string> DragEntries(windows::Question& question) const;
  // The "Open file..." frame.
  OpenFrame& Open() { return open_; }
  const OpenFrame& Open() const { return open_; }
  bool OpenFrameEnabled() const { return open_.Enabled(); }
  // A click on the file list (after the view set the selection): the frame takes the one
  // selected row's file, or is disabled for several.
  void ClickFiles();
  // A double click on a row: asks for a browser showing the file (goToFile); false when the
  // row is not listed.
  bool DoubleClickFile(std::size_t row);
  windows::Signal<const FilePlace&> goToFile;

  // --- additional information
  const std::vector<PropertyRow>& Properties() const { return properties_; }
  windows::RowEvents propertyEvents;
  const std::vector<std::string>& PropertyChoices() const { return propertyChoices_; }
  const std::string& PropertyText() const { return property_; }
  // Typed or chosen: the value box loads the property's value (which stores it back, as every
  // change of the value box does).
  void SetPropertyText(const std::string& property);
  const std::string& ValueText() const { return value_; }
  // Typed: switches the I/O log on and stores the value under the property (empty removes it).
  void SetValueText(const std::string& value);
  // Enter in the value box: lists again and keeps the property chosen.
  void PressEnterInValue();
  // A click on the additional-information list: its row's property goes into the property box.
  void ClickProperty(std::size_t row);

 private:
  void ClearLists();
  // Why the DataBank registered at path (empty: not registered) in the DataBank list must not
  // be deleted; empty when it may.
  std::string RemovalProblem(const std::string& list, const std::string& path) const;
  // Why the name's file may not become a DataBank when the name is not registered yet (it lies
  // beside the program, where other files of that name may be); empty when it may.
  std::string NewFileProblem() const;

  OpenFrame open_;
  std::vector<std::string> applications_;
  std::string application_;
  std::vector<std::string> names_;
  std::string name_;
  std::string path_;
  std::vector<FileRow> files_;
  std::vector<PropertyRow> properties_;
  std::vector<std::string> propertyChoices_;
  std::string property_, value_;
  windows::ListViewMode view_ = windows::ListViewMode::Report;
};

// The "Link" of a property value: "" when it names no computer, "Remote" for another computer,
// "Time" when its part before the first colon is a whole number, "Local" for an existing file
// of this computer, "Broken?" otherwise.
std::string LinkOf(const std::string& value);

}  // namespace qor::organizer
