// MP3 and WAV files: sound only, to the card's audio input or to the DirectSound renderer. No video
// renderer is added and the second screen is left alone.
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/shared_rows.h"

namespace vod {

namespace {

// The MP3 front, which both MP3 recipes build.
constexpr CodeRow kMp3NoSource{-1, meaning::kSourceNotCreatedShort};
constexpr CodeRow kNoMpeg1Splitter{-2, "the MPEG-1 Stream Splitter cannot be created"};
constexpr CodeRow kSourceToMpeg1Splitter{
    -3, "the source's \"Output\" cannot be connected directly to the splitter's \"Input\""};
constexpr CodeRow kNoMp3Decoder{-4, meaning::kNoAudioDecoderFilter};
// The MP3 sound to the card.
constexpr CodeRow kMp3NoSwapper{-5, meaning::kNoSwapper};
constexpr CodeRow kDecoderToSwapper{-6,
                                    "the decoder's \"Out\" cannot be connected directly to the swapper's \"Input\""};
constexpr CodeRow kMp3ToCard{-7, "the sound cannot be connected directly to the card's \"Audio In\""};

// The WAV front, which both WAV recipes build.
constexpr CodeRow kWavNoSource{-1, meaning::kSourceNotCreatedShort};
constexpr CodeRow kNoParser{-4, "the WAVE Parser cannot be created"};
constexpr CodeRow kNoParserInput{-5, "the parser has neither an \"input pin\" nor an \"input\""};
// The WAV sound to the card.
constexpr CodeRow kSourceToParser{-6, "the source's \"Output\" cannot be connected directly to the parser"};
constexpr CodeRow kNoParserOutput{-7, "the parser has no \"output\""};
constexpr CodeRow kParserToSwapper{-8, "the parser's \"output\" cannot be connected to the swapper's \"Input\""};
constexpr CodeRow kWavToCard{-9, meaning::kSwapperToCard};
// The WAV sound to DirectSound: a parser without "output" leaves the renderer nothing to connect.
constexpr CodeRow kWavNoSound{
    kNoSound.code, "the sound cannot be connected to the DirectSound renderer, also when the parser has no \"output\""};

constexpr CodeRow kMp3CardCodes[] = {
    {0, "the graph is built; when the decoder refuses the stream, the card decodes the MPEG audio itself"},
    kMp3NoSource,
    kNoMpeg1Splitter,
    kSourceToMpeg1Splitter,
    kNoMp3Decoder,
    kMp3NoSwapper,
    kDecoderToSwapper,
    kMp3ToCard,
};
constexpr CodeRow kMp3SoftCodes[] = {
    {0, "the graph is built, or the decoder refused the stream and the graph plays nothing"},
    kMp3NoSource,
    kNoMpeg1Splitter,
    kSourceToMpeg1Splitter,
    kNoMp3Decoder,
    kNoSound,
};
constexpr CodeRow kWavCardCodes[] = {
    {0, meaning::kBuilt}, kWavNoSource, kNoParser,        kNoParserInput, kSourceToParser,
    kNoParserOutput,      kNoSwapper,   kParserToSwapper, kWavToCard,
};
constexpr CodeRow kWavSoftCodes[] = {
    {0, "the graph is built, or the source did not connect to the parser and the graph plays nothing"},
    kWavNoSource,
    kNoParser,
    kNoParserInput,
    kWavNoSound,
};

constexpr MediaKind kMp3[] = {MediaKind::Mp3};
constexpr MediaKind kWav[] = {MediaKind::Wav};
constexpr DriverMode kSoft[] = {DriverMode::Soft};
constexpr DriverMode kCard[] = {DriverMode::Card};
constexpr ClassNeed kMp3SoftNeeds[] = {
    {{&clsid::PrimaryFileSource}}, {{&clsid::MPEG1Splitter}}, {{&clsid::AudioDecoderFilter}}, kSoundNeed};
constexpr ClassNeed kMp3CardNeeds[] = {{{&clsid::PrimaryFileSource}},
                                       {{&clsid::MPEG1Splitter}},
                                       {{&clsid::AudioDecoderFilter}},
                                       {{&clsid::PcmSwapper}},
                                       {{&clsid::CardFilter}}};
constexpr ClassNeed kWavSoftNeeds[] = {{{&clsid::SecondaryFileSource}}, {{&clsid::WAVEParser}}, kSoundNeed};
constexpr ClassNeed kWavCardNeeds[] = {
    {{&clsid::SecondaryFileSource}}, {{&clsid::WAVEParser}}, {{&clsid::PcmSwapper}}, {{&clsid::CardFilter}}};

// What both MP3 recipes build before they part: source, system splitter and the audio decoder.
struct Mp3Front {
  ComPtr<IBaseFilter> splitter;
  ComPtr<IBaseFilter> decoder;
};

std::int32_t BuildMp3Front(BuildContext& context, const std::string& path, Mp3Front& front) {
  GraphPrologue(context);
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::PrimaryFileSource, source)) return kMp3NoSource;
  // An unloadable file shows up as a source without "Output" at the next connection.
  LoadFile(source.Get(), path);
  if (!CreateFilter(clsid::MPEG1Splitter, front.splitter)) return kNoMpeg1Splitter;
  AddFilter(context, source.Get(), nullptr);
  AddFilter(context, front.splitter.Get(), graph_name::TrackSwitcher);
  if (!ConnectDirect(context, FindPin(source.Get(), {L"Output"}).Get(),
                     FindPin(front.splitter.Get(), {L"Input"}).Get())) {
    return kSourceToMpeg1Splitter;
  }
  if (!CreateFilter(clsid::AudioDecoderFilter, front.decoder)) return kNoMp3Decoder;
  AddFilter(context, front.decoder.Get(), nullptr);
  return 0;
}

