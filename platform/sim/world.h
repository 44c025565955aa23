// The simulated installation: a scriptable world of classes, filters, monitors, windows, registry and
// time. A test resets the world to the default, changes only what its case needs, then calls the
// exports and asserts on results, on the journal (platform/com/journal.h) and on DescribeGraph.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/com/interfaces.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/media_type.h"

namespace sim {

// The simulated world's types carry no format block: its filters negotiate by major type and subtype.
using MediaType = platform::MediaType;

// Media types of the simulated world. Sources offer a stream type; demultiplexers offer compressed
// elementary streams; decoders turn those into the uncompressed types renderers take.
namespace types {
extern const MediaType kMpegProgramStream;  // file sources of MPEG program streams
extern const MediaType kMpeg1System;        // the same, as a system-splitter stream (MP3)
extern const MediaType kAviStream, kRealStream, kWaveStream, kMatroskaStream;
extern const MediaType kMpeg2Video, kMpeg4Video, kRealVideo, kWmVideo;  // compressed video
extern const MediaType kMpegAudio, kAc3Audio, kRealAudio, kWmAudio;     // compressed audio
extern const MediaType kPcm;                                            // uncompressed audio
extern const MediaType kPcmSwapped;                                     // byte-swapped PCM for the card
extern const MediaType kRgb32;                                          // uncompressed video
}  // namespace types

struct PinSpec {
  std::wstring name;
  PIN_DIRECTION direction = PINDIR_INPUT;
  // Output pins offer these types in order; input pins accept exactly these.
  std::vector<MediaType> types;
  bool refuses_connections = false;  // every connection to or from this pin fails
};
PinSpec InputPin(std::wstring name, std::vector<MediaType> accepted);
PinSpec OutputPin(std::wstring name, std::vector<MediaType> offered);

// How a scriptable filter behaves. The stand-ins of system and vendor filters start from the default
// FilterSpec of their class; a test edits the FilterSpec in the world before the engine creates the filter.
//
// The default world, by class (sim::classes in platform/sim/classes.h; types from sim::types; "->"
// reads "offers" for outputs and "accepts" for inputs):
//   PrimaryFileSource     "Output" -> ProgramStream, Mpeg1System, AviStream, RealStream; Load S_OK; duration
//   SecondaryFileSource   "Output" -> ProgramStream, WaveStream; Load S_OK; duration
//   MatroskaSource        "Video 1" -> RealVideo, Mpeg4Video; "Audio 1" -> MpegAudio; Load S_OK; duration
//   MainConceptDemux      "Input" <- ProgramStream; "Video" -> Mpeg2Video; "Audio" -> MpegAudio
//   CardSplitter          "Input" <- ProgramStream; "Audio" -> MpegAudio; "Video" -> Mpeg2Video;
//                         IAMStreamSelect with Count 1
//   ElecardVideoDecoder, FallbackVideoDecoder1, FallbackVideoDecoder2   "In" <- Mpeg2Video; "Out" -> Rgb32
//   DivxVideoDecoder      "In" <- Mpeg4Video; "Out" -> Rgb32
//   RealVideoDecoder      "In" <- RealVideo; "Out" -> Rgb32
//   FallbackTee           "Input" <- Mpeg2Video; "Output1", "Output2" -> Mpeg2Video
//   StreamSwitcher        "Input 1" .. "Input 8" <- Pcm; "Out" -> Pcm; IAMStreamSelect with Count 8
//   ChannelSelector       "In" <- Pcm; "Out" -> Pcm; the channel-mode interface
//   AudioDecoderFilter, MatroskaAudioDecoder   "In" <- MpegAudio, Ac3Audio; "Out" -> Pcm
//   PcmSwapper            "Input" <- Pcm; "Output" -> PcmSwapped
//   DivxSplitter          "Input" <- AviStream; "Video 0" -> Mpeg4Video; "Audio 1" -> MpegAudio
//   RealMediaSplitter     "Input" <- RealStream; "Output 01 (Video Stream)" -> RealVideo;
//                         "Output 00 (Audio Stream)" -> RealAudio
//   RealAudioDecoder      "In" <- RealAudio; "Out" -> Pcm
//   CardFilter (InstallCard only)   "Video In" <- Mpeg2Video, Mpeg4Video; "Audio In" <- PcmSwapped,
//                         MpegAudio; the card's audio-mode and picture interfaces
//   IntermediateAudioDecoder (intermediate)   "In" <- MpegAudio, Ac3Audio, RealAudio, WmAudio; "Out" -> Pcm
//   IntermediateVideoDecoder (intermediate)   "In" <- Mpeg2Video, Mpeg4Video, RealVideo, WmVideo;
//                         "Out" -> Rgb32
// System filters, with their own behaviour on top of the FilterSpec:
//   DSoundRender          "Audio Input pin (rendered)" <- Pcm; IBasicAudio (put_Volume journalled)
//   VideoMixingRenderer9  "VMR Input0" <- Rgb32; windowed with IVideoWindow, or after
//                         IVMRFilterConfig9::SetRenderingMode(2) before connection windowless with
//                         IVMRWindowlessControl9 and without IVideoWindow
//   VideoMixingRenderer   "VMR Input0" <- Rgb32; IVideoWindow
//   VideoRenderer         "In" <- Rgb32; IVideoWindow
//   InfTee                "Input" <- any type when its list is empty; "Output1"; outputs offer what the
//                         input carries, and a spare "Output<n+1>" appears when the last free output is
//                         connected
//   MPEG1Splitter         "Input" <- Mpeg1System; "Audio" -> MpegAudio
//   WAVEParser            "input pin" <- WaveStream; "output" -> Pcm
//   WMAsfReader           after a successful Load only: "Raw Audio 0" -> WmAudio, "Raw Video 1" -> WmVideo
//   DMOWrapperFilter      after IDMOWrapperFilter::Init only: "in0" <- WmAudio, "out0" -> Pcm
//   SystemClock           IReferenceClock over the virtual clock
// Journal entries of the filters' own interfaces, under the filter's graph name (its class name when in
// no graph): Load("<path>") = <hr>, Enable(<index>, <flags>), SetAudioMode(<m>), SetBrightness(<v>),
// SetSaturation(<v>), SetContrast(<v>), SetChannelMode(<m>), put_Volume(<v>), put_Owner(<handle>),
// put_WindowStyle(0x<8 hex digits>), SetWindowPosition(<l>, <t>, <w>, <h>), put_FullScreenMode(<m>),
// SetRenderingMode(<m>), SetVideoClippingWindow(<handle>), SetVideoPosition(<source|NULL>,
// {<l>, <t>, <r>, <b>}), RepaintVideo(<handle>, <dc>), Init(<dmo class>, <category>); every call is
// journalled, whatever it answers. A call into a device interface's slot the engine must not use
// journals <Interface>Reserved<n>(<v>).
struct FilterSpec {
  std::wstring class_name;  // shown in the journal and in DescribeGraph
  std::vector<PinSpec> pins;
  HRESULT creation_result = S_OK;           // CoCreateInstance answers this; with S_FALSE it still creates
  std::optional<HRESULT> file_source_load;  // offers IFileSourceFilter; Load returns this
  std::optional<DWORD> stream_select_count; // offers IAMStreamSelect; Count reports this
  bool card_audio_mode = false;             // the card's audio-mode interface
  bool card_picture = false;                // the card's picture interface
  bool channel_mode = false;                // the channel selector's channel-mode interface
  // Input type -> output type: registered as an intermediate filter that intelligent Connect may insert.
  bool intermediate = false;
  DWORD merit = 0;
  // Sources report the world's media duration through IMediaSeeking.
  bool reports_duration = false;
};

class World {
 public:
  // Classes. Install replaces whatever was registered under the class identifier.
  void Install(const CLSID& clsid, FilterSpec filter_spec);
  void Remove(const CLSID& clsid);  // CoCreateInstance then answers REGDB_E_CLASSNOTREG
  bool IsInstalled(const CLSID& clsid) const;
  // The FilterSpec of an installed class (not the graph manager); std::out_of_range for any other class.
  // Edits reach filters created afterwards; class_name, intermediate and merit are registered at Install.
  FilterSpec& Filter(const CLSID& clsid);
  void FailCreation(const CLSID& clsid, HRESULT hr = E_FAIL);

