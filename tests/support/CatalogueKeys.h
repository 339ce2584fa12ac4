// The roots and key paths the catalogue touches, as the tests name them.
#pragma once

#include <windows.h>

namespace testbed {
namespace keys {

const HKEY HKCR = HKEY_CLASSES_ROOT;
const HKEY HKCU = HKEY_CURRENT_USER;
const HKEY HKLM = HKEY_LOCAL_MACHINE;

const char kDesktop[] = "Control Panel\\Desktop";
const char kMemory[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const char kPriority[] = "SYSTEM\\CurrentControlSet\\Control\\PriorityControl";
const char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const char kMenuClass[] = "CLSID\\{00021400-0000-0000-C000-000000000046}";
const char kExplorer[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
const char kAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const char kDfrg[] = "SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction";
const char kLayout[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OptimalLayout";
const char kAeDebug[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
const char kReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kFileSystem[] = "SYSTEM\\CurrentControlSet\\Control\\FileSystem";
const char kPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const char kTcpip[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const char kNetBT[] = "SYSTEM\\CurrentControlSet\\Services\\NetBT\\Parameters";
const char kWorkstation[] = "SYSTEM\\CurrentControlSet\\Services\\LanmanWorkstation\\Parameters";

}  // namespace keys
}  // namespace testbed
