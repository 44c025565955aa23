/*
 * Builds the graph stretches that recipes have in common by handing an output pin from step to
 * step. A step creates a filter, adds it to the graph, connects the current pin to its input and
 * goes on from its output. The first step that fails ends the stage with its code, and nothing
 * here takes out filters already added. FeedAudioTracks comes before RenderAudioTracks, which goes
 * by the count and the pin alone, so the code in AudioTracks has to be checked between the two.
 */
#include "graph/stages.h"

#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "video/video_win.h"

namespace vod {

std::int32_t VideoFanOut(BuildContext& context, IPin* video, TeeCodes codes) {
  ComPtr<IBaseFilter> tee;
  if (!CreateFilter(clsid::InfTee, tee)) return codes.create;
  AddFilter(context, tee.Get(), graph_name::VideoTee);
  ComPtr<IPin> tee_input = FindPin(tee.Get(), {L"Input"});
  if (!ConnectDirect(context, video, tee_input.Get())) return codes.connect;

  // `current` is the next free tee output: the second screen gets "Output2" when the first window
  // is attached, else "Output1".
  ComPtr<IPin> current = FindPin(tee.Get(), {L"Output1"});
  if (context.video_handle && context.video_watch) {
    // Only a negative result stops the fan-out; a positive one counts as success and is not passed
    // on.
    const std::int32_t first = AddFirstVideoWindow(context, context.video_handle, current.Get());
    if (first < 0) return first;
    // The tee offers its next output only once "Output1" is connected.
    current = FindPin(tee.Get(), {L"Output2"});
  }
  // The second screen is a bonus: whatever it returns, the picture in the host window stands.
  if (ShowSecondScreen()) AddSecondVideoWindow(context, current);
  return 0;
}

AudioTracks FeedAudioTracks(BuildContext& context, IBaseFilter* demux, TrackOrder order) {
  AudioTracks tracks;
  tracks.count = CountAudioPins(demux);
  context.audio_track_count = tracks.count;
  if (tracks.count == 0) return tracks;

  // Entry i feeds switcher input i + 1, which is the stream SelectAudioChannelRm enables as track i.
  std::vector<ComPtr<IPin>> track_pins(static_cast<std::size_t>(tracks.count));
  // k counts the demultiplexer's audio outputs from 1. With three tracks, Reversed puts output 1
  // in entry 2 and output 3 in entry 0; InOrder puts output 1 in entry 0.
  for (int k = 1; k <= tracks.count; ++k) {
    const int entry = order == TrackOrder::Reversed ? tracks.count - k : k - 1;
    FindPinByKind(demux, PinDirection::Output, PinKind::Audio, k, track_pins[static_cast<std::size_t>(entry)]);
  }

  if (tracks.count == 1) {
    tracks.pin = track_pins[0];
    return tracks;
  }

  ComPtr<IBaseFilter> switcher;
  if (!CreateFilter(clsid::StreamSwitcher, switcher)) {
    tracks.code = kNoSwitcher;
    return tracks;
  }
  AddFilter(context, switcher.Get(), graph_name::TrackSwitcher);
  for (int i = 0; i < tracks.count; ++i) {
    ComPtr<IPin> switcher_input;
    // Looked up only after the earlier tracks are connected, so an input that appears with the
    // previous connection is found too.
    FindPinByKind(switcher.Get(), PinDirection::Input, PinKind::Audio, i + 1, switcher_input);
    if (!ConnectPins(context, track_pins[static_cast<std::size_t>(i)].Get(), switcher_input.Get())) {
      tracks.code = kTrackToSwitcher;
      return tracks;
    }
  }
  tracks.pin = FindPin(switcher.Get(), {L"Out", L"Output"});
  return tracks;
}

std::int32_t ChainDecoder(BuildContext& context, ComPtr<IPin>& pin, const CLSID& decoder, const wchar_t* name,
                          DecoderCodes codes) {
  ComPtr<IBaseFilter> filter;
  if (!CreateFilter(decoder, filter)) return codes.create;
  AddFilter(context, filter.Get(), name);
  ComPtr<IPin> input = FindPin(filter.Get(), {L"In"});
  if (!ConnectPins(context, pin.Get(), input.Get())) return codes.connect;
  // Replaced only once the connection stands: after a failure the caller still holds the upstream
  // pin.
  pin = FindPin(filter.Get(), {L"Out"});
  return 0;
}

std::int32_t ChainChannelSelector(BuildContext& context, ComPtr<IPin>& pin, SelectorCodes codes) {
  ComPtr<IBaseFilter> selector;
  if (!CreateFilter(clsid::ChannelSelector, selector)) return codes.create;
  AddFilter(context, selector.Get(), graph_name::TrackSwitcher);
  ComPtr<IPin> input = FindPin(selector.Get(), {L"In"});
  if (!ConnectPins(context, pin.Get(), input.Get())) return codes.connect;
  pin = FindPin(selector.Get(), {L"Out", L"Output"});
  // `pin` is already overwritten here, so `no_output` leaves the caller with an empty one.
  return pin ? 0 : codes.no_output;
}

std::int32_t RenderAudioTracks(BuildContext& context, AudioTracks& tracks, const CLSID& decoder, const wchar_t* name,
                               DecoderCodes decoder_codes, SelectorCodes selector_codes, std::int32_t no_sound) {
  if (tracks.count == 0) return 0;
  // With several tracks the pin is the switcher's output and goes to the renderer without this
  // chain.
  if (tracks.count == 1) {
    if (const std::int32_t code = ChainDecoder(context, tracks.pin, decoder, name, decoder_codes); code != 0) return code;
    if (const std::int32_t code = ChainChannelSelector(context, tracks.pin, selector_codes); code != 0) return code;
  }
  return AddAudioRenderer(context, tracks.pin.Get()) < 0 ? no_sound : 0;
}

}  // namespace vod
