// Edition names: pure decisions over the values the platform reports.
#pragma once

#include <cstdint>
#include <string>

namespace tarnik {

// The four system metrics that name a version-5 workstation or server edition
// (SM_TABLETPC, SM_MEDIACENTER, SM_STARTER, SM_SERVERR2); a non-zero answer is true.
struct EditionMetrics {
  bool tabletPC = false;
  bool mediaCenter = false;
  bool starter = false;
  bool serverR2 = false;
};

// Edition of a version-5 system from its short OS name ("2000", "XP", "2003"), product
// type, suite mask and metrics; empty when no rule names one.
std::string EditionNT5(const std::string& osName, uint8_t productType, uint16_t suiteMask,
                       const EditionMetrics& metrics);

// Edition text for a product-type code of the product-type lookup; empty for unlisted codes.
std::string EditionForProductType(uint32_t code);

}  // namespace tarnik
