// The databank store against SQLite on the same 1,000 keys, measured in the same run.
// Prints Google Benchmark's table, then each figure as a ratio to its SQLite baseline.
#include "databank/Databank.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace qor;
namespace fs = std::filesystem;

// Both the databank file and each SQLite table hold this many entries, and Key and Value number
// them from 1000, so every key has the same width: Key(0) is "Key1000" and Key(999) is "Key1999".
constexpr int kKeys = 1000;
const std::string kBank = "C:\\Bench\\Bank";
const std::string kList = "C:\\Bench\\List";
// The directory made by mkdtemp: it holds the prefix and the SQLite files, and main removes it
// after the run.
std::string g_root;

std::string Key(int i) { return "Key" + std::to_string(1000 + i); }
std::string Value(int i) { return "Value of entry number " + std::to_string(1000 + i); }

// Builds a fresh computer in a temporary directory before any benchmark runs. QOR_PREFIX is set
// and the other variables are unset before the prefix and databanks are reset and initialised, so
// that state is taken from this environment. It then writes two CRLF files: the bank with
// Key=Value lines, and the list with File1 to File1000 entries.
void MakeComputer() {
  char tmpl[] = "/tmp/kelo-bench-databank-XXXXXX";
  g_root = ::mkdtemp(tmpl);
  ::setenv("QOR_PREFIX", (g_root + "/prefix").c_str(), 1);
  for (const char* v : {"QOR_PROGRAM_DIR", "QOR", "TEMP", "TMP"}) ::unsetenv(v);
  host::ResetPrefix();
  host::SetProgramName("QOR");
  databank::ResetForTests();
  databank::InitDatabanks();
  (void)host::MakeDirectories("C:\\Bench");
  std::string bank, list;
  for (int i = 0; i < kKeys; ++i) {
    bank += Key(i) + "=" + Value(i) + "\r\n";
    // Serial names start at 1, e.g. i = 0 gives "File1=Value of entry number 1000"; BM_NextSerial
    // counts these entries.
    list += "File" + std::to_string(i + 1) + "=" + Value(i) + "\r\n";
  }
  (void)host::WriteWhole(kBank, bank);
  (void)host::WriteWhole(kList, list);
}

// --- the store

void BM_QueryCached(benchmark::State& state) {
  // Key(500) is "Key1500". The untimed query before the loop loads the entry, so the loop measures
  // only repeated queries.
  const std::string key = Key(kKeys / 2);
  databank::Query(kBank, key);
  for (auto _ : state) benchmark::DoNotOptimize(databank::Query(kBank, key));
}

void BM_QueryUncached(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  // The argument picks the key's position in the file: 0 gives Key(0), 1 gives Key(500) and 2
  // gives Key(999). This shows how an uncached lookup's cost grows with the position.
  const std::string key = Key(which == 0 ? 0 : which == 1 ? kKeys / 2 : kKeys - 1);
  databank::SetNoCache(true);
  for (auto _ : state) benchmark::DoNotOptimize(databank::Query(kBank, key));
  // Caching is turned back on so the benchmarks that follow are not run uncached.
  databank::SetNoCache(false);
}

void BM_SetInPlace(benchmark::State& state) {
  const std::string key = Key(kKeys / 2);
  std::string a = Value(kKeys / 2), b = a;
  // b has the same length as a, e.g. "...number 1500" becomes "...number 150x". Alternating a and
  // b makes every Set a real change of the same size.
  b.back() = 'x';  // one byte differs, whatever the letter case
  bool flip = false;
  for (auto _ : state) {
    (void)databank::Set(kBank, key, flip ? a : b);
    flip = !flip;
  }
  (void)databank::Set(kBank, key, a);
}

// Works on a copy so that kBank keeps its 1,000 entries for the other benchmarks. n makes each key
// new (New0, New1, ...), so each Set adds an entry.
void BM_SetAppended(benchmark::State& state) {
  int n = 0;
  const std::string bank = "C:\\Bench\\Appended";
  (void)host::Copy(kBank, bank, true);
  for (auto _ : state) (void)databank::Set(bank, "New" + std::to_string(n++), "appended value");
}

void BM_SetStandard(benchmark::State& state) {
  // Removing a key that is not there still rewrites all 1,000 entries under the swap lock.
  for (auto _ : state) (void)databank::Set(kBank, "NoSuchKey", "");
}

void BM_NextSerial(benchmark::State& state) {
  for (auto _ : state) {
    std::string prefix = "File";
    // Dropping the cached count each time makes every NextSerial count the 1,000 list entries
    // again.
    databank::ForgetCached(prefix);  // count again, as after a change by another program
    benchmark::DoNotOptimize(databank::NextSerial(kList, "File"));
  }
}

// --- SQLite baselines: prepared statements on the same 1,000 keys

