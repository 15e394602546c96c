/*
 * Builds and recognises the names of a job's files in a spool folder. The name functions join a
 * stem or id to the header's suffixes, and ParseSpoolName goes the other way, giving a listed
 * name's kind and stem. A name starting with a dot is tried only against the hidden suffixes, and
 * any other name only against the job and data suffixes.
 */
#include "transfer/SpoolNames.h"

namespace qor::transfer {
namespace {

std::string Hidden(std::string_view id, std::string_view suffix) {
  std::string s = ".";
  s.append(id).append(suffix);
  return s;
}

// The stem of a name that ends with suffix after at least one character of its own.
bool StemBefore(std::string_view name, std::string_view suffix, std::size_t from, std::string& stem) {
  // The name must be longer than from plus the suffix, so the stem keeps at least one character:
  // ".part" with from 1 is refused, while ".a.part" gives "a".
  if (name.size() <= from + suffix.size() || !name.ends_with(suffix)) return false;
  stem = std::string(name.substr(from, name.size() - from - suffix.size()));
  return true;
}

}  // namespace

std::string JobFileName(std::string_view stem) { return std::string(stem) + std::string(kJobSuffix); }
std::string DataFileName(std::string_view stem) { return std::string(stem) + std::string(kDataSuffix); }
std::string PartFileName(std::string_view id) { return Hidden(id, kPartSuffix); }
std::string CheckpointFileName(std::string_view id) { return Hidden(id, kCheckpointSuffix); }
std::string CheckpointTempFileName(std::string_view id) { return CheckpointFileName(id) + ".new"; }
std::string CheckedFileName(std::string_view stem) { return Hidden(stem, kCheckedSuffix); }

std::string InFolder(std::string_view folder, std::string_view name) {
  std::string s(folder);
  s += '\\';
  s.append(name);
  return s;
}

SpoolName ParseSpoolName(std::string_view name) {
  SpoolName n;
  if (name.starts_with('.')) {
    if (StemBefore(name, kPartSuffix, 1, n.stem)) n.kind = SpoolFile::Part;
    else if (StemBefore(name, kCheckpointSuffix, 1, n.stem)) n.kind = SpoolFile::Checkpoint;
    else if (StemBefore(name, kCheckedSuffix, 1, n.stem)) n.kind = SpoolFile::Checked;
  } else {
    if (StemBefore(name, kJobSuffix, 0, n.stem)) n.kind = SpoolFile::Job;
    else if (StemBefore(name, kDataSuffix, 0, n.stem)) n.kind = SpoolFile::Data;
  }
  if (n.kind == SpoolFile::Other) n.stem.clear();
  return n;
}

}  // namespace qor::transfer
