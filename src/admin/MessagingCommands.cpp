/*
 * Implements the commands url, send-console, receive and transfer, with transfer's upload,
 * download, delete, mkdir, rename and move forms. Each command first checks its command line. It
 * then checks what it can know on this computer: whether a path exists or is a folder, and whether
 * the other computer belongs to the cluster. If a check fails it refuses with exit 1 before
 * anything is queued. Once the command line is accepted, the logs asked for are switched on, the
 * request is queued through the messaging functions and its Result becomes the exit code. A
 * request to another computer, or one followed with --wait, gets a job id, and FollowJob polls
 * that job's record.
 */
#include "admin/Commands.h"

#include "cfp/Cfp.h"
#include "cluster/ClusterShare.h"
#include "databank/Databank.h"
#include "host/FileNames.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "transfer/FileOperations.h"
#include "transfer/JobRecord.h"

#include <charconv>
#include <iostream>
#include <utility>

namespace qor::admin {

namespace {

// The command's own arguments, after the command word (and the sub-command word when skip=2).
bool Expect(const Invocation& inv, std::size_t count, std::size_t skip = 1) {
  // Example: "qor url X" gives args {url, X}, so count 1 with skip 1 needs size 2.
  return inv.args.size() == count + skip;
}

bool ParseKind(const std::string& text, int& kind) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, kind);
  // Accepts a whole int with nothing after it: "1" and "-3" pass, "1.0", "2x" and "" fail. The
  // value itself is not range-checked here.
  return ec == std::errc() && ptr == end && !text.empty();
}

// Exit code of a writing command: 0, or 1 with the reason on stderr.
int Outcome(const std::string& command, const host::Result& r) {
  // Unlike the databank Outcome, this one names the command and adds "nothing written".
  if (r) return 0;
  std::cerr << "qor: " << command << ": " << r.reason() << "; nothing written\n";
  return 1;
}

void ApplyLogSwitch(const Invocation& inv) {
  // Only switches logs on, never off. The callers reach it after their usage checks, so a usage
  // error writes no log.
  if (inv.cfpLog) cfp::SetCfpLog(true);
  if (inv.ioLog) databank::SetIoLog(true);
}

// The messaging operations queue their texts and requests without saying whether they could;
// what the command can know beforehand it checks here. Each check gives the reason, empty
// when there is none.

// "" when the computer is this one or a computer of the cluster, or when that cannot be known
// because the cluster share is not reachable: the request then waits on this computer until
// it is back, as the note on stderr says.
std::string NotInCluster(const std::string& command, const std::string& computer) {
  // A blank name is refused here. RunSendConsole never passes one, because there a blank address
  // stands for this computer.
  if (host::Trim(computer).empty()) return "no computer named";
  // This computer needs no share at all, so it is accepted before the share is located.
  if (messaging::IsThisComputer(computer)) return {};
  const cluster::ClusterShare share = cluster::ClusterShare::Locate();
  // A share that is configured but not reachable is accepted with a note on stderr, because
  // membership cannot be checked.
  if (share.valid() && !share.Reachable()) {
    std::cerr << "qor: " << command << ": the cluster share " << share.Root()
              << " is not reachable; this waits on this computer until it is back\n";
    return {};
  }
  // Without any share only this computer can be reached, so every other name is refused.
  if (!share.valid())
    return "this computer belongs to no cluster (FileLoc names no \"QORC Cluster Nodes\"), so it cannot reach " +
           std::string(host::Trim(computer)) + "; run 'qor init --cluster SHAREDIR'";
  // A name that SafeName turns into nothing, or that is not a member, is refused. Both checks need
  // the share, which is valid and reachable at this point.
  if (cluster::ClusterShare::SafeName(computer).empty() || !share.IsMember(computer))
    return "'" + std::string(host::Trim(computer)) + "' is not a computer of the cluster ('qor nodes' lists them)";
  return {};
}

