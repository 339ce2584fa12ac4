// The optimizer: one object per exported call. Its constructor measures memory and builds
// the OS record; its operations check, apply and restore the items of the tweak catalogue
// through the registry primitives and the boot configuration.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../ZymGetOSInfo/ZymGetOSInfo.h"

namespace tarnik {

struct TItemDef;
struct TValueDef;
struct TSetting;

// Tweak categories as the host passes them.
enum TOptCategory : int32_t { ocSystem = 1, ocDesktop = 2, ocService = 3, ocNetwork = 4 };

// Access masks of every open and create: full access, plus the 64-bit view on request.
constexpr REGSAM kFullAccess = KEY_ALL_ACCESS;
constexpr REGSAM kFullAccess64 = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

// The boot-menu timeout a read gives when the boot store or c:\boot.ini cannot say.
constexpr int32_t kBootTimeoutFallback = 30;

// Megabytes of 1,048,576 bytes in a byte count, rounded to the nearest (a half to the even
// neighbour), as its low 32 bits.
int32_t MegabytesFromBytes(uint64_t bytes);

// The I/O page-lock limit in bytes for a machine of memoryMB megabytes.
int32_t PageLockLimitForMB(int32_t memoryMB);

class TQordexOpti {
 public:
  // Measures memory, then builds the OS record; the record's errors are not caught here.
  TQordexOpti();
  ~TQordexOpti();
  TQordexOpti(const TQordexOpti&) = delete;
  TQordexOpti& operator=(const TQordexOpti&) = delete;

  int32_t MemoryMB = 0;
  std::unique_ptr<TZymOSInfo> OSInfo;

  // Total physical memory in megabytes, 0 when the probe fails.
  static int32_t GetPhysicalMemoryMB();

  // Dispatch by category; a code outside 1 to 4 selects nothing.
  bool NeedOptimize(int32_t Category, int32_t Item);
  void Optimize(int32_t Category, int32_t Item);
  void Restore(int32_t Category, int32_t Item);

  // Tweak categories: the check answers true while the item still needs optimizing; the
  // set writes the optimized setting (Optimize true) or the restore setting.
  bool NeedSystemOpti(int32_t Item);
  void SetSystemOpti(int32_t Item, bool Optimize);
  bool NeedDesktopOpti(int32_t Item);
  void SetDesktopOpti(int32_t Item, bool Optimize);
  bool NeedServiceOpti(int32_t Item);
  void SetServiceOpti(int32_t Item, bool Optimize);
  bool NeedNetworkOpti(int32_t Item);
  void SetNetworkOpti(int32_t Item, bool Optimize);

  // Page-lock limit in bytes for this machine's MemoryMB.
  int32_t PageLockLimitFor() const { return PageLockLimitForMB(MemoryMB); }

  // Boot store through WMI: does the boot manager list more than one system; its menu
  // timeout (kBootTimeoutFallback on any failure); writing it, clamped to 0..99.
  bool HasMultipleOS();
  int32_t GetBcdTimeout();
  void SetBcdTimeout(int32_t Value);

  // Boot-menu timeout: c:\boot.ini below major version 6, the boot store from 6 on.
  int32_t GetBootTimeout();
  void SetBootTimeout(int32_t Value);
  int32_t GetBootIniTimeout();
  void SetBootIniTimeout(int32_t Value);

  // Registry primitives. None reports an error; each failure has a fixed outcome.
  REGSAM RegAccessMask(bool Wow64) const;
  int32_t ReadRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int32_t Default, bool Wow64);
  std::string ReadRegString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Default,
                            bool Wow64);
  void WriteRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int32_t Value, bool Wow64);
  void WriteRegString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value,
                      bool Wow64);
  void DeleteRegValue(HKEY Root, const std::string& Key, const std::string& Name, bool Wow64);

 private:
  // A registry item of the catalogue, checked or set as its table entry gives it.
  bool NeedItem(const TItemDef& def);
  void SetItem(const TItemDef& def, bool Optimize);
  bool NeedValues(const TItemDef& def, bool Wow64);
  bool ValueDiffers(const TItemDef& def, const TValueDef& value, bool Wow64);
  bool Holds(uint8_t condition) const;
  int32_t NumberOf(const TSetting& setting) const;
  // The boot-menu timeout item of the system category.
  bool NeedBootMenuTimeout();
  void SetBootMenuTimeout(bool Optimize);
};

}  // namespace tarnik