// What both WAV recipes build before they part: source and the system WAVE parser with its input.
struct WavFront {
  ComPtr<IPin> source_output;
  ComPtr<IBaseFilter> parser;
  ComPtr<IPin> parser_input;
};

std::int32_t BuildWavFront(BuildContext& context, const std::string& path, WavFront& front) {
  GraphPrologue(context);
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::SecondaryFileSource, source)) return kWavNoSource;
  LoadFile(source.Get(), path);
  AddFilter(context, source.Get(), nullptr);
  front.source_output = FindPin(source.Get(), {L"Output"});
  if (!CreateFilter(clsid::WAVEParser, front.parser)) return kNoParser;
  AddFilter(context, front.parser.Get(), nullptr);
  front.parser_input = FindPin(front.parser.Get(), {L"input pin", L"input"});
  if (!front.parser_input) return kNoParserInput;
  return 0;
}

}  // namespace

std::int32_t BuildMp3Card(BuildContext& context, const std::string& path) {
  Mp3Front front;
  if (std::int32_t code = BuildMp3Front(context, path, front)) return code;
  ComPtr<IPin> audio = FindPin(front.splitter.Get(), {L"Audio"});
  if (ConnectDirect(context, audio.Get(), FindPin(front.decoder.Get(), {L"In"}).Get())) {
    ComPtr<IBaseFilter> swapper;
    if (!CreateFilter(clsid::PcmSwapper, swapper)) return kMp3NoSwapper;
    AddFilter(context, swapper.Get(), nullptr);
    if (!ConnectDirect(context, FindPin(front.decoder.Get(), {L"Out"}).Get(),
                       FindPin(swapper.Get(), {L"Input"}).Get())) {
      return kDecoderToSwapper;
    }
    audio = FindPin(swapper.Get(), {L"Output"});
  } else if (context.graph) {
    // The decoder refused the stream: the card decodes the MPEG audio itself.
    context.graph->RemoveFilter(front.decoder.Get());
  }
  IBaseFilter* card = context.card_filter.Get();
  AddFilter(context, card, nullptr);
  if (!ConnectDirect(context, audio.Get(), FindPin(card, {L"Audio In"}).Get())) return kMp3ToCard;
  return 0;
}

std::int32_t BuildMp3Soft(BuildContext& context, const std::string& path) {
  Mp3Front front;
  if (std::int32_t code = BuildMp3Front(context, path, front)) return code;
  // A refused stream still opens: the graph plays nothing.
  if (!ConnectDirect(context, FindPin(front.splitter.Get(), {L"Audio"}).Get(),
                     FindPin(front.decoder.Get(), {L"In"}).Get())) {
    return 0;
  }
  return AddAudioRenderer(context, FindPin(front.decoder.Get(), {L"Out"}).Get()) < 0 ? kNoSound.code : 0;
}

std::int32_t BuildWavCard(BuildContext& context, const std::string& path) {
  WavFront front;
  if (std::int32_t code = BuildWavFront(context, path, front)) return code;
  if (!ConnectDirect(context, front.source_output.Get(), front.parser_input.Get())) return kSourceToParser;
  ComPtr<IPin> output = FindPin(front.parser.Get(), {L"output"});
  if (!output) return kNoParserOutput;
  // A swapper that does not exist cannot be connected; stop rather than call into it.
  ComPtr<IBaseFilter> swapper;
  if (!CreateFilter(clsid::PcmSwapper, swapper)) return kNoSwapper;
  AddFilter(context, swapper.Get(), graph_name::SigmaPcmSwapper);
  if (!ConnectPins(context, output.Get(), FindPin(swapper.Get(), {L"Input"}).Get())) return kParserToSwapper;
  ComPtr<IPin> swapped = FindPin(swapper.Get(), {L"Output"});
  IBaseFilter* card = context.card_filter.Get();
  AddFilter(context, card, graph_name::SigmaMpegDecoder);
  ComPtr<IPin> card_audio = FindPin(card, {L"Audio In"});
  // A count left by an earlier multi-track file stays.
  if (context.audio_track_count == 0) context.audio_track_count = 1;
  if (!ConnectDirect(context, swapped.Get(), card_audio.Get())) return kWavToCard;
  return 0;
}

std::int32_t BuildWavSoft(BuildContext& context, const std::string& path) {
  WavFront front;
  if (std::int32_t code = BuildWavFront(context, path, front)) return code;
  // A refused stream still opens: the graph plays nothing.
  if (!ConnectDirect(context, front.source_output.Get(), front.parser_input.Get())) return 0;
  return AddAudioRenderer(context, FindPin(front.parser.Get(), {L"output"}).Get()) < 0 ? kWavNoSound.code : 0;
}

constinit const RecipeDescriptor descriptor::Mp3Soft{"BuildMp3Soft", "MP3 in soft mode", kMp3,         kSoft, {},
                                                     kMp3SoftCodes,  kMp3SoftNeeds,      &BuildMp3Soft};
constinit const RecipeDescriptor descriptor::Mp3Card{"BuildMp3Card", "MP3 on the card", kMp3,         kCard, {},
                                                     kMp3CardCodes,  kMp3CardNeeds,     &BuildMp3Card};
constinit const RecipeDescriptor descriptor::WavSoft{"BuildWavSoft", "WAV in soft mode", kWav,         kSoft, {},
                                                     kWavSoftCodes,  kWavSoftNeeds,      &BuildWavSoft};
constinit const RecipeDescriptor descriptor::WavCard{"BuildWavCard", "WAV on the card", kWav,         kCard, {},
                                                     kWavCardCodes,  kWavCardNeeds,     &BuildWavCard};

}  // namespace vod
