// The benchmark: what one exported call costs, against the floor (the same platform calls
// made inline, Floor.cpp) and against a script's way (one `reg query` process per value).
// It prints Markdown tables. It changes the registry values of the catalogue, so it runs
// only in a test-bed prefix. Last, the cost of the record of originals as it grows with the
// users it names, in the process and as whole `qordex apply` runs.
//   bench [--samples N] [--passes N] [--seconds S] [--runs N] [--tool-only]
//         [--record-only] [--record-runs N]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CatalogueView.h"
#include "Floor.h"
#include "FloorTable.h"
#include "Handles.h"
#include "RegFormat.h"
#include "RegKey.h"
#include "Store.h"
#include "StoreDouble.h"
#include "TarnikS1.h"

namespace {

using bench::Export;
using bench::Floor;

double NowMs() {
  static const double perMs = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / perMs;
}

struct Stats {
  double median = 0, p95 = 0;
};

Stats Of(std::vector<double> samples) {
  Stats s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  s.median = samples[samples.size() / 2];
  s.p95 = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
  return s;
}

struct Library {
  tarnik::UniqueModule module;
  PFN_IsMutliOS IsMutliOS = nullptr;
  PFN_QordexRestore QordexRestore = nullptr;
  PFN_QordexOpti QordexOpti = nullptr;
  PFN_QordexNeedOpti QordexNeedOpti = nullptr;