  // The filter graph manager's optional interfaces and answers (default: everything offered, S_OK).
  platform::GraphManagerOptions& GraphManager();

  // The decoder card (not in the default world, as on a machine without the card).
  void InstallCard();

  // Media: duration of whatever the sources load, in 100 ns units (default 10 s).
  void SetMediaDuration(REFERENCE_TIME duration);
  REFERENCE_TIME MediaDuration() const;

  // The virtual clock behind the graph's positions (100 ns units).
  void SetTime(REFERENCE_TIME now);
  void AdvanceTime(REFERENCE_TIME delta);
  REFERENCE_TIME Time() const;

  // Monitors in enumeration order (default: one, 0,0 1920x1080).
  void SetMonitors(std::vector<RECT> monitors);
  // A host window with the given client size; its handle is non-null and unique.
  HWND CreateHostWindow(LONG client_width, LONG client_height);

  // The current user's registry.
  std::optional<std::uint32_t> RegistryValue(const std::string& key, const std::string& name) const;
  void LockRegistryKey(const std::string& key);  // opening or creating it fails

  // Files: the real file system, except paths made unreadable here (opening them fails).
  void MakeUnreadable(const std::string& path);

  // The forms the engine created, in creation order. Their placement calls are journalled under the
  // caption: "VideoWinFrm".SetLeft(<v>), .SetTop(<v>), .SetHeight(<v>), .SetWidth(<v>).
  struct FormState {
    HWND handle;
    std::string caption;
    bool borderless, visible, black;
    LONG left, top, width, height;
    int shown_count;  // how often it was shown and brought to the front
  };
  std::vector<FormState> Forms() const;
  // Runs the paint handler of the form once, as a paint message would.
  void PaintForm(HWND form);
};

// Resets the world to the default (every system filter and every vendor filter but the card
// installed and behaving normally, one monitor, empty registry, clock at 0, media 10 s), clears the
// journal and turns its step tracing off, forgets the single steps scripted to fail
// (platform/com/step_faults.h), and makes the simulated installation the active one (COM classes and OS services).
World& ResetWorld();
World& CurrentWorld();

}  // namespace sim
