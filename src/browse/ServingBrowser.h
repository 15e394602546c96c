#pragma once
// A local browser as the receiver loop and the status windows see it: the serving side of a
// browsing conversation.
#include "browse/FileRow.h"

#include <string>
#include <vector>

namespace qor::browse {

class ServingBrowser {
 public:
  virtual ~ServingBrowser() = default;
  virtual std::string ForUserText() const = 0;
  virtual void SetForUserText(const std::string& text) = 0;
  virtual const std::vector<std::string>& ForUserChoices() const = 0;
  // Replaces the "For user:" list; the box's text stays.
  virtual void SetForUserChoices(std::vector<std::string> choices) = 0;
  virtual void Minimize() = 0;
  virtual const std::vector<std::string>& DriveEntries() const = 0;
  // Switches to the drive's current directory and lists it; an unusable drive changes nothing.
  virtual void ChooseDrive(char letter) = 0;
  // Current directory: "C:\" for a root, otherwise without closing backslash.
  virtual const std::string& DirPath() const = 0;
  virtual const std::vector<std::string>& SubdirectoryNames() const = 0;
  // Moves to a full path or to "\", ".", ".." or a subdirectory name of the current
  // directory, and lists it; a directory that cannot be opened changes nothing.
  virtual void ChangeDirectory(const std::string& where) = 0;
  virtual void Relist() = 0;
  virtual const std::vector<FileRow>& Rows() const = 0;
};

}  // namespace qor::browse
