#pragma once
// The names a transfer gives the files of a job, in a spool folder and beside a target folder.
// A sending service hands a job over as "<stem>.dat" (the data, written first) and "<stem>.job"
// (written last: once a reader sees it, the data is whole). Its own temporaries are hidden:
// "." + id + ".part" (a copy still growing), ".ckpt" beside it (how far the copy went),
// ".checked" (what the receiving side found of data still arriving). Every program of the
// family and every older service reads these names: they never change.
//
// Plain functions of text; any thread.
#include <string>
#include <string_view>

namespace qor::transfer {

inline constexpr std::string_view kJobSuffix = ".job";
inline constexpr std::string_view kDataSuffix = ".dat";
inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::string_view kCheckpointSuffix = ".ckpt";
inline constexpr std::string_view kCheckedSuffix = ".checked";

std::string JobFileName(std::string_view stem);         // stem + ".job"
std::string DataFileName(std::string_view stem);        // stem + ".dat"
std::string PartFileName(std::string_view id);          // "." + id + ".part"
std::string CheckpointFileName(std::string_view id);    // "." + id + ".ckpt"
// Where a copy writes its checkpoint before renaming it over the last one.
std::string CheckpointTempFileName(std::string_view id);  // "." + id + ".ckpt.new"
std::string CheckedFileName(std::string_view stem);     // "." + stem + ".checked"

// A name inside a folder (both Windows paths).
std::string InFolder(std::string_view folder, std::string_view name);

// What a name in a spool folder is, and the job it belongs to (its stem or id, never empty).
enum class SpoolFile { Other, Job, Data, Part, Checkpoint, Checked };
struct SpoolName {
  SpoolFile kind = SpoolFile::Other;
  std::string stem;
};
SpoolName ParseSpoolName(std::string_view name);

}  // namespace qor::transfer
