#include "platform/sim/installation.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sim/world.h"

namespace platform {

namespace {

constexpr const char* kInstallationVariable = "VODENGINE_INSTALLATION";
constexpr std::string_view kSimulated = "sim";  // a literal, so data() is terminated

// Control bytes are spelled out, so that the warning stays one line whatever the variable holds.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

const char* StartDefaultInstallation() {
  const char* chosen = std::getenv(kInstallationVariable);
  if (chosen && chosen != kSimulated)
    std::fprintf(stderr, "vodengine: %s=\"%s\" names no installation; using the simulated installation \"sim\"\n",
                 kInstallationVariable, Printable(chosen).c_str());
  sim::ResetWorld();
  return kSimulated.data();
}

}  // namespace platform
