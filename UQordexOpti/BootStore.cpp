#include "UQordexOpti.h"

namespace tarnik {

// The boot store is reached by its own change; until then it answers as when WMI has no
// boot-configuration provider.
bool TQordexOpti::HasMultipleOS() { return false; }
int32_t TQordexOpti::GetBcdTimeout() { return 30; }
void TQordexOpti::SetBcdTimeout(int32_t) {}

}  // namespace tarnik
