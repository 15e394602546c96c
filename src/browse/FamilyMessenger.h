#pragma once
// The Messenger of the running program: the messaging layer's input file and console channel,
// and the STATUS registry's "Local ID" and "Pulse".
#include "browse/Messenger.h"

namespace qor::browse {

class FamilyMessenger : public Messenger {
 public:
  std::string ReceiveNext() override;
  std::string LastSource() const override;
  void SendConsole(const std::string& source, const std::string& to, const std::string& text) override;
  void RequestDelete(const std::string& computer, const std::string& path) override;
  void RequestUpload(const std::string& target, const std::string& fromPath, const std::string& toPath) override;
  void RequestDownload(const std::string& source, const std::string& fromPath, int pathKind,
                       const std::string& toPath) override;
  std::string LocalId() override;
  int Pulse() override;
};

}  // namespace qor::browse
