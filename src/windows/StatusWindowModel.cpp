#include "windows/StatusWindowModel.h"

#include "browse/Protocol.h"
#include "cluster/ClusterShare.h"
#include "databank/Databank.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"

#include <algorithm>

namespace qor::windows {
namespace {

std::string Key(std::string_view s) { return host::Upper(host::Trim(s)); }

// A directory without its closing backslashes: a file dropped at a root arrives as "C:\\x"
// from a local browser and as "C:\x" from a peer's remote browser, and both are in "C:\".
std::string DirectoryKey(std::string_view dir) {
  std::string k = Key(dir);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

}  // namespace

StatusWindowModel::StatusWindowModel(browse::WindowSet& windows, browse::Messenger& messenger)
    : ChildWindow(WindowKind::StatusWindow), windows_(windows), messenger_(messenger) {}

void StatusWindowModel::RefreshNodes() {
  const std::string dir = db::Query(db::kFileLoc, "QORC Cluster Nodes");
  const std::string localId = messenger_.LocalId();
  nodes_.clear();
  for (int n = 1; n <= windows_.LocalBrowserCount(); ++n) {
    auto& b = windows_.LocalBrowser(n);
    const std::string t = b.ForUserText();
    std::vector<std::string> choices{"Local"};
    if (t != "Local") choices.push_back(t);
    b.SetForUserChoices(std::move(choices));
  }
  nodes_.push_back(localId);

  // Without a cluster-nodes directory the cluster is this computer alone.
  std::vector<std::string> names;
  if (!host::Trim(dir).empty()) {
    if (auto entries = host::List(dir)) {
      for (const auto& e : *entries)
        if (!e.isDir && !e.hidden) names.push_back(e.name);
    }
  }
  std::sort(names.begin(), names.end());
  for (const auto& f : names) {
    std::string dirPath = dir;
    if (dirPath.empty() || dirPath.back() != '\\') dirPath.push_back('\\');
    if (!cluster::ClusterShare::NodeIsOnline(dirPath + f) || host::Trim(f) == "0.0.0.0") continue;
    nodes_.push_back(f);
    for (int n = 1; n <= windows_.LocalBrowserCount(); ++n) {
      auto& b = windows_.LocalBrowser(n);
      if (b.ForUserText() == f) continue;
      auto choices = b.ForUserChoices();
      choices.push_back(f);
      b.SetForUserChoices(std::move(choices));
    }
  }
  // Every remote browser gets this computer and the computers online, none of them chosen.
  for (int n = 1; n <= windows_.RemoteBrowserCount(); ++n) windows_.RemoteBrowser(n).SetNodeChoices(nodes_);
  ContentChanged();
}

void StatusWindowModel::Innit() {
  RefreshNodes();
  for (int n = 1; n <= windows_.StatusWindowCount(); ++n) {
    // Copied first: this window may be among them and grows while we walk.
    const std::vector<std::string> theirs = windows_.StatusWindow(n).Pending();
    for (const auto& e : theirs) {
      const std::string want = Key(e);
      const bool have = std::any_of(pending_.begin(), pending_.end(), [&](const std::string& p) { return Key(p) == want; });
      if (!have) pending_.emplace_back(host::Trim(e));
    }
  }
  ContentChanged();
}

void StatusWindowModel::DropPendingFile() {
  if (!selected_ || *selected_ >= pending_.size()) return;
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(*selected_));
  selected_.reset();
  ContentChanged();
}

void StatusWindowModel::CheckPendingFiles() {
  if (pending_.empty()) return;
  const std::string localId = Key(messenger_.LocalId());
  const std::size_t count = pending_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= pending_.size()) break;
    const msg::UrlParts url = msg::ParseUrl(pending_[i]);
    if (Key(url.Computer) != localId) continue;
    const std::string& p = url.Path;
    const auto slash = p.rfind('\\');
    const std::string name = Key(slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1));
    if (name.empty() || !host::Exists(p) || host::Upper(host::FileNamePart(p)) != name) continue;
    // Settled; whatever moves up into position i waits for the next tick.
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    if (selected_ && *selected_ == i) selected_.reset();
    else if (selected_ && *selected_ > i) --*selected_;
    ContentChanged();
    if (slash == std::string::npos) continue;
    const std::string d = DirectoryKey(std::string_view(p).substr(0, slash));
    for (int n = 1; n <= windows_.LocalBrowserCount(); ++n) {
      auto& b = windows_.LocalBrowser(n);
      if (DirectoryKey(b.DirPath()) != d) continue;
      b.Relist();
      if (Key(b.ForUserText()) == "LOCAL") continue;
      messenger_.Send(b.ForUserText(), browse::FileListAnswer(b.Rows(), 0, b.Rows().size()));
    }
  }
}

}  // namespace qor::windows
