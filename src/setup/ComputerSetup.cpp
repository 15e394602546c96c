#include "setup/ComputerSetup.h"

#include "cluster/ClusterShare.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "host/File.h"
#include "host/FileOps.h"
#include "host/FileSystem.h"
#include "host/Prefix.h"
#include "keys/ComputerKey.h"
#include "keys/Signing.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qor::setup {
namespace {

// A databank's keys as they stand, read without the store (reading FileLoc through the store
// would already write "Temporary path"). Keys upper-cased, first entry with a value wins.
std::map<std::string, std::string> KeysOf(const std::string& winPath) {
  std::map<std::string, std::string> keys;
  auto file = host::File::Open(winPath, host::File::Mode::Read);
  if (!file) return keys;
  host::LineReader reader(*file);
  for (std::string line; reader.Next(line);) {
    if (line.find('=') == std::string::npos) continue;
    const std::string key = host::Upper(databank::KeyPart(line));
    if (!keys.count(key)) keys[key] = databank::ValuePart(line);
  }
  return keys;
}

std::map<std::string, std::string> FileLocBefore() { return KeysOf(databank::kFileLoc); }

std::string ValueOf(const std::map<std::string, std::string>& keys, const char* key) {
  const auto it = keys.find(host::Upper(key));
  return it == keys.end() ? std::string{} : std::string(host::Trim(it->second));
}

class Reporter {
 public:
  Reporter(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void Created(const std::string& what) { out_ << "created     " << what << "\n"; }
  void Changed(const std::string& what) { out_ << "changed     " << what << "\n"; }
  void LeftAlone(const std::string& what) { out_ << "left alone  " << what << "\n"; }
  void Note(const std::string& what) { out_ << "note        " << what << "\n"; }
  // Something the set-up cannot mend and the user should know; the set-up itself went well.
  void Warn(const std::string& what) { err_ << "qor: init: warning: " << what << "\n"; }
  void Failed(const std::string& what) {
    err_ << "qor: init: " << what << "\n";
    failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool failed_ = false;
};

// Computers that write one databank in the share exclude one another with a lock file made
// beside it by exclusive creation, wherever flock may not reach the others (every file system
// but this machine's disks): the file server must refuse a second exclusive creation of a
// name. Tried once in the nodes folder, under a hidden name no program uses.
void CheckShareLocks(const std::string& nodesDir, Reporter& rep) {
  const std::string hostDir = host::HostPath(nodesDir);
  if (hostDir.empty() || !host::IsRemoteFileSystem(hostDir)) return;
  const std::string share(host::DirectoryPart(nodesDir));
  const std::string kind = host::FileSystemKind(hostDir);
  const std::string probe = hostDir + "/.qor-init-lock-check." + std::to_string(::getpid());
  const int first = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int second = first >= 0 ? ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  const bool refused = first >= 0 && second < 0 && errno == EEXIST;
  if (second >= 0) ::close(second);
  if (first >= 0) {
    ::close(first);
    (void)::unlink(probe.c_str());
  }
  // NFS v2 has no exclusive creation on the server: its clients make one of a look and a create.
  const host::MountInfo mount = host::MountOf(hostDir);
  const bool nfs2 = mount.type.rfind("nfs", 0) == 0 && ("," + mount.options + ",").find(",vers=2,") != std::string::npos;
  if (first < 0)
    rep.Warn("cannot make a file in the cluster share " + share + " (" + kind + "): databanks there cannot be locked");
  else if (!refused || nfs2)
    rep.Warn("the cluster share " + share + " (" + kind + ") does not refuse a second exclusive creation of a file: "
             "two computers writing one databank there may lose each other's entries. Mount it so that it does "
             "(NFS v3 or later, SMB, sshfs; see the README)");
  else
    rep.Note("the cluster share " + share + " is on " + kind + ", whose locks may not reach other computers: "
             "databanks there are locked with a lock file beside them");
}

// The cluster share is the cluster's trust boundary: a share we make ourselves is for its owner
// and group only, and folders made in it keep that group.
constexpr fs::perms kShareMode = fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid;

void MakeDrive(char letter, const std::string& dir, bool isShare, Reporter& rep) {
  std::error_code ec;
  const fs::path abs = fs::absolute(dir, ec).lexically_normal();
  const std::string what = std::string(1, letter) + ": -> " + abs.string();
  if (!fs::is_directory(abs, ec)) {
    if (!fs::create_directories(abs, ec) && !fs::is_directory(abs)) {
      rep.Failed("cannot make folder " + abs.string() + ": " + ec.message());
      return;
    }
    if (isShare) {
      fs::permissions(abs, kShareMode, fs::perm_options::replace, ec);
      if (ec) rep.Failed("cannot set mode 2770 on " + abs.string() + ": " + ec.message());
      else rep.Created("folder " + abs.string() + " (mode 2770: its owner and group only; give it the cluster's group)");
    } else {
      rep.Created("folder " + abs.string());
    }
  }
  const std::string before = host::DriveTarget(letter);
  const fs::path canon = fs::canonical(abs, ec);
  if (!before.empty() && !ec && before == canon.string()) {
    rep.LeftAlone("drive " + what);
    return;
  }
  if (!host::SetDrive(letter, abs.string())) {
    rep.Failed("cannot make drive " + what);
    return;
  }
  if (before.empty()) rep.Created("drive " + what);
  else rep.Changed("drive " + what + " (was " + before + ")");
}

void MakeFolder(const std::string& winDir, Reporter& rep) {
  if (winDir.empty() || host::IsDirectory(winDir)) return;
  if (host::MakeDirectories(winDir)) rep.Created("folder " + winDir);
  else rep.Failed("cannot make folder " + winDir);
}

void MakeCommandSet(const std::string& path, const std::vector<std::string>& commands, Reporter& rep) {
  if (host::Exists(path)) {
    rep.LeftAlone("command set " + path);
    return;
  }
  (void)databank::CreateDatabank(path);
  for (const auto& c : commands) (void)databank::AppendSerial(path, "Command", c);
  if (host::Exists(path)) rep.Created("command set " + path);
  else rep.Failed("cannot write command set " + path);
}

}  // namespace

std::string ComputerSetup::NotSetUp() {
  std::error_code ec;
  if (!fs::is_directory(host::PrefixLocation() + "/dosdevices", ec)) return "it has no prefix folder";
  const auto fileLoc = FileLocBefore();
  if (fileLoc.empty()) return "it has no FileLoc";
  const std::string statusPath = ValueOf(fileLoc, "STATUS");
  if (statusPath.empty()) return "its FileLoc names no STATUS";
  if (ValueOf(KeysOf(statusPath), "Local ID").empty()) return "its STATUS names no \"Local ID\"";
  return {};
}

std::string ComputerSetup::NotSetUpLine(const std::string& program) {
  const std::string why = NotSetUp();
  if (why.empty()) return {};
  return program + ": this computer (" + host::PrefixLocation() + ") is not set up (" + why +
         "): run 'qor init --id NAME --cluster SHAREDIR' first, with the same QOR_PREFIX";
}

bool ComputerSetup::ParseArgs(const std::vector<std::string>& args, SetupOptions& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], value;
    const auto eq = a.find('=');
    const bool inlineValue = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inlineValue) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    if (a != "--id" && a != "--cluster" && a != "--drive") {
      error = "init: unknown option '" + args[i] + "'";
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        error = "init: " + a + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (a == "--id") {
      const std::string id = cluster::ClusterShare::SafeName(value);
      if (id.empty() || id == "0.0.0.0") {
        error = "init: --id '" + value + "' cannot name a computer: use a plain name, not blank and without slashes, colons, wildcards or '=', and not 0.0.0.0";
        return false;
      }
      out.id = id;
    } else if (a == "--cluster") {
      if (value.empty()) {
        error = "init: --cluster needs a folder";
        return false;
      }
      out.clusterDir = value;
    } else {
      if (value.size() < 3 || value[1] != '=' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
        error = "init: --drive needs LETTER=HOSTDIR, as in D=/srv/data";
        return false;
      }
      out.drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))), value.substr(2));
    }
  }
  return true;
}

