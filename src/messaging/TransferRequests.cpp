#include "messaging/Messaging.h"
#include "messaging/MessagingState.h"

#include "cfp/Cfp.h"
#include "host/FileOps.h"

#include <cerrno>
#include <cstring>

namespace qor::messaging {

namespace {

void TakeFromUrl(const std::string& url, std::string& computer, std::string& path) {
  UrlParts parts = ParseUrl(url);
  computer = parts.Computer;
  path = parts.Path;
}

using Code = host::Result::Code;

// The service reads a request line by line; a path or computer holding a line end would add
// directives of its own (a second ToPath, say). No real file name holds one.
bool RequestFieldsOk(std::initializer_list<std::string_view> fields) {
  for (std::string_view f : fields)
    if (!detail::IsOneLine(f)) return false;
  return true;
}

host::Result FieldsRefused(const std::string& what) {
  return cfp::Failure(Code::Refused, what, "a computer or path holds a line end");
}

host::Result CopyHere(const std::string& fromPath, const std::string& toPath) {
  // A failed local copy leaves nothing behind; the pending-file notice then never clears.
  errno = 0;
  if (host::Copy(fromPath, toPath, /*replace=*/true)) return host::Result::Ok();
  const int e = errno;
  return cfp::Failure(Code::Unavailable, "Copy " + fromPath + " to " + toPath,
                      e ? std::strerror(e) : "the copy failed");
}

// The lines newer askers add: the job's record and what to do with an existing target.
// Nothing another program can write becomes a line of its own: both must be one plain word.
std::string JobLines(const std::string& jobId, const std::string& ifExists) {
  std::string s;
  if (!jobId.empty()) s += "JobId " + jobId + "\r\n";
  if (!ifExists.empty()) s += "IfExists " + ifExists + "\r\n";
  return s;
}

host::Result JobLinesRefused(const std::string& what, const std::string& jobId, const std::string& ifExists) {
  auto plain = [](const std::string& s) {
    return s.size() <= 200 && s.find_first_of(" \t\r\n\\/:*?\"<>|=") == std::string::npos &&
           (s.empty() || s.front() != '.');
  };
  if (!plain(jobId)) return cfp::Failure(Code::Refused, what, "the job id is no plain name: " + jobId);
  if (!ifExists.empty() && ifExists != "Replace" && ifExists != "KeepBoth" && ifExists != "Skip")
    return cfp::Failure(Code::Refused, what, "IfExists must be Replace, KeepBoth or Skip, not " + ifExists);
  return host::Result::Ok();
}

}  // namespace

host::Result RequestUpload(const std::string& processName, std::string& targetComputer,
                           const std::string& fromPath, std::string& toPath, int pathKind,
                           const std::string& jobId, const std::string& ifExists) {
  if (MessagingDirectory().empty()) InitOska();
  if (pathKind == kPathIsUrl) TakeFromUrl(toPath, targetComputer, toPath);
  if (auto r = JobLinesRefused("Upload " + fromPath, jobId, ifExists); !r) return r;
  if (jobId.empty() && IsThisComputer(targetComputer)) return CopyHere(fromPath, toPath);
  if (!RequestFieldsOk({fromPath, toPath})) return FieldsRefused("Upload " + fromPath);
  return SendText(processName, targetComputer,
                  "fteAction Copy\r\nFromPath " + fromPath + "\r\nToPath " + toPath + "\r\n" +
                      JobLines(jobId, ifExists));
}

host::Result RequestDownload(const std::string& processName, std::string& sourceComputer,
                             std::string& fromPath, int pathKind, const std::string& toPath,
                             const std::string& jobId, const std::string& ifExists) {
  if (MessagingDirectory().empty()) InitOska();
  if (pathKind == kPathIsUrl) TakeFromUrl(fromPath, sourceComputer, fromPath);
  if (auto r = JobLinesRefused("Download " + fromPath, jobId, ifExists); !r) return r;
  if (jobId.empty() && IsThisComputer(sourceComputer)) return CopyHere(fromPath, toPath);
  if (!RequestFieldsOk({sourceComputer, fromPath, toPath})) return FieldsRefused("Download " + fromPath);
  // The computer to fetch from travels in the body; the message itself is addressed to no one.
  return SendText(processName, "[don't]",
                  "fteAction Copy\r\nFromName " + sourceComputer + "\r\nFromPath " + fromPath +
                      "\r\nToPath " + toPath + "\r\n" + JobLines(jobId, ifExists));
}

host::Result RequestDelete(const std::string& processName, std::string& computer, std::string& path,
                           int pathKind, const std::string& jobId) {
  if (MessagingDirectory().empty()) InitOska();
  if (pathKind == kPathIsUrl) TakeFromUrl(path, computer, path);
  if (auto r = JobLinesRefused("Delete " + path, jobId, {}); !r) return r;
  // Deleting always goes through the service, even on this computer.
  if (!RequestFieldsOk({path})) return FieldsRefused("Delete " + path);
  return SendText(processName, computer, "fteAction Delete\r\nToPath " + path + "\r\n" + JobLines(jobId, {}));
}

host::Result RequestMakeFolder(const std::string& processName, const std::string& computer, const std::string& path,
                               const std::string& jobId) {
  if (MessagingDirectory().empty()) InitOska();
  if (auto r = JobLinesRefused("New folder " + path, jobId, {}); !r) return r;
  if (!RequestFieldsOk({computer, path})) return FieldsRefused("New folder " + path);
  return SendText(processName, computer, "fteAction MakeFolder\r\nToPath " + path + "\r\n" + JobLines(jobId, {}));
}

host::Result RequestRename(const std::string& processName, const std::string& computer, const std::string& fromPath,
                           const std::string& toPath, const std::string& jobId, const std::string& ifExists) {
  if (MessagingDirectory().empty()) InitOska();
  if (auto r = JobLinesRefused("Rename " + fromPath, jobId, ifExists); !r) return r;
  if (!RequestFieldsOk({computer, fromPath, toPath})) return FieldsRefused("Rename " + fromPath);
  return SendText(processName, computer,
                  "fteAction Rename\r\nFromPath " + fromPath + "\r\nToPath " + toPath + "\r\n" +
                      JobLines(jobId, ifExists));
}

host::Result RequestMove(const std::string& processName, bool download, const std::string& computer,
                         const std::string& fromPath, const std::string& toPath, const std::string& jobId,
                         const std::string& ifExists) {
  if (MessagingDirectory().empty()) InitOska();
  if (auto r = JobLinesRefused("Move " + fromPath, jobId, ifExists); !r) return r;
  if (!RequestFieldsOk({computer, fromPath, toPath})) return FieldsRefused("Move " + fromPath);
  // Addressed as a copy is: an upload names the computer it goes to, a download the one it
  // comes from in its body.
  if (download)
    return SendText(processName, "[don't]",
                    "fteAction Move\r\nFromName " + computer + "\r\nFromPath " + fromPath + "\r\nToPath " + toPath +
                        "\r\n" + JobLines(jobId, ifExists));
  return SendText(processName, computer,
                  "fteAction Move\r\nFromPath " + fromPath + "\r\nToPath " + toPath + "\r\n" + JobLines(jobId, ifExists));
}

}  // namespace qor::messaging