  bool Call(Export what, int category, int item) const {
    switch (what) {
      case bench::exNeed: return QordexNeedOpti(category, item) != 0;
      case bench::exOpti: QordexOpti(category, item); return false;
      case bench::exRestore: QordexRestore(category, item); return false;
      case bench::exMultiOS: return IsMutliOS() != 0;
    }
    return false;
  }
};

template <typename F>
F Proc(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

struct Call {
  Export what;
  int category, item;
};

const char* ExportName(Export e) {
  switch (e) {
    case bench::exNeed: return "QordexNeedOpti";
    case bench::exOpti: return "QordexOpti";
    case bench::exRestore: return "QordexRestore";
    case bench::exMultiOS: return "IsMutliOS";
  }
  return "";
}

const char* CategoryName(int c) {
  const char* name = qordex::CategoryName(c);
  return *name ? name : "-";
}

// The calls of a status pass: every check the host's status makes, then the multi-OS test.
std::vector<Call> StatusPass() {
  std::vector<Call> calls;
  for (int c = 1; c <= 4; ++c)
    for (int i = 1; i <= 7; ++i) calls.push_back({bench::exNeed, c, i});
  calls.push_back({bench::exMultiOS, 0, 0});
  return calls;
}

// The mixed load of the thread table: every listed item checked, applied, checked and
// restored, and the multi-OS test once per round.
std::vector<Call> MixedLoad() {
  std::vector<Call> calls;
  for (int c = 1; c <= 4; ++c)
    for (int i : bench::ListedItems(c))
      for (Export e : {bench::exNeed, bench::exOpti, bench::exNeed, bench::exRestore}) calls.push_back({e, c, i});
  calls.push_back({bench::exMultiOS, 0, 0});
  return calls;
}

// Runs a program to its end, its output thrown away; false when it could not be started.
bool RunQuietly(const std::string& commandLine, DWORD* exitCode) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const tarnik::UniqueFileHandle nul(
      CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = nul.get();
  si.hStdError = nul.get();
  si.hStdInput = nullptr;
  PROCESS_INFORMATION pi = {};
  std::string line = commandLine;
  const bool started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  if (started) {
    const tarnik::UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    GetExitCodeProcess(process.get(), exitCode);
  }
  return started;
}

// One `reg query` process for one value, as a script asks.
void PeerQuery(const bench::PeerRead& r) {
  const char* root = r.root == HKEY_LOCAL_MACHINE ? "HKLM" : r.root == HKEY_CURRENT_USER ? "HKCU" : "HKCR";
  std::string line = "reg.exe query \"" + std::string(root) + "\\" + r.key + "\" /v \"" + r.name + "\"";
  if (r.view64) line += " /reg:64";
  DWORD code = 0;
  RunQuietly(line, &code);
}

// One whole run of a program, from its start to its exit, its output thrown away;
// milliseconds, or a negative number when it could not start or failed.
double TimeProcess(const std::string& commandLine) {
  const double t0 = NowMs();
  DWORD code = 1;
  if (!RunQuietly(commandLine, &code)) return -1;
  const double elapsed = NowMs() - t0;
  return code == 0 ? elapsed : -1;
}

// The tool as a script meets it: `qordex status` against a bare start of the same program
// (`qordex --version`), whole process, alternating, after one warm-up run of each.
void TimeTool(const std::string& qordex, int runs) {
  std::vector<double> bare, status;
  bool failed = false;
  for (int i = 0; i < runs + 1; ++i) {
    const double b = TimeProcess("\"" + qordex + "\" --version");
    const double s = TimeProcess("\"" + qordex + "\" status");
    failed |= b < 0 || s < 0;
    if (i > 0) bare.push_back(b), status.push_back(s);
  }
  const Stats b = Of(bare), s = Of(status);
  std::printf("\nThe tool, whole process (CreateProcess to exit, output to NUL), milliseconds, %d runs each\n\n", runs);
  std::printf("| command | median | p95 | ratio |\n|---|---:|---:|---:|\n");
  std::printf("| `qordex --version` | %.1f | %.1f | |\n", b.median, b.p95);
  std::printf("| `qordex status` | %.1f | %.1f | status/version %.2f |\n", s.median, s.p95, s.median / b.median);
  std::printf("\nGoal: `qordex status` at most 2 times `qordex --version` (%.2f)%s\n", s.median / b.median,
              failed ? "; a run FAILED" : "");
}

std::string Registry(HKEY root, const char* key, const char* name) {
  tarnik::RegKey h;
  DWORD type = 0;
  std::string data;
  if (h.Open(root, key, KEY_READ) != ERROR_SUCCESS || h.QueryData(name, &type, &data) != ERROR_SUCCESS ||
      type != REG_SZ)
    return "";
  return data.c_str();
}

// The full status pass, library and floor alternating, `passes` timed after two warm-ups.
void TimePass(const Library& lib, Floor& floor, const std::vector<Call>& pass, int passes, Stats* libStats,
              Stats* floorStats, bool* answersAgree) {
  std::vector<double> libPass, floorPass;
  *answersAgree = true;
  for (int p = 0; p < passes + 2; ++p) {
    for (int side = 0; side < 2; ++side) {
      const bool doLib = (side == 0) == ((p & 1) == 0);
      const double t0 = NowMs();
      for (const Call& c : pass) doLib ? lib.Call(c.what, c.category, c.item) : floor.Call(c.what, c.category, c.item);
      const double dt = NowMs() - t0;
      if (p >= 2) (doLib ? libPass : floorPass).push_back(dt);
    }
  }
  // The floor answers like the library, so that both make the same calls; one untimed pass
  // shows that they do.
  for (const Call& c : pass)
    if (lib.Call(c.what, c.category, c.item) != floor.Call(c.what, c.category, c.item)) *answersAgree = false;
  *libStats = Of(libPass);
  *floorStats = Of(floorPass);
}

// Whether the multi-OS test and the boot-menu check answer true: the boot store listed two
// or more systems, and the timeout was read.
const char* StoreAnswer(const Library& lib) {
  return lib.Call(bench::exMultiOS, 0, 0) ? "lists two or more systems; the timeout is read"
                                           : "lists at most one system, or cannot be read";
}

// Calls per second of `load` on `threads` host threads for `seconds`, each thread starting
// at its own place in the load.
template <typename Make>
double Throughput(int threads, double seconds, const std::vector<Call>& load, Make make) {
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> pool;
  const double start = NowMs();
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      auto caller = make();
      long n = 0;
      for (size_t i = (load.size() * t) / threads; !stop.load(std::memory_order_relaxed); ++i, ++n) {
        const Call& c = load[i % load.size()];
        caller(c);
      }
      calls += n;
    });
  }
  Sleep(static_cast<DWORD>(seconds * 1000));
  stop = true;
  for (std::thread& th : pool) th.join();
  const double elapsed = (NowMs() - start) / 1000.0;
  return calls / elapsed;
}

