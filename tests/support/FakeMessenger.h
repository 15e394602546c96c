#pragma once
// A Messenger that keeps everything in memory: messages waiting for this program, and every
// text sent. With loopback on, a text sent to a computer comes back as that computer's message
// (its "KELO:" prefix removed, as the console delivers it), so one process can browse itself.
#include "browse/Messenger.h"

#include <deque>
#include <string>
#include <vector>

namespace qor::test {

class FakeMessenger : public browse::Messenger {
 public:
  struct Sent {
    std::string source, to, text;
  };
  struct Incoming {
    std::string source, text;
  };

  std::string localId = "10.0.0.1";
  int pulse = 1000;
  bool loopback = false;
  std::deque<Incoming> inbox;
  std::vector<Sent> sent;
  std::vector<std::pair<std::string, std::string>> deletes;
  std::vector<std::string> deleteJobs;  // the job id of each delete, empty for none
  // Transfer requests as one line each: "upload B C:\a.txt -> C:\in\a.txt",
  // "download B C:\a.txt kind 1 -> C:\in\a.txt".
  std::vector<std::string> transfers;
  // Downloads again, as records.
  struct Download {
    std::string computer, from, to;
    bool operator==(const Download&) const = default;
  };
  std::vector<Download> downloads;
  // What each transfer request said beyond its paths, in the order of transfers.
  std::vector<browse::TransferOptions> options;

  void Push(std::string source, std::string text) { inbox.push_back({std::move(source), std::move(text)}); }
  std::vector<std::string> SentTexts() const {
    std::vector<std::string> r;
    for (const auto& s : sent) r.push_back(s.text);
    return r;
  }

  std::string ReceiveNext() override {
    if (inbox.empty()) return {};
    auto m = std::move(inbox.front());
    inbox.pop_front();
    last_ = m.source;
    return m.text;
  }
  std::string LastSource() const override { return last_; }
  void SendConsole(const std::string& source, const std::string& to, const std::string& text) override {
    sent.push_back({source, to, text});
    if (loopback && text.rfind("KELO:", 0) == 0) inbox.push_back({source, text.substr(5)});
  }
  void RequestDelete(const std::string& computer, const std::string& path,
                     const browse::TransferOptions& o = {}) override {
    deletes.emplace_back(computer, path);
    deleteJobs.push_back(o.jobId);
  }
  void RequestUpload(const std::string& target, const std::string& fromPath, const std::string& toPath,
                     const browse::TransferOptions& o = {}) override {
    transfers.push_back("upload " + target + " " + fromPath + " -> " + toPath);
    options.push_back(o);
  }
  void RequestDownload(const std::string& source, const std::string& fromPath, int pathKind,
                       const std::string& toPath, const browse::TransferOptions& o = {}) override {
    transfers.push_back("download " + source + " " + fromPath + " kind " + std::to_string(pathKind) + " -> " + toPath);
    options.push_back(o);
    downloads.push_back({source, fromPath, toPath});
  }
  // New folders, renames and moves, one line each: "mkdir B C:\x", "rename B C:\a -> C:\b",
  // "move upload B C:\a -> C:\in\a"; their options are in options too.
  std::vector<std::string> fileOps;
  void RequestMakeFolder(const std::string& computer, const std::string& path, const browse::TransferOptions& o) override {
    fileOps.push_back("mkdir " + computer + " " + path);
    options.push_back(o);
  }
  void RequestRename(const std::string& computer, const std::string& fromPath, const std::string& toPath,
                     const browse::TransferOptions& o) override {
    fileOps.push_back("rename " + computer + " " + fromPath + " -> " + toPath);
    options.push_back(o);
  }
  void RequestMove(const browse::TransferAsk& ask) override {
    fileOps.push_back(std::string("move ") + (ask.kind == browse::TransferAsk::Kind::Upload ? "upload " : "download ") +
                      ask.computer + " " + ask.fromPath + " -> " + ask.toPath);
    options.push_back(ask.options);
  }
  std::string LocalId() override { return localId; }
  int Pulse() override { return pulse; }

 private:
  std::string last_;
};

}  // namespace qor::test