// "" when the text names the program it is for: a name, then a colon.
std::string NotProgramText(const std::string& text) {
  const auto colon = text.find(':');
  // The program is the trimmed text before the first colon. Example: "KELO: Access please" gives
  // KELO. "hello" (no colon), ": hi" (empty name), or a name that SafeName would change is
  // refused.
  const std::string program = colon == std::string::npos ? std::string{} : std::string(host::Trim(text.substr(0, colon)));
  if (program.empty() || cluster::ClusterShare::SafeName(program) != program)
    return "the text must start with the program it is for and a colon, as in \"KELO: Access please\" or "
           "\"User: hello\"";
  return {};
}

// "" when path names a file of this computer that can be copied.
std::string NotASourceFile(const std::string& path) {
  const std::string hostPath = host::HostPath(path);
  // An empty HostPath means the Windows path maps to no drive here, so there is nothing to stat.
  if (hostPath.empty()) return path + " is on no drive of this computer";
  const auto info = host::Stat(path);
  // The reason shows both the Windows path and the host path it maps to, so a wrong drive mapping
  // can be seen.
  if (!info) return "no file " + path + " on this computer (" + hostPath + ")";
  // Folders are refused: an upload carries files only.
  if (info->isDir) return path + " is a folder; only files are transferred";
  return {};
}

}  // namespace

// A request that cannot be carried out: one line on stderr and exit 1, so that a script (or
// a person) learns at once what the family's programs would only log somewhere else.
int Refuse(const std::string& command, const std::string& why) {
  // Declared in Commands.h, so the other command files use this same refusal.
  std::cerr << "qor: " << command << ": " << why << "\n";
  return 1;
}

// Why a file cannot be written at this Windows path of this computer; empty when it can be.
static std::string NotATarget(const std::string& path) {
  // Checks only this computer: the drive must map, the parent folder must exist, and the path
  // itself must not be a folder. An existing file there is allowed.
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return path + " is on no drive of this computer";
  const std::string folder(host::DirectoryPart(path));
  // A two-character folder, a drive such as "C:", gets a backslash so that its root is tested. An
  // empty folder part skips the test.
  if (!folder.empty() && !host::IsDirectory(folder.size() == 2 ? folder + "\\" : folder))
    return "no folder " + folder + " on this computer (" + host::HostPath(folder) + ")";
  if (host::IsDirectory(path)) return path + " is a folder";
  return {};
}

int RunUrl(const Invocation& inv) {
  if (!Expect(inv, 1)) return UsageError("usage: qor url URL");
  ApplyLogSwitch(inv);
  const messaging::UrlParts parts = messaging::ParseUrl(inv.args[1]);
  // The three parts are printed tab-separated, each exactly as ParseUrl returns it, with no check
  // on what they hold.
  std::cout << parts.Protocol << '\t' << parts.Computer << '\t' << parts.Path << '\n';
  return 0;
}

int RunSendConsole(const Invocation& inv) {
  if (!Expect(inv, 2)) return UsageError("usage: qor send-console TO TEXT");
  ApplyLogSwitch(inv);
  // The text is checked before the address, so a bad text is reported even when the address is bad
  // too.
  if (std::string why = NotProgramText(inv.args[2]); !why.empty()) return Refuse("send-console", why);
  // No address, like 0.0.0.0, means this computer to the console.
  if (std::string why = host::Trim(inv.args[1]).empty() ? "" : NotInCluster("send-console", inv.args[1]); !why.empty())
    return Refuse("send-console", why);
  // The message is sent with this computer's local id as its source.
  std::string source = status::LocalId();
  return Outcome("send-console", messaging::SendConsole(source, inv.args[1], inv.args[2]));
}

int RunReceive(const Invocation& inv) {
  // An empty APP is a usage error, like a missing one.
  if (!Expect(inv, 1) || inv.args[1].empty()) return UsageError("usage: qor receive APP");
  ApplyLogSwitch(inv);
  const std::string message = messaging::ReceiveNext(inv.args[1]);
  // LastSource is asked after ReceiveNext and printed first, then a tab, then the message.
  std::cout << messaging::LastSource() << '\t';
  // The message goes out byte for byte with no newline added. The exit code is 0 whatever came
  // back, an empty message included.
  std::cout.write(message.data(), static_cast<std::streamsize>(message.size()));
  std::cout.flush();
  return 0;
}

