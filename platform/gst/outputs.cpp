#include "platform/gst/outputs.h"

#include <cstdlib>
#include <string_view>

namespace platform::gst {

namespace {

// Local, so that it exists when a library's load hook starts the installation.
Outputs& Stored() {
  static Outputs outputs;
  return outputs;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

const Outputs& TheOutputs() { return Stored(); }

void ReadOutputs() {
  Outputs& outputs = Stored();
  outputs = Outputs{};
  const std::string headless = Variable("VODENGINE_HEADLESS");
  outputs.headless = (!headless.empty() && headless != "0") ||
                     (Variable("DISPLAY").empty() && Variable("WAYLAND_DISPLAY").empty());
  outputs.audio_file = Variable("VODENGINE_AUDIO_OUT");
  outputs.picture_file = Variable("VODENGINE_PICTURE_OUT");
  const std::string at = Variable("VODENGINE_PICTURE_AT");
  if (!at.empty()) {
    char* end = nullptr;
    const long long ms = std::strtoll(at.c_str(), &end, 10);
    if (end && !*end && ms >= 0) outputs.picture_at = ms * 10'000;
  }
}

}  // namespace platform::gst
