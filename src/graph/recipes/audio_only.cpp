// MP3 and WAV files: sound only, to the card's audio input or to the DirectSound renderer. No video
// renderer is added and the second screen is left alone.
#include "engine/engine_state.h"
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"

namespace vod {

namespace {

// What both MP3 recipes build before they part: source, system splitter and the audio decoder.
struct Mp3Front {
  ComPtr<IBaseFilter> splitter;
  ComPtr<IBaseFilter> decoder;
};

std::int32_t BuildMp3Front(const std::string& path, Mp3Front& front) {
  GraphPrologue();
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::PrimaryFileSource, source)) return -1;
  // An unloadable file shows up as a source without "Output" at the next connection.
  LoadFile(source.Get(), path);
  if (!CreateFilter(clsid::MPEG1Splitter, front.splitter)) return -2;
  AddFilter(source.Get(), nullptr);
  AddFilter(front.splitter.Get(), graph_name::TrackSwitcher);
  if (!ConnectDirect(FindPin(source.Get(), {L"Output"}).Get(), FindPin(front.splitter.Get(), {L"Input"}).Get())) {
    return -3;
  }
  if (!CreateFilter(clsid::AudioDecoderFilter, front.decoder)) return -4;
  AddFilter(front.decoder.Get(), nullptr);
  return 0;
}

// What both WAV recipes build before they part: source and the system WAVE parser with its input.
struct WavFront {
  ComPtr<IPin> source_output;
  ComPtr<IBaseFilter> parser;
  ComPtr<IPin> parser_input;
};

std::int32_t BuildWavFront(const std::string& path, WavFront& front) {
  GraphPrologue();
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::SecondaryFileSource, source)) return -1;
  LoadFile(source.Get(), path);
  AddFilter(source.Get(), nullptr);
  front.source_output = FindPin(source.Get(), {L"Output"});
  if (!CreateFilter(clsid::WAVEParser, front.parser)) return -4;
  AddFilter(front.parser.Get(), nullptr);
  front.parser_input = FindPin(front.parser.Get(), {L"input pin", L"input"});
  if (!front.parser_input) return -5;
  return 0;
}

}  // namespace

std::int32_t BuildMp3Card(const std::string& path) {
  Mp3Front front;
  if (std::int32_t code = BuildMp3Front(path, front)) return code;
  ComPtr<IPin> audio = FindPin(front.splitter.Get(), {L"Audio"});
  if (ConnectDirect(audio.Get(), FindPin(front.decoder.Get(), {L"In"}).Get())) {
    ComPtr<IBaseFilter> swapper;
    if (!CreateFilter(clsid::PcmSwapper, swapper)) return -5;
    AddFilter(swapper.Get(), nullptr);
    if (!ConnectDirect(FindPin(front.decoder.Get(), {L"Out"}).Get(), FindPin(swapper.Get(), {L"Input"}).Get())) {
      return -6;
    }
    audio = FindPin(swapper.Get(), {L"Output"});
  } else if (EngineState.Graph) {
    // The decoder refused the stream: the card decodes the MPEG audio itself.
    EngineState.Graph->RemoveFilter(front.decoder.Get());
  }
  IBaseFilter* card = EngineState.CardFilter.Get();
  AddFilter(card, nullptr);
  if (!ConnectDirect(audio.Get(), FindPin(card, {L"Audio In"}).Get())) return -7;
  return 0;
}

std::int32_t BuildMp3Soft(const std::string& path) {
  Mp3Front front;
  if (std::int32_t code = BuildMp3Front(path, front)) return code;
  // A refused stream still opens: the graph plays nothing.
  if (!ConnectDirect(FindPin(front.splitter.Get(), {L"Audio"}).Get(), FindPin(front.decoder.Get(), {L"In"}).Get())) {
    return 0;
  }
  return AddAudioRenderer(FindPin(front.decoder.Get(), {L"Out"}).Get()) < 0 ? -17 : 0;
}

std::int32_t BuildWavCard(const std::string& path) {
  WavFront front;
  if (std::int32_t code = BuildWavFront(path, front)) return code;
  if (!ConnectDirect(front.source_output.Get(), front.parser_input.Get())) return -6;
  ComPtr<IPin> output = FindPin(front.parser.Get(), {L"output"});
  if (!output) return -7;
  // A swapper that does not exist cannot be connected; stop rather than call into it.
  ComPtr<IBaseFilter> swapper;
  if (!CreateFilter(clsid::PcmSwapper, swapper)) return -18;
  AddFilter(swapper.Get(), graph_name::SigmaPcmSwapper);
  if (!ConnectPins(output.Get(), FindPin(swapper.Get(), {L"Input"}).Get())) return -8;
  ComPtr<IPin> swapped = FindPin(swapper.Get(), {L"Output"});
  IBaseFilter* card = EngineState.CardFilter.Get();
  AddFilter(card, graph_name::SigmaMpegDecoder);
  ComPtr<IPin> card_audio = FindPin(card, {L"Audio In"});
  // A count left by an earlier multi-track file stays.
  if (EngineState.AudioTrackCount == 0) EngineState.AudioTrackCount = 1;
  if (!ConnectDirect(swapped.Get(), card_audio.Get())) return -9;
  return 0;
}

std::int32_t BuildWavSoft(const std::string& path) {
  WavFront front;
  if (std::int32_t code = BuildWavFront(path, front)) return code;
  // A refused stream still opens: the graph plays nothing.
  if (!ConnectDirect(front.source_output.Get(), front.parser_input.Get())) return 0;
  return AddAudioRenderer(FindPin(front.parser.Get(), {L"output"}).Get()) < 0 ? -17 : 0;
}

}  // namespace vod