struct Sqlite {
  sqlite3* db = nullptr;
  // Replaces any earlier file, optionally switches to WAL with synchronous=NORMAL, then inserts
  // the 1,000 pairs inside one transaction: BEGIN is sent with CREATE TABLE and COMMIT follows the
  // loop.
  explicit Sqlite(const std::string& file, bool wal) {
    fs::remove(file);
    sqlite3_open(file.c_str(), &db);
    if (wal) sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO kv VALUES(?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < kKeys; ++i) {
      const std::string k = Key(i), v = Value(i);
      // SQLITE_TRANSIENT makes SQLite copy the text, because k and v are destroyed at the end of
      // each pass.
      sqlite3_bind_text(ins, 1, k.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, v.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  }
  ~Sqlite() { sqlite3_close(db); }
};

void BM_SqliteSelect(benchmark::State& state) {
  Sqlite s(g_root + "/select.db", false);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s.db, "SELECT value FROM kv WHERE key = ?", -1, &st, nullptr);
  const std::string key = Key(kKeys / 2);
  for (auto _ : state) {
    // SQLITE_STATIC is enough because key outlives the statement. The reset after each step lets
    // the same prepared statement run again.
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}

// With wal the UPDATE runs in WAL mode with synchronous=NORMAL. Without it the database keeps its
// default journal, and each UPDATE commits on its own in autocommit. It alternates values as
// BM_SetInPlace does, so the two compare like for like.
void SqliteUpdate(benchmark::State& state, bool wal) {
  Sqlite s(g_root + (wal ? "/wal.db" : "/journal.db"), wal);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s.db, "UPDATE kv SET value = ? WHERE key = ?", -1, &st, nullptr);
  const std::string key = Key(kKeys / 2);
  std::string a = Value(kKeys / 2), b = a;
  b.back() = 'x';
  bool flip = false;
  for (auto _ : state) {
    const std::string& v = flip ? a : b;
    sqlite3_bind_text(st, 1, v.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, key.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
    flip = !flip;
  }
  sqlite3_finalize(st);
}
void BM_SqliteUpdateWal(benchmark::State& state) { SqliteUpdate(state, true); }
void BM_SqliteUpdateJournal(benchmark::State& state) { SqliteUpdate(state, false); }

// Keeps every run's time per iteration (ns) by name, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keyed by the full benchmark name with its suffix, e.g. "BM_SqliteSelect/min_time:0.200"; main
  // looks runs up by these exact strings.
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    // The adjusted real time is per iteration in the run's own unit, so it is converted to
    // nanoseconds: 2.5 in kMicrosecond becomes 2500. The runs are then passed on, so the console
    // table still prints.
    for (const auto& r : runs) ns[r.benchmark_name()] = r.GetAdjustedRealTime() * Scale(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  static double Scale(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      // The nanosecond unit and any other unit fall here, keeping the value unchanged.
      default: return 1;
    }
  }
};

}  // namespace

// The MinTime and Iterations settings become part of each run's name, which the ratio names in
// main must match.
BENCHMARK(BM_SqliteSelect)->MinTime(0.2);
BENCHMARK(BM_SqliteUpdateWal)->MinTime(0.2);
BENCHMARK(BM_SqliteUpdateJournal)->MinTime(0.5);
BENCHMARK(BM_QueryCached)->MinTime(0.2);
BENCHMARK(BM_QueryUncached)->Arg(0)->Arg(1)->Arg(2)->MinTime(0.2);
BENCHMARK(BM_SetInPlace)->MinTime(0.2);
BENCHMARK(BM_SetAppended)->Iterations(1000);
BENCHMARK(BM_SetStandard)->MinTime(0.2);
BENCHMARK(BM_NextSerial)->MinTime(0.3);

int main(int argc, char** argv) {
  MakeComputer();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.ns;
  auto ratio = [&](const char* what, const std::string& name, const std::string& base, const char* target) {
    // Leaves out a line whose run or baseline is absent, e.g. after --benchmark_filter. A zero
    // baseline is also left out, which avoids dividing by zero.
    if (!t.count(name) || !t.count(base) || t[base] <= 0) return;
    // Prints microseconds and the ratio: 3000 ns against a 1500 ns baseline prints "3.00 us = 2.00
    // x".
    std::printf("%-44s %10.2f us  = %8.2f x %-24s %s\n", what, t[name] / 1e3, t[name] / t[base], base.c_str(), target);
  };
  const std::string sel = "BM_SqliteSelect/min_time:0.200";
  const std::string wal = "BM_SqliteUpdateWal/min_time:0.200";
  const std::string jrn = "BM_SqliteUpdateJournal/min_time:0.500";
  std::printf("\nRatios against SQLite measured in this run (lower is better):\n");
  ratio("cached Query", "BM_QueryCached/min_time:0.200", sel, "(target <= 1)");
  ratio("uncached Query, first key", "BM_QueryUncached/0/min_time:0.200", sel, "");
  ratio("uncached Query, middle key", "BM_QueryUncached/1/min_time:0.200", sel, "(target <= 10)");
  ratio("uncached Query, last key", "BM_QueryUncached/2/min_time:0.200", sel, "");
  ratio("Set in place", "BM_SetInPlace/min_time:0.200", wal, "(target <= 10)");
  ratio("Set appended (file grows to 2,000 entries)", "BM_SetAppended/iterations:1000", wal, "");
  ratio("Set by the standard method", "BM_SetStandard/min_time:0.200", wal, "");
  // The standard Set is compared with both SQLite update modes.
  ratio("Set by the standard method", "BM_SetStandard/min_time:0.200", jrn, "");
  ratio("NextSerial over a 1,000-entry list", "BM_NextSerial/min_time:0.300", sel, "");
  ratio("SQLite UPDATE, WAL + synchronous=NORMAL", wal, sel, "");
  ratio("SQLite UPDATE, autocommit, default journal", jrn, sel, "");
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing at exit.
  fs::remove_all(g_root, ec);
  return 0;
}
