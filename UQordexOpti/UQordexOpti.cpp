/*
 * Routes a category and item number to the check or set method of that category; applying and
 * restoring share one set method and differ only in the flag passed. It also measures physical
 * memory at construction and maps it to the page-lock limit that the catalogue checks and plans
 * use.
 */
#include "UQordexOpti.h"

#include "../Global/RuntimeLookup.h"

namespace tarnik {

int32_t MegabytesFromBytes(uint64_t bytes) {
  constexpr uint64_t kMegabyte = 1u << 20;
  uint64_t quotient = bytes / kMegabyte;
  const uint64_t remainder = bytes % kMegabyte;
  constexpr uint64_t kHalf = kMegabyte / 2;
  // An exact half goes up only from an odd quotient: 1.5 MB becomes 2, and 2.5 MB stays 2.
  if (remainder > kHalf || (remainder == kHalf && (quotient & 1))) ++quotient;
  return static_cast<int32_t>(static_cast<uint32_t>(quotient));
}

int32_t PageLockLimitForMB(int32_t memoryMB) {
  struct Row {
    int32_t upToMB;
    int32_t bytes;
  };
  // The last bound is 1000, not 1024: machines of 1001 to 1024 MB already get 128 MB.
  static const Row kRows[] = {
      {64, 0x200000}, {96, 0x400000}, {128, 0x800000}, {192, 0x1000000}, {256, 0x2000000}, {1000, 0x4000000},
  };
  // The first bound that fits wins, so the rows must stay in ascending order. 256 MB gives
  // 0x2000000 and 257 MB gives 0x4000000. A failed memory probe, which reports 0, lands in the
  // first row.
  for (const Row& row : kRows)
    if (memoryMB <= row.upToMB) return row.bytes;
  return 0x8000000;
}

// Members initialize in the order of their declaration, so memory is measured before the OS
// record, whose constructor may throw.
TQordexOpti::TQordexOpti() : MemoryMB(GetPhysicalMemoryMB()), OSInfo(std::make_unique<TZymOSInfo>()) {}

TQordexOpti::~TQordexOpti() = default;

int32_t TQordexOpti::GetPhysicalMemoryMB() {
  using GlobalMemoryStatusExFn = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
  const LoadedFunction<GlobalMemoryStatusExFn> globalMemoryStatusEx("kernel32.dll", "GlobalMemoryStatusEx");
  if (!globalMemoryStatusEx) return 0;
  MEMORYSTATUSEX status = {};
  // The call requires the structure's size to be filled in beforehand and fails without it.
  status.dwLength = sizeof status;
  if (!globalMemoryStatusEx.get()(&status)) return 0;
  return MegabytesFromBytes(status.ullTotalPhys);
}

bool TQordexOpti::NeedOptimize(int32_t Category, int32_t Item) {
  switch (Category) {
    case ocSystem: return NeedSystemOpti(Item);
    case ocDesktop: return NeedDesktopOpti(Item);
    case ocService: return NeedServiceOpti(Item);
    case ocNetwork: return NeedNetworkOpti(Item);
    default: return false;
  }
}

void TQordexOpti::Optimize(int32_t Category, int32_t Item) {
  switch (Category) {
    case ocSystem: SetSystemOpti(Item, true); break;
    case ocDesktop: SetDesktopOpti(Item, true); break;
    case ocService: SetServiceOpti(Item, true); break;
    case ocNetwork: SetNetworkOpti(Item, true); break;
    default: break;
  }
}

void TQordexOpti::Restore(int32_t Category, int32_t Item) {
  switch (Category) {
    case ocSystem: SetSystemOpti(Item, false); break;
    case ocDesktop: SetDesktopOpti(Item, false); break;
    case ocService: SetServiceOpti(Item, false); break;
    case ocNetwork: SetNetworkOpti(Item, false); break;
    default: break;
  }
}

}  // namespace tarnik
