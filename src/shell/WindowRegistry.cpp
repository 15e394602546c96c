#include "shell/WindowRegistry.h"

#include "host/Prefix.h"

#include <cctype>

namespace qor::shell {

WindowRegistry::WindowRegistry(browse::Messenger& messenger) : messenger_(messenger) {
  makeOrganizer = [] { return std::make_unique<windows::ChildWindow>(); };
}

bool WindowRegistry::Full(std::size_t count) const {
  return creating_ || closing_ || count >= kMaxWindows || panels_.size() >= kMaxWindows;
}

void WindowRegistry::AddPanel(windows::ChildWindow& w, int number, const char* keyText, const char* panelText) {
  w.SetTag(number);
  const std::size_t index = panels_.size();
  panels_.push_back({std::to_string(number) + keyText, panelText, false});
  w.onMinimized = [this, index] { panels_[index].raised = true; };
}

windows::LocalBrowserModel* WindowRegistry::NewLocal() {
  if (Full(locals_.size())) return nullptr;
  creating_ = true;
  auto& w = *locals_.emplace_back(std::make_unique<windows::LocalBrowserModel>());
  w.SetTag(static_cast<int>(locals_.size()));
  w.Innit();
  AddPanel(w, static_cast<int>(locals_.size()), " local browser", "Local browser");
  MakeArrangeAvailable();
  creating_ = false;
  return &w;
}

windows::RemoteBrowserModel* WindowRegistry::NewRemote() {
  if (Full(remotes_.size())) return nullptr;
  creating_ = true;
  auto& w = *remotes_.emplace_back(std::make_unique<windows::RemoteBrowserModel>(messenger_));
  w.SetTag(static_cast<int>(remotes_.size()));
  w.Innit(statuses_.empty() ? nullptr : &statuses_.front()->Nodes());
  AddPanel(w, static_cast<int>(remotes_.size()), " remote browser", "Remote browser");
  MakeArrangeAvailable();
  creating_ = false;
  return &w;
}

windows::StatusWindowModel* WindowRegistry::NewStatus() {
  if (Full(statuses_.size())) return nullptr;
  creating_ = true;
  auto& w = *statuses_.emplace_back(std::make_unique<windows::StatusWindowModel>(*this, messenger_));
  w.SetTag(static_cast<int>(statuses_.size()));
  w.Innit();
  AddPanel(w, static_cast<int>(statuses_.size()), " status window", "Status window");
  MakeArrangeAvailable();
  creating_ = false;
  return &w;
}

windows::ChildWindow* WindowRegistry::NewOrganizer() {
  if (Full(organizers_.size())) return nullptr;
  creating_ = true;
  auto& w = *organizers_.emplace_back(makeOrganizer());
  AddPanel(w, static_cast<int>(organizers_.size()), " organizer", "Organizer");
  MakeArrangeAvailable();
  creating_ = false;
  return &w;
}

void WindowRegistry::MakeArrangeAvailable() {
  if (!organizers_.empty()) {
    arrange_[static_cast<int>(Arrangement::LocalAndOrganizer)] = true;
    arrange_[static_cast<int>(Arrangement::LocalRemoteOrganizer)] = true;
  }
  if (remotes_.size() >= 2) {
    arrange_[static_cast<int>(Arrangement::TwoRemote)] = true;
    arrange_[static_cast<int>(Arrangement::TwoRemoteAndLocal)] = true;
  }
}

windows::ChildWindow* WindowRegistry::Find(const std::string& key) {
  std::size_t digits = 0;
  while (digits < key.size() && std::isdigit(static_cast<unsigned char>(key[digits]))) ++digits;
  if (digits == 0) return nullptr;
  const int n = std::stoi(key.substr(0, std::min<std::size_t>(digits, 4)));
  const std::string upper = host::Upper(key);
  auto pick = [n](auto& list) -> windows::ChildWindow* {
    return n >= 1 && n <= static_cast<int>(list.size()) ? list[n - 1].get() : nullptr;
  };
  if (upper.find("LOCAL BROWSER") != std::string::npos) return pick(locals_);
  if (upper.find("REMOTE BROWSER") != std::string::npos) return pick(remotes_);
  if (upper.find("STATUS WINDOW") != std::string::npos) return pick(statuses_);
  if (upper.find("ORGANIZER") != std::string::npos) return pick(organizers_);
  return nullptr;
}

void WindowRegistry::PanelClick(const std::string& key) {
  windows::ChildWindow* w = Find(key);
  if (!w) return;
  for (auto& p : panels_) {
    if (p.key != key) continue;
    if (w->State() == windows::WindowState::Minimized) {
      w->SetState(windows::WindowState::Normal);
      p.raised = false;
    } else {
      w->SetState(windows::WindowState::Minimized);
      p.raised = true;
    }
    return;
  }
}

void WindowRegistry::MinimizeAll() {
  for (auto& w : statuses_) w->SetState(windows::WindowState::Minimized);
  for (auto& w : organizers_) w->SetState(windows::WindowState::Minimized);
  for (auto& w : remotes_) w->SetState(windows::WindowState::Minimized);
  for (auto& w : locals_) w->SetState(windows::WindowState::Minimized);
}

void WindowRegistry::RequestClose() {
  if (closing_) return;
  closing_ = true;
  if (onClose) onClose();
}

}  // namespace qor::shell
