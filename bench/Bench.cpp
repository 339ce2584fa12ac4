// The benchmark: what one exported call costs, against the floor (the same platform calls
// made inline, Floor.cpp) and against a script's way (one `reg query` process per value).
// It prints Markdown tables. It changes the registry values of the catalogue, so it runs
// only in a test-bed prefix.
//   bench [--samples N] [--passes N] [--seconds S] [--runs N] [--tool-only]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Floor.h"
#include "RegKey.h"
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
  HMODULE module = nullptr;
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
  static const char* const names[] = {"", "system", "desktop", "service", "network"};
  return c >= 1 && c <= 4 ? names[c] : "-";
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
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = nul;
  si.hStdError = nul;
  si.hStdInput = nullptr;
  PROCESS_INFORMATION pi = {};
  std::string line = commandLine;
  const bool started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  if (started) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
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

}  // namespace

int main(int argc, char** argv) {
  int samples = 60, passes = 15, peerPasses = 2, runs = 15;
  double seconds = 2.0;
  bool toolOnly = false;
  for (int i = 1; i < argc; ++i) {
    const bool valued = i + 1 < argc;
    if (!std::strcmp(argv[i], "--tool-only")) toolOnly = true;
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
  lib.module = LoadLibraryA(dll.c_str());
  if (!lib.module) {
    std::fprintf(stderr, "bench: cannot load %s\n", dll.c_str());
    return 1;
  }
  lib.IsMutliOS = Proc<PFN_IsMutliOS>(lib.module, "IsMutliOS");
  lib.QordexRestore = Proc<PFN_QordexRestore>(lib.module, "QordexRestore");
  lib.QordexOpti = Proc<PFN_QordexOpti>(lib.module, "QordexOpti");
  lib.QordexNeedOpti = Proc<PFN_QordexNeedOpti>(lib.module, "QordexNeedOpti");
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
    FreeLibrary(lib.module);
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
  FreeLibrary(lib.module);
  return 0;
}
