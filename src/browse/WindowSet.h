#pragma once
// The program's open windows by kind and number (1 to the count), as the receiver loop, the
// pending-file notices and the status windows walk them.
#include "browse/BrowsingTarget.h"
#include "browse/ServingBrowser.h"
#include "browse/StatusView.h"

namespace qor::browse {

class WindowSet {
 public:
  virtual ~WindowSet() = default;
  virtual int LocalBrowserCount() const = 0;
  virtual ServingBrowser& LocalBrowser(int number) = 0;
  virtual int RemoteBrowserCount() const = 0;
  virtual BrowsingTarget& RemoteBrowser(int number) = 0;
  virtual int StatusWindowCount() const = 0;
  virtual StatusView& StatusWindow(int number) = 0;
  // Opens a new local browser; nullptr when no further window can be opened.
  virtual ServingBrowser* NewLocalBrowser() = 0;
  // Shuts the program down as the close request does.
  virtual void RequestClose() = 0;
};

}  // namespace qor::browse
