/*
 * Builds a chain of converter, optional resampler and caps filter, whose caps fix the sample
 * format and leave the rate open unless one is given.
 */
#include "platform/gst/s16_stereo.h"

#include "platform/gst/element_chain.h"

namespace platform::gst {

std::vector<GstElement*> S16Stereo::Elements() const {
  std::vector<GstElement*> elements;
  for (GstElement* element : {convert, resample, format})
    if (element) elements.push_back(element);
  return elements;
}

S16Stereo AddS16Stereo(GstElement* bin, S16StereoNeeds needs) {
  // A fixed rate needs the resampler even when `resampled` is false: audioconvert leaves the rate
  // alone, so a 44100 track could not meet caps of 48000.
  const bool resampled = needs.resampled || needs.rate > 0;
  const std::vector<GstElement*> chain =
      AddChainTo(bin, resampled ? std::vector<const char*>{"audioconvert", "audioresample", "capsfilter"}
                                : std::vector<const char*>{"audioconvert", "capsfilter"});
  if (chain.empty()) return {};
  S16Stereo stage;
  stage.convert = chain.front();
  if (resampled) stage.resample = chain[1];
  stage.format = chain.back();
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                      "interleaved", "channels", G_TYPE_INT, 2, nullptr);
  if (needs.rate > 0) gst_caps_set_simple(caps, "rate", G_TYPE_INT, needs.rate, nullptr);
  g_object_set(stage.format, "caps", caps, nullptr);
  // The property holds its own reference, so this one is given back.
  gst_caps_unref(caps);
  return stage;
}

}  // namespace platform::gst
