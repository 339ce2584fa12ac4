// The account the process runs as: the user its token names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarnik {

// The SID of the process token's user, as its bytes (a PSID at data()); empty when the token
// cannot be read.
std::vector<BYTE> ProcessUser();
// The process token's user as text ("S-1-5-21-..."); empty when the token cannot be read.
std::string ProcessUserSid();
// A SID as text ("S-1-5-32-544"); empty for a null or invalid SID.
std::string SidText(PSID sid);

}  // namespace tarnik
