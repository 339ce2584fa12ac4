// The boot store's test double (bcdfake.dll, built with the tests) registered in the prefix
// for the length of one stretch of the benchmark, so that the boot store answers: two
// systems listed and a timeout of 30, as the double starts.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

namespace bench {

class StoreDouble {
 public:
  // Loads Dll, resets it, registers its class in the 32-bit view and points the WMI
  // locator's ProgID at it. Active() tells whether all of that worked.
  explicit StoreDouble(const std::string& dll);
  // Sets the locator's class back and removes the double's registration.
  ~StoreDouble();
  StoreDouble(const StoreDouble&) = delete;
  StoreDouble& operator=(const StoreDouble&) = delete;

  bool Active() const { return active_; }

 private:
  tarnik::UniqueModule module_;
  std::string savedLocator_;
  bool active_ = false;
};

}  // namespace bench
