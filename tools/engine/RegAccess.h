// The tool's own registry reads and writes. Keys are owned by tarnik::RegKey; values are read
// and written with the wide forms so that a value's data comes back byte for byte. Thin: every
// decision is made by the callers.
#pragma once

#include <windows.h>

#include <string>

#include "RegPlace.h"

namespace qordex {

// Where the values named HKEY_USERS\user\... are reached: the key under HKEY_USERS that
// holds the user's hive (the user's own name, unless the tool loaded the hive's file under a
// name of its own). Every function below reaches such a place there.
std::string UserKey(const std::string& user);
// From now on the user's values are reached at HKEY_USERS\key; key empty: at its own name.
void ReachUserAt(const std::string& user, const std::string& key);

// True when the key exists. A key that exists but cannot be opened for reading (a refusal,
// not "not found") is reported through error, when given, and answers true.
bool KeyExists(const Place& where, LONG* error = nullptr);
// A value's state; absent also when the key is missing. A read that fails for another reason
// than "not found" (the key refuses reading) answers absent and sets error, when given.
ValueState ReadValue(const Place& where, const std::string& name, LONG* error = nullptr);
// Sets the value to the state (creating the key) or deletes it; the Win32 code.
LONG WriteValue(const Place& where, const std::string& name, const ValueState& state);
// Why the key may not be removed, empty when it may: the key or a key below it holds a value,
// is a registry link (named from shown, the key's path as the outcome names it; links are
// opened as themselves, never followed), or cannot be read to tell.
std::string WhyKept(const Place& where, const std::string& shown);
// Deletes the key and every key below it; a registry link met there is not deleted (access denied).
LONG DeleteTree(const Place& where);

}  // namespace qordex
