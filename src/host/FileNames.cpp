/*
 * Checks one proposed name, or the last part of a full Windows path, against a fixed order of
 * tests and returns the reason of the first that fails, or an empty string when all pass.
 * NewPathProblem checks only the drive prefix itself, hands the final part to NameProblem and
 * wraps its reason after the quoted name.
 */
#include "host/FileNames.h"

#include "host/Prefix.h"

#include <array>

namespace qor::host {

std::string NameProblem(std::string_view name) {
  if (name.empty()) return "is no name: it is empty";
  if (name == "." || name == "..") return "names a folder's place, not a file";
  if (name.size() > 255) return "is longer than 255 bytes";
  if (name.front() == '.') return "begins with a dot: the browsers hide such names";
  if (name.front() == ' ' || name.back() == ' ') return "begins or ends with a blank, which requests trim away";
  if (name.back() == '.') return "ends with a dot, which Windows drops";
  // Walks by character: one byte for ASCII, otherwise the length Utf8Length gives, where zero is
  // taken as a broken sequence; a two-byte character advances i by 2.
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return "holds a control character, which no window can show";
    if (c < 0x80) {
      if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
        return "holds one of \\ / : * ? \" < > |, which no Windows name may hold";
      ++i;
      continue;
    }
    const std::size_t n = Utf8Length(name, i);
    if (n == 0) return "is not valid UTF-8 text, so no window can show it";
    // U+0080 to U+009F: the C1 controls.
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0)
      return "holds a control character, which no window can show";
    i += n;
  }
  // The devices Windows reserves, with or without an extension.
  const std::string stem = Upper(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 4> kDevices{"CON", "PRN", "AUX", "NUL"};
  bool device = false;
  for (auto d : kDevices) device = device || stem == d;
  // COM and LPT count only with a single digit 1 to 9: "lpt3.log" is refused, while "COM0" and
  // "COM10" pass.
  if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' && stem[3] <= '9')
    device = true;
  if (device) return "is the name of a device on Windows";
  return {};
}

std::string NewPathProblem(std::string_view winPath) {
  if (winPath.size() < 3 || winPath[1] != ':' || winPath[2] != '\\')
    return "is no full path (a drive letter, a colon and a backslash first)";
  const std::string_view name = FileNamePart(winPath);
  // Only a three-character path such as "C:\" gets this reason; any other empty final part goes to
  // NameProblem, which calls it empty.
  if (name.empty() && winPath.size() == 3) return "is a drive, not a file or folder";
  if (std::string why = NameProblem(name); !why.empty()) return "names \"" + Printable(name) + "\", which " + why;
  return {};
}

}  // namespace qor::host
