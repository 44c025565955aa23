// The DirectSound renderer: PCM on "Audio Input pin (rendered)" to the sound output, with IBasicAudio's
// attenuation (hundredths of a decibel) applied as such. The sound goes to the sound device, to a WAV
// file written in real time (VODENGINE_AUDIO_OUT), or, headless, nowhere but at the pace it would play.
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>

#include <cmath>
#include <memory>

#include "platform/filters/renderer_facets.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/outputs.h"
#include "platform/gst/wav_writer.h"

namespace platform::gst {

namespace {

// Hundredths of a decibel to a linear factor.
double Gain(LONG attenuation) { return std::pow(10.0, attenuation / 2000.0); }

class AudioRenderer final : public GstFilter {
 public:
  explicit AudioRenderer(const CLSID& clsid)
      : GstFilter(clsid, L"DirectSound Renderer"), audio_(*this, [this](LONG v) { SetVolume(v); }) {
    const Outputs& outputs = TheOutputs();
    // No queue in front: what the host changes upstream (track, channels, volume) is heard at once.
    std::vector<const char*> chain = {"audioconvert", "volume"};
    if (!outputs.audio_file.empty()) chain.insert(chain.end(), {"audioconvert", "capsfilter", "appsink"});
    else if (outputs.headless) chain.push_back("fakesink");
    else chain.insert(chain.end(), {"audioconvert", "audioresample", UsableSink({"pulsesink", "alsasink"}, "fakesink")});
    const std::vector<GstElement*> elements = AddChain(chain);
    GstPad* sink = nullptr;
    if (!elements.empty()) {
      volume_ = elements[1];
      sink = gst_element_get_static_pad(elements.front(), "sink");
      GstElement* last = elements.back();
      if (!outputs.audio_file.empty()) Capture(elements[elements.size() - 2], last, outputs.audio_file);
      else g_object_set(last, "sync", TRUE, nullptr);
    }
    AddGhostedPin(L"Audio Input pin (rendered)", PINDIR_INPUT, {AudioKind(subtypes::kPcm)}, sink);
    if (sink) gst_object_unref(sink);
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IBasicAudio)) return static_cast<IBasicAudio*>(&audio_);
    return nullptr;
  }
  bool Accepts(const BasePin&, const MediaType& type) const override { return type.sub == subtypes::kPcm; }

 private:
  void SetVolume(LONG attenuation) {
    if (volume_) g_object_set(volume_, "volume", Gain(attenuation), nullptr);
  }

  // The sound as 16-bit PCM at the rate and channels it plays with, paced by the pipeline's clock.
  void Capture(GstElement* caps_filter, GstElement* app_sink, const std::string& path) {
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                        "interleaved", nullptr);
    g_object_set(caps_filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    capture_path_ = path;
    g_object_set(app_sink, "sync", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(app_sink), &callbacks, this, nullptr);
  }

  // The sink's streaming thread, as each buffer plays.
  static GstFlowReturn OnSample(GstAppSink* sink, gpointer self) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    auto* renderer = static_cast<AudioRenderer*>(self);
    // The file takes the format of the first sound; what follows keeps it (the stream switcher makes
    // every track alike).
    if (!renderer->writer_) {
      GstAudioInfo info;
      if (!gst_audio_info_from_caps(&info, gst_sample_get_caps(sample))) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
      }
      renderer->writer_ =
          std::make_unique<WavWriter>(renderer->capture_path_, GST_AUDIO_INFO_RATE(&info), GST_AUDIO_INFO_CHANNELS(&info));
    }
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      renderer->writer_->Write(map.data, map.size);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  filters::BasicAudioFacet audio_;
  GstElement* volume_ = nullptr;
  std::string capture_path_;
  std::unique_ptr<WavWriter> writer_;  // made by the streaming thread with the first sound
};

}  // namespace

HRESULT CreateAudioRenderer(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<AudioRenderer>(riid, object, clsid);
}

}  // namespace platform::gst
