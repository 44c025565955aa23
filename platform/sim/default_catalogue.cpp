/*
 * Builds the table of simulated filters, pairing each class id with a FilterSpec that states its
 * pins, the media types they take or offer, and a few behaviour flags. Small helpers fill in the
 * common shapes, and DefaultCatalogue adds the exceptions by hand. Filters fit together through
 * matching types: kMpegProgramStream from a source enters MainConceptDemux, whose kMpeg2Video
 * enters a decoder that offers kRgb32. CardSpec stands apart from the table, so the card can be
 * installed separately.
 */
#include "platform/sim/default_catalogue.h"

#include "platform/sim/classes.h"

namespace sim {

namespace {

// What the registry of a machine with the usual decoders gives intelligent Connect to choose from.
constexpr DWORD kNormalMerit = 0x00600000;

// The base of the other helpers and of the irregular filters. Fields not set here keep
// FilterSpec's own defaults until a caller changes them.
FilterSpec MakeSpec(const wchar_t* class_name, std::vector<PinSpec> pins) {
  FilterSpec filter_spec;
  filter_spec.class_name = class_name;
  filter_spec.pins = std::move(pins);
  return filter_spec;
}

// A source has no input pin, as its data comes from the file. It is set to answer a file load with
// S_OK and to report a duration.
FilterSpec Source(const wchar_t* class_name, std::vector<PinSpec> pins) {
  FilterSpec filter_spec = MakeSpec(class_name, std::move(pins));
  filter_spec.file_source_load = S_OK;
  filter_spec.reports_duration = true;
  return filter_spec;
}

// One input that may accept several types and one output that offers exactly one, so whatever
// comes in, the type going out is the same.
FilterSpec Transform(const wchar_t* class_name, const wchar_t* in, std::vector<MediaType> accepted, const wchar_t* out,
                     MediaType offered) {
  return MakeSpec(class_name, {InputPin(in, std::move(accepted)), OutputPin(out, {offered})});
}

// Flags the filter as one for intelligent Connect to insert and gives it a merit; the other
// entries keep the default for both.
FilterSpec Intermediate(const wchar_t* class_name, std::vector<MediaType> accepted, MediaType offered) {
  FilterSpec filter_spec = Transform(class_name, L"In", std::move(accepted), L"Out", offered);
  filter_spec.intermediate = true;
  filter_spec.merit = kNormalMerit;
  return filter_spec;
}

}  // namespace

// Each call builds a fresh list, so a caller may move specs out of it or change them without
// affecting the next call.
std::vector<std::pair<CLSID, FilterSpec>> DefaultCatalogue() {
  using namespace types;
  std::vector<std::pair<CLSID, FilterSpec>> all;
  all.emplace_back(classes::PrimaryFileSource,
                   Source(L"PrimaryFileSource",
                          {OutputPin(L"Output", {kMpegProgramStream, kMpeg1System, kAviStream, kRealStream})}));
  all.emplace_back(classes::SecondaryFileSource,
                   Source(L"SecondaryFileSource", {OutputPin(L"Output", {kMpegProgramStream, kWaveStream})}));
  // Offers elementary streams directly, so its pins can go straight to decoders with no splitter
  // between.
  all.emplace_back(classes::MatroskaSource,
                   Source(L"MatroskaSource", {OutputPin(L"Video 1", {kRealVideo, kMpeg4Video}),
                                              OutputPin(L"Audio 1", {kMpegAudio})}));
  all.emplace_back(classes::MainConceptDemux,
                   MakeSpec(L"MainConceptDemux", {InputPin(L"Input", {kMpegProgramStream}),
                                              OutputPin(L"Video", {kMpeg2Video}), OutputPin(L"Audio", {kMpegAudio})}));
  // A named local because a field has to be set after MakeSpec. The list receives a copy, so
  // changes must come before emplace_back.
  FilterSpec card_splitter =
      MakeSpec(L"CardSplitter", {InputPin(L"Input", {kMpegProgramStream}), OutputPin(L"Audio", {kMpegAudio}),
                             OutputPin(L"Video", {kMpeg2Video})});
  card_splitter.stream_select_count = 1;
  all.emplace_back(classes::CardSplitter, card_splitter);
  all.emplace_back(classes::ElecardVideoDecoder,
                   Transform(L"ElecardVideoDecoder", L"In", {kMpeg2Video}, L"Out", kRgb32));
  all.emplace_back(classes::FallbackVideoDecoder1,
                   Transform(L"FallbackVideoDecoder1", L"In", {kMpeg2Video}, L"Out", kRgb32));
  all.emplace_back(classes::FallbackVideoDecoder2,
                   Transform(L"FallbackVideoDecoder2", L"In", {kMpeg2Video}, L"Out", kRgb32));
  // Takes kMpeg2Video and offers the same type on two outputs, so it can sit between a
  // demultiplexer and a video decoder.
  all.emplace_back(classes::FallbackTee,
                   MakeSpec(L"FallbackTee", {InputPin(L"Input", {kMpeg2Video}), OutputPin(L"Output1", {kMpeg2Video}),
                                         OutputPin(L"Output2", {kMpeg2Video})}));
  std::vector<PinSpec> switcher_pins;
  // Makes "Input 1" to "Input 8"; with "Out" the filter has nine pins. The loop's limit and
  // stream_select_count below are both 8 and should change together.
  for (int i = 1; i <= 8; ++i) switcher_pins.push_back(InputPin(L"Input " + std::to_wstring(i), {kPcm}));
  switcher_pins.push_back(OutputPin(L"Out", {kPcm}));
  FilterSpec switcher = MakeSpec(L"StreamSwitcher", std::move(switcher_pins));
  switcher.stream_select_count = 8;
  all.emplace_back(classes::StreamSwitcher, switcher);
  // Both pins carry kPcm, so it fits anywhere in a PCM chain without changing what the next filter
  // is offered.
  FilterSpec selector = Transform(L"ChannelSelector", L"In", {kPcm}, L"Out", kPcm);
  selector.channel_mode = true;
  all.emplace_back(classes::ChannelSelector, selector);
  all.emplace_back(classes::AudioDecoderFilter,
                   Transform(L"AudioDecoderFilter", L"In", {kMpegAudio, kAc3Audio}, L"Out", kPcm));
  all.emplace_back(classes::MatroskaAudioDecoder,
                   Transform(L"MatroskaAudioDecoder", L"In", {kMpegAudio, kAc3Audio}, L"Out", kPcm));
  // The one entry that offers kPcmSwapped, which the card's audio input accepts where it does not
  // accept kPcm.
  all.emplace_back(classes::PcmSwapper, Transform(L"PcmSwapper", L"Input", {kPcm}, L"Output", kPcmSwapped));
  all.emplace_back(classes::DivxSplitter,
                   MakeSpec(L"DivxSplitter", {InputPin(L"Input", {kAviStream}), OutputPin(L"Video 0", {kMpeg4Video}),
                                          OutputPin(L"Audio 1", {kMpegAudio})}));
  all.emplace_back(classes::DivxVideoDecoder, Transform(L"DivxVideoDecoder", L"In", {kMpeg4Video}, L"Out", kRgb32));
  all.emplace_back(classes::RealMediaSplitter,
                   MakeSpec(L"RealMediaSplitter", {InputPin(L"Input", {kRealStream}),
                                               OutputPin(L"Output 01 (Video Stream)", {kRealVideo}),
                                               OutputPin(L"Output 00 (Audio Stream)", {kRealAudio})}));
  all.emplace_back(classes::RealVideoDecoder, Transform(L"RealVideoDecoder", L"In", {kRealVideo}, L"Out", kRgb32));
  all.emplace_back(classes::RealAudioDecoder, Transform(L"RealAudioDecoder", L"In", {kRealAudio}, L"Out", kPcm));
  // These two accept every compressed type that the decoders above take, and also kWmAudio and
  // kWmVideo, which no other entry here accepts.
  all.emplace_back(classes::IntermediateAudioDecoder,
                   Intermediate(L"Intermediate Audio Decoder", {kMpegAudio, kAc3Audio, kRealAudio, kWmAudio}, kPcm));
  all.emplace_back(classes::IntermediateVideoDecoder,
                   Intermediate(L"Intermediate Video Decoder", {kMpeg2Video, kMpeg4Video, kRealVideo, kWmVideo},
                                kRgb32));
  return all;
}

// Two inputs and no output: the card ends both the video and the audio chain. Decoded audio must
// arrive as kPcmSwapped, while kMpegAudio may come in undecoded.
FilterSpec CardSpec() {
  using namespace types;
  FilterSpec card = MakeSpec(L"CardFilter", {InputPin(L"Video In", {kMpeg2Video, kMpeg4Video}),
                                         InputPin(L"Audio In", {kPcmSwapped, kMpegAudio})});
  card.card_audio_mode = true;
  card.card_picture = true;
  return card;
}

}  // namespace sim
