#pragma once
// The store's five caches of answers. Every slot carries the stamp of the file it came from
// and is used only while the file still has that stamp; comparisons are exact (letter case
// counts), unlike key comparisons inside a file. Part of the one Store object (Store.h).
#include "databank/RoundRobin.h"

#include <string>

namespace qor::databank {

class StoreCaches {
 public:
  struct EntrySlot {  // read cache and write cache
    std::string path, stamp, key, value;
  };
  struct SerialSlot {
    std::string name, stamp, prefix;
    int next = 0;
  };
  struct LineCountSlot {
    std::string name, stamp;
    int count = 0;
  };
  struct LineSlot {
    std::string name, stamp;
    int line = 0;
    std::string key, value;
  };

  // Read or write cache slot for (resolved path, key) under the current stamp.
  const EntrySlot* FindEntry(const RoundRobin<EntrySlot>& cache, const std::string& path,
                             const std::string& stamp, const std::string& key) const;
  // Write-cache slot that already records this value (compared trimmed, exactly).
  const EntrySlot* FindWritten(const std::string& path, const std::string& stamp, const std::string& key,
                               const std::string& value) const;
  const SerialSlot* FindSerial(const std::string& name, const std::string& stamp, const std::string& prefix) const;
  const LineCountSlot* FindLineCount(const std::string& name, const std::string& stamp) const;
  const LineSlot* FindLine(const std::string& name, const std::string& stamp, int line) const;

  // Empties every slot whose named fields, trimmed and upper-cased, equal the text.
  void Forget(const std::string& upperText);
  void Clear();

  RoundRobin<EntrySlot> read;
  RoundRobin<EntrySlot> write;
  RoundRobin<SerialSlot> serial;
  RoundRobin<LineCountSlot> lineCount;
  RoundRobin<LineSlot> line;
};

}  // namespace qor::databank