namespace {

// mkdir, rename and move: a = {command word, operation word, arguments...}.
int RunFileOperation(const Invocation& inv, std::vector<std::string> a, bool wait, double timeout, const std::string& ifExists,
                     const char* usage) {
  // a is taken by value because a move erases its direction word below.
  const std::string what = a[1];
  const std::string command = "transfer " + what;
  bool download = false;
  if (what == "move") {
    if (a.size() < 3 || (a[2] != "upload" && a[2] != "download"))
      return UsageError("move takes upload or download first, with their arguments\n" + std::string(usage));
    // Removing the direction word leaves move with the same positions as upload or download: a[2]
    // PROCESS, a[3] the computer, then the paths and KIND.
    download = a[2] == "download";
    a.erase(a.begin() + 2);
  }
  // Operands after "transfer WHAT": mkdir 3 (PROCESS COMPUTER PATH), rename 4, move 5. Example:
  // {transfer, mkdir, P, C, X} has size 5 = 3 + 2.
  const std::size_t count = what == "mkdir" ? 3 : what == "rename" ? 4 : 5;
  if (a.size() != count + 2) return UsageError(usage);
  const std::string& process = a[2];
  std::string computer = a[3], from, to;
  if (what == "mkdir") {
    to = a[4];
  } else if (what == "rename") {
    // Example for the rule below: FROM C:\Docs\a.txt with TO b.txt gives C:\Docs\b.txt. A TO with
    // a backslash is used as given.
    from = a[4];
    to = a[5];
    // A bare name stays in the folder of what it renames.
    if (to.find('\\') == std::string::npos) to = std::string(host::DirectoryPart(from)) + "\\" + to;
  } else {
    int kind = 0;
    // KIND sits where upload and download put it: upload FROM TO KIND, so a[6]; download FROM KIND
    // TO, so a[5].
    const std::string& kindText = download ? a[5] : a[6];
    if (!ParseKind(kindText, kind)) return UsageError("KIND must be a whole number: '" + kindText + "'");
    from = a[4];
    to = download ? a[6] : a[5];
    // With URL paths, the path on the other computer (download's FROM, upload's TO) is a URL. Its
    // computer replaces the address argument, and its path replaces the URL.
    if (kind == messaging::kPathIsUrl) {
      const messaging::UrlParts parts = messaging::ParseUrl(download ? from : to);
      computer = parts.Computer;
      (download ? from : to) = parts.Path;
    }
  }
  // Trailing backslashes name the same folder; the name is what comes before them.
  while (to.size() > 3 && to.back() == '\\') to.pop_back();
  if (std::string why = host::NewPathProblem(to); !why.empty()) return Refuse(command, to + " " + why);
  // Checked after the new name, so a bad name is refused even when the computer is not known.
  if (std::string why = NotInCluster(command, computer); !why.empty()) return Refuse(command, why);
  // What this computer holds is looked at now; the service looks again, as it does for a peer.
  const bool sourceHere = what == "move" ? (download ? messaging::IsThisComputer(computer) : true)
                                         : messaging::IsThisComputer(computer);
  // from is empty for mkdir, so nothing is looked at there.
  if (!from.empty() && sourceHere)
    if (std::string why = transfer::ExistingItemProblem(from); !why.empty()) return Refuse(command, why);
  // A move between computers takes files only. A move within one computer may take a folder, since
  // it is a rename.
  if (what == "move" && sourceHere && !messaging::IsThisComputer(computer) && host::IsDirectory(from))
    return Refuse(command, from + " is a folder; between computers only files are moved");
  const transfer::JobRecords records(cluster::ClusterShare::Locate());
  // Checked before the request is queued, so --wait without a cluster queues nothing.
  if (wait && !records.valid())
    return Refuse(command, "--wait follows the job's record in the cluster share, and this computer belongs to no "
                           "cluster (FileLoc names no \"QORC Cluster Nodes\"); run 'qor init --cluster SHAREDIR'");
  ApplyLogSwitch(inv);
  // Every file operation gets a job id, with or without --wait.
  const std::string jobId = transfer::NewJobId(status::LocalId());
  host::Result sent = what == "mkdir"    ? messaging::RequestMakeFolder(process, computer, to, jobId)
                      : what == "rename" ? messaging::RequestRename(process, computer, from, to, jobId, ifExists)
                                         : messaging::RequestMove(process, download, computer, from, to, jobId, ifExists);
  // Example: "transfer rename C:\a.txt -> C:\b.txt". A mkdir shows only its path.
  const std::string shown = command + " " + (from.empty() ? to : from + " -> " + to);
  const int code = Outcome(shown, sent);
  // A failed request, or one not waited for, ends here with Outcome's code.
  if (code != 0 || !wait) return code;
  return FollowJob(shown, jobId, timeout);
}

}  // namespace