// ---- the record of originals as it grows ----

// A record of originals naming `users` users (S-1-5-21-1-2-3-1 and on), each with every
// per-user value of the catalogue in the user's hive, as all-users runs leave it; every eighth
// user's first key was absent, its values written as removals.
qordex::Backup RecordOfUsers(const qordex::KeySet& keys, int users) {
  qordex::Backup record;
  record.Notes.push_back(L"qordex: each value's state before the tool first changed it");
  for (int n = 1; n <= users; ++n) {
    const std::string sid = "S-1-5-21-1-2-3-" + std::to_string(n);
    bool firstKey = true;
    for (const qordex::KeySet::Key& key : keys.Keys) {
      if (key.Where.Root != HKEY_CURRENT_USER) continue;
      const qordex::Place where = qordex::InUserHive(sid, key.Where);
      const bool absent = firstKey && n % 8 == 0;
      firstKey = false;
      if (absent) record.RemovedKeys.push_back(where);
      for (size_t i = 0; i < key.Names.size(); ++i) {
        const qordex::ValueState prior = absent ? qordex::ValueState::Absent()
                                         : i % 2 ? qordex::ValueState::Dword(static_cast<DWORD>(n))
                                                 : qordex::ValueState::Sz(std::to_string(n));
        record.Values.push_back({where, key.Names[i], prior});
      }
    }
  }
  return record;
}

// The backup of one run of the current user: every catalogue value at its own place.
qordex::Backup RunOfCurrentUser(const qordex::KeySet& keys) {
  qordex::Backup run;
  for (const qordex::KeySet::Key& key : keys.Keys)
    for (const std::string& name : key.Names) run.Values.push_back({key.Where, name, qordex::ValueState::Dword(1)});
  return run;
}

// What one apply does with the record, timed in steps: reading it, then writing it before
// and after the run's backup is merged into it (the tool compares the two).
struct RecordSteps {
  double read = 0, merge = 0, format = 0;
  bool accepted = true;
};

RecordSteps TimeRecordOnce(const std::string& bytes, const qordex::KeySet& keys, const qordex::Backup& run) {
  RecordSteps s;
  const double t0 = NowMs();
  qordex::Backup record;
  std::string why;
  s.accepted = qordex::ParseBackup(bytes, keys, &record, &why);
  const double t1 = NowMs();
  const std::string before = qordex::FormatBackup(record, keys.TwoViews);
  const double t2 = NowMs();
  qordex::MergeOriginals(&record, run);
  const double t3 = NowMs();
  const std::string after = qordex::FormatBackup(record, keys.TwoViews);
  const double t4 = NowMs();
  s.read = t1 - t0;
  s.merge = t3 - t2;
  s.format = (t2 - t1) + (t4 - t3);
  s.accepted &= after.size() > before.size();
  return s;
}

const int kRecordUsers[] = {1000, 4000, 16000};
// The tool reads a record of at most 16 MiB, and 16,000 users' record is larger (17.4 MB):
// whole runs stop at 12,000 users.
const int kApplyUsers[] = {1000, 4000, 12000};

// Deletes a folder and everything in it; a missing folder is fine.
void DeleteFolderTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  const tarnik::UniqueFindHandle search(FindFirstFileA((path + "\\*").c_str(), &found));
  if (search) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        DeleteFolderTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(search.get(), &found));
  }
  RemoveDirectoryA(path.c_str());
}

