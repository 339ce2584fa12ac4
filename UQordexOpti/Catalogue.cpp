#include "UQordexOpti.h"

namespace tarnik {

// The tweak categories arrive with the catalogue; until then no item is listed.
bool TQordexOpti::NeedSystemOpti(int32_t) { return false; }
void TQordexOpti::SetSystemOpti(int32_t, bool) {}
bool TQordexOpti::NeedDesktopOpti(int32_t) { return false; }
void TQordexOpti::SetDesktopOpti(int32_t, bool) {}
bool TQordexOpti::NeedServiceOpti(int32_t) { return false; }
void TQordexOpti::SetServiceOpti(int32_t, bool) {}
bool TQordexOpti::NeedNetworkOpti(int32_t) { return false; }
void TQordexOpti::SetNetworkOpti(int32_t, bool) {}

}  // namespace tarnik