int ComputerSetup::Run(const SetupOptions& o, std::ostream& out, std::ostream& err) {
  Reporter rep(out, err);

  // A drive names a folder that holds the user's files; one that is not there is a typing
  // mistake far more often than a wish for an empty drive. Refuse before changing anything.
  for (const auto& [letter, dir] : o.drives) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      err << "qor: init: --drive " << letter << "=" << dir << ": no such folder on this machine; "
          << "make it first or name one that exists (nothing was changed)\n";
      return 1;
    }
  }

  const std::string prefix = host::PrefixLocation();
  std::error_code ec;
  const bool hadPrefix = fs::exists(prefix + "/dosdevices", ec);
  host::ResetPrefix();
  (void)host::PrefixDir();
  if (hadPrefix) rep.LeftAlone("computer " + host::PrefixDir());
  else rep.Created("computer " + host::PrefixDir());

  for (const auto& [letter, dir] : o.drives) MakeDrive(letter, dir, false, rep);
  if (!o.clusterDir.empty()) MakeDrive(kShareDrive, o.clusterDir, true, rep);

  const auto before = FileLocBefore();
  // The store names the family's temporary directory on first use from QOR, TEMP or TMP; on a
  // fresh computer we want a folder of the family rather than whatever the shell had.
  if (!before.count("TEMPORARY PATH") && !std::getenv("QOR")) ::setenv("QOR", kTemporaryPath, 1);

  const std::string tempDir(host::Trim(databank::Query(databank::kFileLoc, "Temporary path")));
  if (before.count("TEMPORARY PATH") && !before.at("TEMPORARY PATH").empty())
    rep.LeftAlone("FileLoc \"Temporary path\" = " + tempDir);
  else
    rep.Created("FileLoc \"Temporary path\" = " + tempDir);

  const std::string shareNodes = std::string(1, kShareDrive) + ":\\Nodes";
  struct Key {
    const char* key;
    std::string value;
    bool named;  // an option names it: replace what is there
  };
  const std::vector<Key> keys = {
      {"STATUS", tempDir + "\\STATUS", false},
      {"OSKA_COMM", kMessagingDir, false},
      {"QORC PO Input", kConsoleInput, false},
      {"QORC Cluster Nodes", o.clusterDir.empty() ? std::string(kLoneNodesDir) : shareNodes, !o.clusterDir.empty()},
      {"General command sets", kCommandSets, false},
  };
  bool newCommandSets = false;
  for (const auto& k : keys) {
    const auto it = before.find(host::Upper(k.key));
    const bool has = it != before.end() && !it->second.empty();
    const std::string what = std::string("FileLoc \"") + k.key + "\" = ";
    if (has && (!k.named || it->second == k.value)) {
      rep.LeftAlone(what + it->second);
      continue;
    }
    (void)databank::Set(databank::kFileLoc, k.key, k.value);
    if (std::string(host::Trim(databank::Query(databank::kFileLoc, k.key))) != k.value) {
      rep.Failed("cannot write " + what + k.value);
      continue;
    }
    if (has) rep.Changed(what + k.value + " (was " + it->second + ")");
    else rep.Created(what + k.value);
    if (std::string(k.key) == "General command sets") newCommandSets = true;
  }

  auto value = [](const char* key) { return std::string(host::Trim(databank::Query(databank::kFileLoc, key))); };
  MakeFolder(tempDir, rep);
  MakeFolder(value("OSKA_COMM"), rep);
  MakeFolder(std::string(host::DirectoryPart(value("QORC PO Input"))), rep);
  const std::string nodesDir = value("QORC Cluster Nodes");
  MakeFolder(nodesDir, rep);
  const std::string commandSets = value("General command sets");
  MakeFolder(std::string(host::DirectoryPart(commandSets)), rep);
  if (newCommandSets) {
    MakeCommandSet(commandSets + "Viewer.nfo", {"Open theFile", "Print theFile", "Close"}, rep);
    MakeCommandSet(commandSets + "Editor.nfo", {"Edit aFile", "New"}, rep);
  }

  // "Local ID" names this computer to the family; only `qor init` and the console write it.
  const std::string statusPath = value("STATUS");
  const std::string idBefore(host::Trim(databank::Query(statusPath, "Local ID")));
  std::string id = idBefore;
  // Two computers under one ID would take each other's texts and files.
  if (!o.id.empty() && !host::EqualsNoCase(host::Trim(o.id), idBefore) && !nodesDir.empty() &&
      cluster::ClusterShare(nodesDir).IsMember(o.id)) {
    rep.Failed("ID [" + o.id + "] is already held by another computer of the cluster (node " +
               cluster::ClusterShare(nodesDir).NodePath(o.id) + "); choose another ID");
    return 1;
  }
  if (!o.id.empty() && o.id != idBefore) {
    (void)databank::Set(statusPath, "Local ID", o.id);
    id = o.id;
    if (idBefore.empty()) rep.Created("STATUS \"Local ID\" = " + id);
    else rep.Changed("STATUS \"Local ID\" = " + id + " (was " + idBefore + ")");
  } else if (idBefore.empty()) {
    id = host::HostName();
    (void)databank::Set(statusPath, "Local ID", id);
    rep.Created("STATUS \"Local ID\" = " + id);
  } else {
    rep.LeftAlone("STATUS \"Local ID\" = " + id);
  }
  if (std::string(host::Trim(databank::Query(statusPath, "Local ID"))) != id) rep.Failed("cannot write \"Local ID\" into " + statusPath);

  // The STATUS size check starts Mender through its recorded path; record it before Mender's
  // first run so that a fresh computer can already be repaired.
  if (!host::FamilyExecutable("mender").empty()) {
    const std::string menderPath(host::Trim(databank::Query(statusPath, "Mender path")));
    if (!menderPath.empty()) {
      rep.LeftAlone("STATUS \"Mender path\" = " + menderPath);
    } else {
      const std::string path = host::ProgramDirOf("MENDER") + "\\mender.EXE";
      (void)databank::Set(statusPath, "Mender path", path);
      rep.Created("STATUS \"Mender path\" = " + path);
    }
  }

  // The key pair this computer signs with. Its secret half stays in the program directory;
  // the node publishes the public half.
  std::string keyError;
  const auto made = keys::ComputerKey::Ensure(keyError);
  const std::string ownKey = keys::ComputerKey::OwnPublicKey();
  const std::string keyWhat = "key pair " + keys::ComputerKey::Path() + " (fingerprint " + keys::Fingerprint(ownKey) + ")";
  if (made == keys::ComputerKey::Made::Created) rep.Created(keyWhat);
  else if (made == keys::ComputerKey::Made::Existing) rep.LeftAlone(keyWhat);
  else rep.Failed("cannot make this computer's key pair: " + keyError);

  if (!nodesDir.empty()) {
    const cluster::ClusterShare share(nodesDir);
    if (cluster::ClusterShare::SafeName(id).empty()) {
      rep.Failed("\"Local ID\" [" + id + "] cannot name a node of the cluster");
    } else {
      const std::string inbox = share.InboxDir(id), spool = share.SpoolDir(id);
      MakeFolder(inbox, rep);
      MakeFolder(spool, rep);
      if (share.IsMember(id) && (ownKey.empty() || share.PublishedKey(id) == ownKey)) {
        rep.LeftAlone("node " + share.NodePath(id));
      } else if (share.IsMember(id)) {
        // A node written before this computer had a key: it publishes the key from now on.
        if (share.MarkNode(id, share.IsOnline(id), share.ReadsBatches(id)))
          rep.Changed("node " + share.NodePath(id) + " (publishes key " + keys::Fingerprint(ownKey) + ")");
        else
          rep.Failed("cannot write node " + share.NodePath(id));
      } else if (share.MarkNode(id, false)) {
        rep.Created("node " + share.NodePath(id) + " (offline until its console runs)");
      } else {
        rep.Failed("cannot write node " + share.NodePath(id));
      }
      CheckShareLocks(nodesDir, rep);
    }
  }
  return rep.failed() ? 1 : 0;
}

}  // namespace qor::setup
