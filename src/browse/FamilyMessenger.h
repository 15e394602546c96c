#pragma once
// The Messenger of the running program: the messaging layer's input file and console channel,
// and the STATUS registry's "Local ID" and "Pulse".
#include "browse/Messenger.h"
#include "browse/QueueReader.h"
#include "messaging/Messaging.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace qor::browse {

class FamilyMessenger : public Messenger {
 public:
  std::string ReceiveNext() override;
  std::string LastSource() const override;
  void SendConsole(const std::string& source, const std::string& to, const std::string& text) override;
  void RequestDelete(const std::string& computer, const std::string& path, const TransferOptions& options = {}) override;
  void RequestUpload(const std::string& target, const std::string& fromPath, const std::string& toPath,
                     const TransferOptions& options = {}) override;
  void RequestDownload(const std::string& source, const std::string& fromPath, int pathKind,
                       const std::string& toPath, const TransferOptions& options = {}) override;
  void RequestMakeFolder(const std::string& computer, const std::string& path, const TransferOptions& options) override;
  void RequestRename(const std::string& computer, const std::string& fromPath, const std::string& toPath,
                     const TransferOptions& options) override;
  void RequestMove(const TransferAsk& ask) override;
  std::string LocalId() override;
  int Pulse() override;
  // Where this program's input queue lies on this machine (named in FileLoc when it was not
  // yet), for a watcher that wakes the receiver when texts arrive; empty when unknown.
  std::string InputHostPath();

  // From now on messages are taken on a thread of their own (QueueReader) and ReceiveNext
  // only pops them: the desktop program, whose window must not wait on the queue. False when
  // the thread cannot run; messages are then taken as before.
  bool StartReading();
  // Back to taking messages on the caller's thread; those the reader took are still received,
  // first. Called before the process ends, so that nothing more is taken that it cannot handle.
  void StopReading();
  // While reading: readable once messages came (-1 otherwise); DrainReady() after it became
  // readable, before the next tick.
  int ReadyDescriptor() const { return reader_ ? reader_->ReadyDescriptor() : -1; }
  void DrainReady() {
    if (reader_) reader_->DrainReady();
  }

 private:
  // Messages are taken from the input file a batch at a time: taking them one by one rewrites
  // the rest of the file for each, which made a long directory answer cost the square of its
  // length. A batch takes everything waiting, up to a bound in bytes far above what the
  // console lets the file hold, so that the file is emptied in place: a take that leaves
  // entries behind rewrites them and waits for the disk to hold them, which under a busy disk
  // cost a tick tens of milliseconds, and more often the longer the answer.
  static constexpr std::int64_t kBatchBytes = 4 * 1024 * 1024;
  std::deque<messaging::Received> waiting_;  // taken here, before the reader's
  std::unique_ptr<QueueReader> reader_;
  std::string last_;
};

}  // namespace qor::browse