int RunTransfer(const Invocation& inv) {
  const char* usage =
      "usage: qor transfer upload PROCESS TARGET FROM TO KIND [OPTIONS]\n"
      "       qor transfer download PROCESS SOURCE FROM KIND TO [OPTIONS]\n"
      "       qor transfer delete PROCESS COMPUTER PATH KIND [--wait [--timeout S]]\n"
      "       qor transfer mkdir PROCESS COMPUTER PATH [--wait [--timeout S]]\n"
      "       qor transfer rename PROCESS COMPUTER FROM TO [OPTIONS]\n"
      "       qor transfer move upload PROCESS TARGET FROM TO KIND [OPTIONS]\n"
      "       qor transfer move download PROCESS SOURCE FROM KIND TO [OPTIONS]";
  const char* help =
      "  upload    copies FROM, a file of this computer, to TO on computer TARGET\n"
      "  download  copies FROM on computer SOURCE to TO on this computer\n"
      "  delete    deletes PATH on COMPUTER\n"
      "  mkdir     makes the folder PATH on COMPUTER (its parent folder must exist)\n"
      "  rename    renames (or moves within COMPUTER) the file or folder FROM to TO; a TO without\n"
      "            a backslash is a new name in FROM's folder\n"
      "  move      moves a file as upload or download copies it: the copy is verified, and only once\n"
      "            it arrived is the source deleted. With both ends on one computer it is a rename\n"
      "            (a file onto another file system of it is copied, verified, then deleted)\n"
      "PROCESS is the program the request is made for (KELO for Kelodesk). TARGET, SOURCE and\n"
      "COMPUTER are computer addresses ('qor nodes' lists them; 0.0.0.0 is this computer). KIND 1:\n"
      "the paths are Windows paths (C:\\Docs\\a.txt); KIND 2: the path on the other computer is a\n"
      "qor URL (qor://B/C:\\Docs\\a.txt) that names the computer, and the address argument is\n"
      "ignored. The transfer service (oska) carries the request out and logs how it ended in\n"
      "OSKA.log on both computers; each request gets a job, which 'qor jobs' lists.\n"
      "Options:\n"
      "  --wait         follow the job until it ends: a progress bar on a terminal (plain lines\n"
      "                 otherwise); exit 0 once the file has arrived and was verified (or was\n"
      "                 deleted), 1 with the reason when the job failed, was skipped or cancelled\n"
      "  --timeout S    with --wait: give up waiting after S seconds (exit 124); the job goes on\n"
      "  --if-exists replace|keep-both|skip\n"
      "                 what to do when a file of that name is already at TO: replace it, keep it\n"
      "                 and copy under a free name (\"a (2).txt\"), or skip the copy. Without it the\n"
      "                 service replaces the file, as it does for requests of other programs.\n"
      "                 A rename or a move never replaces anything unless replace is given (and\n"
      "                 then only a file by a file); without it an existing target makes it fail.\n"
      "New names must be names every computer can hold and show: no \\ / : * ? \" < > |, no\n"
      "control character, no leading dot, no leading or trailing blank, no trailing dot, no\n"
      "device name (CON, NUL, COM1, ...). Older transfer services ignore mkdir, rename and move.\n"
      "A copy with both ends on this computer is made at once, unless --wait asks to follow it:\n"
      "then it goes through the service too.\n"
      "Exit codes: 0 done (or, without --wait, asked), 1 refused or not done, 2 bad command line,\n"
      "124 --timeout passed.\n";
  // Help is given only when it stands alone after the command word. Anywhere else, --help is an
  // unknown option.
  if (inv.args.size() == 2 && (inv.args[1] == "--help" || inv.args[1] == "-h" || inv.args[1] == "help")) {
    std::cout << usage << "\n" << help;
    return 0;
  }
  // Options may stand anywhere after the command word; the rest are the request's arguments.
  std::vector<std::string> a{inv.args.empty() ? std::string() : inv.args[0]};
  bool wait = false;
  double timeout = -1;
  std::string ifExists;
  for (std::size_t i = 1; i < inv.args.size(); ++i) {
    const std::string& arg = inv.args[i];
    std::string option = arg, value;
    // Both "--timeout 5" and "--timeout=5" take a value. "--wait" never does.
    const bool takesValue = arg == "--timeout" || arg == "--if-exists" || arg.rfind("--timeout=", 0) == 0 ||
                            arg.rfind("--if-exists=", 0) == 0;
    if (takesValue) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        option = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      } else if (i + 1 < inv.args.size()) {
        value = inv.args[++i];
      } else {
        // An option that needs a value but is the last word is a usage error.
        return UsageError(option + " needs a value\n" + usage);
      }
    }
    if (arg == "--wait") {
      wait = true;
    } else if (option == "--timeout") {
      double t = 0;
      const char* end = value.data() + value.size();
      const auto [ptr, ec] = std::from_chars(value.data(), end, t);
      // Rejects empty text, trailing characters, negatives, a NaN (the >= test fails for it) and
      // values over 1e9, infinity included. Example: "30" and "0.5" pass; "-1" and "1e10" do not.
      if (value.empty() || ec != std::errc() || ptr != end || !(t >= 0) || t > 1e9)
        return UsageError("--timeout takes a number of seconds (0 or more), not '" + value + "'");
      timeout = t;
    } else if (option == "--if-exists") {
      // The words are mapped to the values the request carries: replace to Replace, keep-both to
      // KeepBoth, skip to Skip.
      if (value == "replace") ifExists = "Replace";
      else if (value == "keep-both") ifExists = "KeepBoth";
      else if (value == "skip") ifExists = "Skip";
      else return UsageError("--if-exists takes replace, keep-both or skip, not '" + value + "'");
    } else if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
      return UsageError("unknown option '" + arg + "'\n" + usage);
    } else {
      a.push_back(arg);
    }
  }
  if (a.size() < 2) return UsageError(usage);
  // A timeout without --wait is refused rather than ignored.
  if (timeout >= 0 && !wait) return UsageError("--timeout applies only with --wait");
  const std::string& what = a[1];
  if ((what == "delete" || what == "mkdir") && !ifExists.empty())
    return UsageError("--if-exists applies to copies, renames and moves, not to " + what);
  // These three forms take their own path, which checks its own counts and KIND.
  if (what == "mkdir" || what == "rename" || what == "move") return RunFileOperation(inv, a, wait, timeout, ifExists, usage);
  const auto expect = [&](std::size_t count) { return a.size() == count + 2; };
  int kind = 0;
  // The computer and path a request names once KIND is applied, as the request will see them.
  const auto resolve = [&](std::string computer, std::string path) {
    if (kind == messaging::kPathIsUrl) {
      const messaging::UrlParts parts = messaging::ParseUrl(path);
      computer = parts.Computer;
      path = parts.Path;
    }
    return std::pair{computer, path};
  };
  // The job the request gets. A copy here is made at once, as before, unless the caller waits
  // for it: then the service makes it, and its record says how it went.
  std::string jobId;
  const auto prepareJob = [&](const std::string& computer) -> std::string {
    if (wait) {
      const transfer::JobRecords records(cluster::ClusterShare::Locate());
      if (!records.valid())
        return "--wait follows the job's record in the cluster share, and this computer belongs to no cluster "
               "(FileLoc names no \"QORC Cluster Nodes\"); run 'qor init --cluster SHAREDIR'";
    }
    // A copy with both ends here and no --wait gets no job id, so jobId stays empty for it.
    if (wait || !messaging::IsThisComputer(computer)) jobId = transfer::NewJobId(status::LocalId());
    return {};
  };
  // Turns the queued request's Result into the exit code, then follows the job when --wait was
  // given.
  const auto finish = [&](const std::string& command, const host::Result& r) {
    const int code = Outcome(command, r);
    if (code != 0 || !wait) return code;
    return FollowJob(command, jobId, timeout);
  };
  if (what == "upload") {
    // Upload operands: PROCESS TARGET FROM TO KIND, at a[2] to a[6].
    if (!expect(5)) return UsageError(usage);
    if (!ParseKind(a[6], kind)) return UsageError("KIND must be a whole number: '" + a[6] + "'");
    ApplyLogSwitch(inv);
    const auto [computer, toPath] = resolve(a[3], a[5]);
    // The source of an upload is always on this computer, so it is checked by its path as typed.
    if (std::string why = NotASourceFile(a[4]); !why.empty()) return Refuse("transfer upload", why);
    if (std::string why = NotInCluster("transfer upload", computer); !why.empty()) return Refuse("transfer upload", why);
    if (std::string why = prepareJob(computer); !why.empty()) return Refuse("transfer upload", why);
    // The request gets the address and path as typed. resolve was used only for the checks above.
    std::string target = a[3], to = a[5];
    return finish("transfer upload " + a[4] + " -> " + a[5],
                  messaging::RequestUpload(a[2], target, a[4], to, kind, jobId, ifExists));
  }
  if (what == "download") {
    if (!expect(5)) return UsageError(usage);
    if (!ParseKind(a[5], kind)) return UsageError("KIND must be a whole number: '" + a[5] + "'");
    ApplyLogSwitch(inv);
    const auto [computer, fromPath] = resolve(a[3], a[4]);
    if (std::string why = NotInCluster("transfer download", computer); !why.empty())
      return Refuse("transfer download", why);
    // The download's TO is on this computer and is checked here, before the request is queued.
    if (std::string why = NotATarget(a[6]); !why.empty()) return Refuse("transfer download", why);
    // A remote source cannot be looked at from here, so only a source on this computer is checked.
    if (messaging::IsThisComputer(computer))
      if (std::string why = NotASourceFile(fromPath); !why.empty()) return Refuse("transfer download", why);
    if (std::string why = prepareJob(computer); !why.empty()) return Refuse("transfer download", why);
    std::string source = a[3], from = a[4];
    return finish("transfer download " + a[4] + " -> " + a[6],
                  messaging::RequestDownload(a[2], source, from, kind, a[6], jobId, ifExists));
  }
  if (what == "delete") {
    if (!expect(4)) return UsageError(usage);
    if (!ParseKind(a[5], kind)) return UsageError("KIND must be a whole number: '" + a[5] + "'");
    ApplyLogSwitch(inv);
    const auto [computer, path] = resolve(a[3], a[4]);
    if (std::string why = NotInCluster("transfer delete", computer); !why.empty()) return Refuse("transfer delete", why);
    // A deletion on this computer needs the path to exist. A path on another computer is left for
    // the service to check.
    if (messaging::IsThisComputer(computer) && !host::Exists(path))
      return Refuse("transfer delete", "no file " + path + " on this computer");
    if (std::string why = prepareJob(computer); !why.empty()) return Refuse("transfer delete", why);
    // A deletion always goes through the service, so it always has a job.
    if (jobId.empty()) jobId = transfer::NewJobId(status::LocalId());
    std::string target = a[3], p = a[4];
    // The request gets the typed address and path, with KIND so that the service can resolve a
    // URL.
    return finish("transfer delete " + a[4], messaging::RequestDelete(a[2], target, p, kind, jobId));
  }
  // Forms not handled above, such as a misspelled word, give a usage error with exit 2.
  return UsageError(std::string("unknown transfer '") + what + "'\n" + usage);
}

}  // namespace qor::admin
