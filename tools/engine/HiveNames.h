// The names of hives under HKEY_USERS: a person's SID, the system's service accounts, and the
// names of the tool's own under which it loads a hive from its file. Pure: no registry access.
#pragma once

#include <string>

namespace qordex {

// Where the default profile's hive is loaded for a run, and how records name it: it has no SID.
extern const char kDefaultProfileKey[];
// The key under HKEY_USERS where the tool loads a user's hive file: TarnikS1.<SID>, and for the
// default profile kDefaultProfileKey.
std::string MountKeyOf(const std::string& user);
// True for a key under HKEY_USERS that bears a name of the tool's own ("TarnikS1." first).
bool IsToolMount(const std::string& key);

// True for the SIDs of the system's own service accounts (LocalSystem, LocalService,
// NetworkService), whose hives belong to no person.
bool IsServiceAccount(const std::string& sid);
// True for the SID of an account a person logs on with: "S-1-5-21-" (a machine's or a
// domain's account) or "S-1-12-1-" (a directory account) followed by four or more decimal
// parts, each at most 4294967295, and nothing else. ProfileList keeps entries of other names
// (SID.bak after a profile failed to load, .DEFAULT, SID_Classes): none is a user's hive.
bool IsAccountSid(const std::string& name);

}  // namespace qordex
