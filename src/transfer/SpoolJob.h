#pragma once
// A job that one computer's transfer service leaves in another computer's spool folder:
//   Deliver  the data file beside the job goes to ToPath on the spool's computer
//   Fetch    copy FromPath of the spool's computer to ToPath on computer From
//   Delete   remove ToPath on the spool's computer
//   MakeFolder  make the folder ToPath on the spool's computer
//   Rename   give FromPath of the spool's computer the path ToPath there
//   Move     as Fetch, and once the copy arrived (a Report DONE comes back) FromPath goes
// (the last three from newer services: an older one takes them for no job and drops them)
//   Report   how a job that computer From carried out for the spool's computer ended (Result),
//            so that the computer that asked has it in its log too
// One "Keyword value" line each, CR LF ended. Newer services add the job's record (JobId), what
// to do with an existing target (IfExists), and for Deliver the data's size and checksum (XXH3
// over the XXH3 of each block of BlockSize bytes) and the copy that wrote it (Run); an older
// service's job has none of them.
#include <cstdint>
#include <optional>
#include <string>

namespace qor::transfer {

struct SpoolJob {
  std::string action;  // Deliver, Fetch, Delete or Report
  std::string from;    // the computer that wrote the job
  std::string fromPath;
  std::string toPath;
  std::string result;  // Report only: one line, "DONE ..." or "FAILED ..."
  std::string jobId;   // empty from older services
  std::string ifExists;
  std::int64_t size = -1;        // Deliver: the data's bytes; -1 unknown
  std::string checksum;          // Deliver: 16 hex digits; empty: not checked
  std::int64_t blockSize = 0;    // the block size the checksum was made with
  std::string run;               // Deliver: the copy that wrote the data, as its checkpoints name
                                 // it (16 hex digits); empty: not said

  std::string Serialize() const;
  // Empty when the text is no job (unknown action, no sender, paths missing).
  static std::optional<SpoolJob> Parse(const std::string& text);
};

}  // namespace qor::transfer
