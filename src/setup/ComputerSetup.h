#pragma once
// `qor init`: sets up one computer of the family, idempotently. Makes the prefix and its drives,
// maps the cluster share to Q:, writes what the family needs into FileLoc and "Local ID" into
// STATUS, and makes the folders those values name. A value that is already set is left alone
// unless an option names it; every step is reported as created, changed or left alone.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qor::setup {

struct SetupOptions {
  std::string id;          // --id: this computer's address
  std::string clusterDir;  // --cluster: host folder of the cluster share
  std::vector<std::pair<char, std::string>> drives;  // --drive L=HOSTDIR
};

class ComputerSetup {
 public:
  // Parses the arguments after "init"; on a usage error returns false with the reason.
  static bool ParseArgs(const std::vector<std::string>& args, SetupOptions& out, std::string& error);
  // Returns 0, or 1 when a step failed (reported on err).
  static int Run(const SetupOptions& options, std::ostream& out, std::ostream& err);

  // Why the family's services cannot run on this computer yet, "" once `qor init` has set it
  // up: the prefix exists, FileLoc names a STATUS databank and that holds "Local ID". Only
  // reads; a program that refuses to start must not leave a half-made computer behind.
  static std::string NotSetUp();
  // The one line a program prints before it exits for want of a set-up computer.
  static std::string NotSetUpLine(const std::string& program);

  // Drive letter of the cluster share and the FileLoc defaults `qor init` writes.
  static constexpr char kShareDrive = 'Q';
  static constexpr const char* kTemporaryPath = "C:\\QOR\\Temp";
  static constexpr const char* kMessagingDir = "C:\\QOR\\OSKA\\Comm";
  static constexpr const char* kConsoleInput = "C:\\QOR\\QORC\\QORC.input.POF";
  static constexpr const char* kLoneNodesDir = "C:\\QOR\\Cluster\\Nodes";
  static constexpr const char* kCommandSets = "C:\\QOR\\Commands\\";
};

}  // namespace qor::setup
