// The one error type the library raises internally. Operations catch it where they are
// made; only the construction of the OS record lets it reach an export.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnik {

class TarnikError : public std::runtime_error {
 public:
  explicit TarnikError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tarnik
