#include "platform/gst/outputs.h"

#include <gst/gst.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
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

// A display without a sound device, or a sound server that is gone, would fail the whole pipeline:
// the picture then still plays, and the sound keeps its pace.
const char* UsableSink(const std::vector<const char*>& factories, const char* fallback) {
  static std::mutex mutex;
  static std::map<std::string, bool> usable;
  std::lock_guard lock(mutex);
  for (const char* factory : factories) {
    auto known = usable.find(factory);
    if (known == usable.end()) {
      bool opens = false;
      if (GstElement* sink = gst_element_factory_make(factory, nullptr)) {
        gst_object_ref_sink(sink);
        opens = gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
      }
      known = usable.emplace(factory, opens).first;
    }
    if (known->second) return factory;
  }
  return fallback;
}

void ReadOutputs() {
  Outputs& outputs = Stored();
  outputs = Outputs{};
  const std::string headless = Variable("VODENGINE_HEADLESS");
  outputs.headless =
      (!headless.empty() && headless != "0") || (Variable("DISPLAY").empty() && Variable("WAYLAND_DISPLAY").empty());
  outputs.audio_file = Variable("VODENGINE_AUDIO_OUT");
  outputs.picture_file = Variable("VODENGINE_PICTURE_OUT");
  const std::string card = Variable("VODENGINE_CARD");
  outputs.card = !card.empty() && card != "0";
  outputs.card_picture_file = Variable("VODENGINE_CARD_PICTURE_OUT");
  const std::string at = Variable("VODENGINE_PICTURE_AT");
  if (!at.empty()) {
    char* end = nullptr;
    const long long ms = std::strtoll(at.c_str(), &end, 10);
    if (end && !*end && ms >= 0) outputs.picture_at = ms * 10'000;
  }
}

}  // namespace platform::gst