// The prefix's store folder moved aside while the benchmark writes records there, and put
// back as it was (or its absence) when the guard ends.
class StoreAside {
 public:
  StoreAside() : folder_(Folder()), saved_(folder_ + ".saved-by-bench") {
    // A copy left by a benchmark that did not end keeps priority over what it left.
    if (GetFileAttributesA(saved_.c_str()) == INVALID_FILE_ATTRIBUTES) MoveFileA(folder_.c_str(), saved_.c_str());
    DeleteFolderTree(folder_);
  }
  ~StoreAside() {
    DeleteFolderTree(folder_);
    MoveFileA(saved_.c_str(), folder_.c_str());
  }
  StoreAside(const StoreAside&) = delete;
  StoreAside& operator=(const StoreAside&) = delete;

 private:
  static std::string Folder() {
    std::string folder = qordex::StoreFolder();
    folder.pop_back();
    return folder;
  }
  std::string folder_, saved_;
};

// Puts bytes in place as the record of originals, or removes the record (empty bytes).
bool PlaceRecord(const std::string& bytes) {
  if (bytes.empty()) return DeleteFileA(qordex::OriginalsPath().c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  qordex::Failure error;
  return qordex::PrepareStoreFolder(qordex::StoreFolder(), &error) &&
         qordex::WriteWholeFile(qordex::OriginalsPath(), bytes, true, &error);
}

// `qordex apply 2.2 --no-backup` as whole processes against no record and each record, in turn
// round after round, the record put back before every run so that each one reads it, merges
// its values into it and writes it. The first apply, against no record, records the current
// user's own values of the item; a rollback to them ends the stretch, and the store folder is
// given back as it was.
void TimeApplyAgainstRecords(const std::string& qordex, const qordex::KeySet& keys, int runs) {
  const std::string apply = "\"" + qordex + "\" apply 2.2 --no-backup";
  std::vector<std::string> cases = {""};
  for (int users : kApplyUsers) cases.push_back(qordex::FormatBackup(RecordOfUsers(keys, users), keys.TwoViews));
  std::vector<std::vector<double>> times(cases.size());
  bool failed = false;
  DWORD failedCode = 0;
  {
    const StoreAside aside;
    DWORD code = 1;
    std::string own;
    qordex::Failure error;
    if (!RunQuietly(apply, &code) || code != 0 || !qordex::ReadFileBytes(qordex::OriginalsPath(), &own, &error)) {
      std::printf("\n`qordex apply 2.2 --no-backup` FAILED in this prefix (exit %lu); no whole-process figures\n", code);
      return;
    }
    for (int round = 0; round < runs + 1; ++round)
      for (size_t i = 0; i < cases.size(); ++i) {
        failed |= !PlaceRecord(cases[i]);
        const double t0 = NowMs();
        if (!RunQuietly(apply, &code) || code != 0) {
          failed = true;
          failedCode = code;
        } else if (round > 0) {
          times[i].push_back(NowMs() - t0);
        }
      }
    failed |= !PlaceRecord(own) || !RunQuietly("\"" + qordex + "\" rollback --original", &code) || code != 0;
  }
  std::vector<Stats> stats;
  for (const std::vector<double>& t : times) stats.push_back(Of(t));
  std::printf("\n`qordex apply 2.2 --no-backup`, whole process against the record, milliseconds, median of %d rounds "
              "after one\n\n",
              runs);
  std::printf("| record | median | p95 | above no record | ratio to 1,000 users |\n|---|---:|---:|---:|---:|\n");
  std::printf("| none | %.1f | %.1f | | |\n", stats[0].median, stats[0].p95);
  const double base = stats[1].median - stats[0].median;
  for (size_t i = 1; i < stats.size(); ++i) {
    const double above = stats[i].median - stats[0].median;
    std::printf("| %d users (%.1f MB) | %.1f | %.1f | %.1f | %.2f |\n", kApplyUsers[i - 1], cases[i].size() / 1e6,
                stats[i].median, stats[i].p95, above, above / base);
  }
  if (failed)
    std::printf("\nA run FAILED (exit code %lu): its time is left out, or the prefix's values may differ.\n",
                failedCode);
}

// The record's cost for records naming 1,000, 4,000 and 16,000 users: in the process, what one
// apply does with it (read, merge one run's backup, write before and after), the sizes in turn
// round after round so that the machine's drift hits them alike, after one round not counted;
// then whole runs.
void TimeRecord(const std::string& qordex, int runs) {
  const qordex::KeySet keys = qordex::CatalogueKeys(true);
  const qordex::Backup run = RunOfCurrentUser(keys);
  const size_t sizes = sizeof kRecordUsers / sizeof kRecordUsers[0];
  std::vector<size_t> values;
  std::vector<std::string> records;
  for (int users : kRecordUsers) {
    const qordex::Backup record = RecordOfUsers(keys, users);
    values.push_back(record.Values.size());
    records.push_back(qordex::FormatBackup(record, keys.TwoViews));
  }
  std::vector<std::vector<double>> read(sizes), merge(sizes), format(sizes), total(sizes);
  bool failed = false;
  for (int round = 0; round < runs + 1; ++round)
    for (size_t i = 0; i < sizes; ++i) {
      const RecordSteps s = TimeRecordOnce(records[i], keys, run);
      failed |= !s.accepted;
      if (round == 0) continue;
      read[i].push_back(s.read);
      merge[i].push_back(s.merge);
      format[i].push_back(s.format);
      total[i].push_back(s.read + s.merge + s.format);
    }
  std::printf("\nThe record of originals, what one apply does with it (read, merge a run's backup of %zu values, "
              "write before and after), milliseconds, median of %d rounds after one\n\n",
              run.Values.size(), runs);
  std::printf("| users | values | record | read | merge | write x2 | total | ratio to 1,000 users |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  const double base = Of(total[0]).median;
  for (size_t i = 0; i < sizes; ++i) {
    const double t = Of(total[i]).median;
    std::printf("| %d | %zu | %.1f MB | %.1f | %.1f | %.1f | %.1f | %.2f |\n", kRecordUsers[i], values[i],
                records[i].size() / 1e6, Of(read[i]).median, Of(merge[i]).median, Of(format[i]).median, t, t / base);
  }
  if (failed) std::printf("\nA record was REFUSED or not merged: the figures do not show the whole path.\n");
  TimeApplyAgainstRecords(qordex, keys, runs);
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 60, passes = 15, peerPasses = 2, runs = 15;
  double seconds = 2.0;
  int recordRuns = 5;
  bool toolOnly = false, recordOnly = false;
  for (int i = 1; i < argc; ++i) {
    const bool valued = i + 1 < argc;
    if (!std::strcmp(argv[i], "--tool-only")) toolOnly = true;
    else if (!std::strcmp(argv[i], "--record-only")) recordOnly = true;
    else if (valued && !std::strcmp(argv[i], "--record-runs")) recordRuns = std::atoi(argv[++i]);
    else if (valued && !std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[++i]);
    else if (valued && !std::strcmp(argv[i], "--samples")) samples = std::atoi(argv[++i]);
    else if (valued && !std::strcmp(argv[i], "--passes")) passes = std::atoi(argv[++i]);
    else if (valued && !std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[++i]);
  }
  if (GetFileAttributesA("C:\\TarnikTestBed.marker") == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "bench: refusing to run outside a test-bed prefix (it writes the catalogue's values)\n");
    return 2;
  }
  Library lib;
  const std::string dll = OwnFolder() + "TarnikS1.dll";
  lib.module.reset(LoadLibraryA(dll.c_str()));
  if (!lib.module) {
    std::fprintf(stderr, "bench: cannot load %s\n", dll.c_str());
    return 1;
  }
  lib.IsMutliOS = Proc<PFN_IsMutliOS>(lib.module.get(), "IsMutliOS");
  lib.QordexRestore = Proc<PFN_QordexRestore>(lib.module.get(), "QordexRestore");
  lib.QordexOpti = Proc<PFN_QordexOpti>(lib.module.get(), "QordexOpti");
  lib.QordexNeedOpti = Proc<PFN_QordexNeedOpti>(lib.module.get(), "QordexNeedOpti");
  Floor floor;

  using WineVersionFn = const char*(CDECL*)(void);
  const auto wineVersion = Proc<WineVersionFn>(GetModuleHandleA("ntdll.dll"), "wine_get_version");
  SYSTEM_INFO si;
  GetNativeSystemInfo(&si);
  OSVERSIONINFOA v = {};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  BOOL wow = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow);
  std::printf("Machine: %lu processors, %s; Wine %s; Windows %lu.%lu as reported%s\n\n", si.dwNumberOfProcessors,
              Registry(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString")
                  .c_str(),
              wineVersion ? wineVersion() : "?", v.dwMajorVersion, v.dwMinorVersion, wow ? ", 32-bit process under WOW64" : "");
  if (toolOnly) {
    TimeTool(OwnFolder() + "qordex.exe", runs);
    return 0;
  }
  if (recordOnly) {
    TimeRecord(OwnFolder() + "qordex.exe", recordRuns);
    return 0;
  }

  // One call of each kind, alternating library and floor, so that drift hits both alike.
  std::printf("One call, milliseconds, after %d warm-up calls; %d calls per row, the category's items in turn\n\n",
              samples / 5, samples);
  std::printf("| export | category | library median | library p95 | floor median | floor p95 | library/floor |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|\n");
  struct Row {
    Export what;
    int category;
  };
  std::vector<Row> rows;
  for (Export e : {bench::exNeed, bench::exOpti, bench::exRestore})
    for (int c = 1; c <= 4; ++c) rows.push_back({e, c});
  rows.push_back({bench::exMultiOS, 0});
  double worstCategory = 0;
  for (const Row& row : rows) {
    std::vector<int> items = row.what == bench::exMultiOS ? std::vector<int>{0} : bench::ListedItems(row.category);
    std::vector<double> libTimes, floorTimes;
    const int warm = samples / 5;
    for (int i = 0; i < warm + samples; ++i) {
      const int item = items[i % items.size()];
      for (int side = 0; side < 2; ++side) {
        const bool libFirst = (i & 1) == 0;
        const bool doLib = (side == 0) == libFirst;
        const double t0 = NowMs();
        if (doLib)
          lib.Call(row.what, row.category, item);
        else
          floor.Call(row.what, row.category, item);
        const double dt = NowMs() - t0;
        if (i >= warm) (doLib ? libTimes : floorTimes).push_back(dt);
      }
    }
    const Stats l = Of(libTimes), f = Of(floorTimes);
    const double ratio = l.median / f.median;
    worstCategory = std::max(worstCategory, ratio);
    std::printf("| %s | %s | %.3f | %.3f | %.3f | %.3f | %.2f |\n", ExportName(row.what), CategoryName(row.category),
                l.median, l.p95, f.median, f.p95, ratio);
  }

  // The full status pass, and the peer's way of answering the same checks.
  // The full status pass: with Wine's store (under Wine it breaks off at the store class),
  // then with the double answering, where the walk reaches the display order and the check
  // of the boot-menu item reads the timeout.
  const std::vector<Call> pass = StatusPass();
  Stats lp, fp, ld, fd;
  bool agree = true, agreeDouble = true;
  const std::string wineStore = StoreAnswer(lib);
  TimePass(lib, floor, pass, passes, &lp, &fp, &agree);
  std::string doubleStore;
  {
    const bench::StoreDouble store(OwnFolder() + "bcdfake.dll");
    if (store.Active()) {
      doubleStore = StoreAnswer(lib);
      TimePass(lib, floor, pass, passes, &ld, &fd, &agreeDouble);
    }
  }
  std::vector<double> peerPass;
  const std::vector<bench::PeerRead> peerReads = floor.CheckedValues();
  for (int p = 0; p < peerPasses; ++p) {
    const double t0 = NowMs();
    for (const bench::PeerRead& r : peerReads) PeerQuery(r);
    peerPass.push_back(NowMs() - t0);
  }
  const Stats pp = Of(peerPass);
  std::printf("\nFull status pass (%zu calls: categories 1 to 4, items 1 to 7, and the multi-OS test), "
              "milliseconds, %d passes\n\n",
              pass.size(), passes);
  std::printf("| way | boot store | median | p95 | ratio |\n|---|---|---:|---:|---:|\n");
  std::printf("| library | Wine's | %.2f | %.2f | library/floor %.2f |\n", lp.median, lp.p95, lp.median / fp.median);
  std::printf("| floor | Wine's | %.2f | %.2f | |\n", fp.median, fp.p95);
  if (!doubleStore.empty()) {
    std::printf("| library | the double | %.2f | %.2f | library/floor %.2f |\n", ld.median, ld.p95,
                ld.median / fd.median);
    std::printf("| floor | the double | %.2f | %.2f | |\n", fd.median, fd.p95);
  }
  std::printf("| peer: %zu `reg query` processes, %d passes | out of reach | %.1f | %.1f | peer/library %.1f |\n",
              peerReads.size(), peerPasses, pp.median, pp.p95, pp.median / lp.median);
  std::printf("\nWine's store %s; floor and library answers %s.\n", wineStore.c_str(), agree ? "agree" : "DIFFER");
  if (doubleStore.empty())
    std::printf("The double (bcdfake.dll beside bench.exe) could not be registered: build the tests for that row.\n");
  else
    std::printf("With the double the store %s; floor and library answers %s.\n", doubleStore.c_str(),
                agreeDouble ? "agree" : "DIFFER");

  // Throughput of a mixed load on several host threads.
  const std::vector<Call> load = MixedLoad();
  std::printf("\nMixed load (%zu calls a round: every listed item checked, applied, checked, restored; the "
              "multi-OS test), calls per second over %.1f s\n\n",
              load.size(), seconds);
  std::printf("| threads | library | floor | library/floor | library scaling | floor scaling | scaling ratio |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
  double lib1 = 0, floor1 = 0, worstScaling = 1;
  for (int threads : {1, 2, 4, 8}) {
    const double l = Throughput(threads, seconds, load, [&] {
      return [&](const Call& c) { lib.Call(c.what, c.category, c.item); };
    });
    const double f = Throughput(threads, seconds, load, [&] {
      return [](const Call& c) {
        thread_local Floor own;
        own.Call(c.what, c.category, c.item);
      };
    });
    if (threads == 1) lib1 = l, floor1 = f;
    const double ls = l / lib1, fs = f / floor1;
    worstScaling = std::min(worstScaling, ls / fs);
    std::printf("| %d | %.0f | %.0f | %.2f | %.2f | %.2f | %.2f |\n", threads, l, f, f / l, ls, fs, ls / fs);
  }
  char doubleRatio[16] = "-";
  if (!doubleStore.empty()) std::snprintf(doubleRatio, sizeof doubleRatio, "%.2f", ld.median / fd.median);
  std::printf("\nGoals: library/floor at most 1.10 on the pass (%.2f with Wine's store, %s with the double) and on "
              "every row (worst %.2f); library scaling within 10%% of the floor's (worst ratio %.2f)\n",
              lp.median / fp.median, doubleRatio, worstCategory, worstScaling);
  TimeTool(OwnFolder() + "qordex.exe", runs);
  TimeRecord(OwnFolder() + "qordex.exe", recordRuns);
  return 0;
}
