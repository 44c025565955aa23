// RealMedia and Windows Media files, decoded in software in either driver mode; the card stays out
// of these graphs.
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/splitter_steps.h"
#include "graph/stages.h"

namespace vod {

namespace {

// Codes -407 and -503 to -507 have meaning only together with a recipe's own table: -503 is the
// missing RealAudioDecoder here but the missing DMO wrapper for Windows Media.
constexpr CodeRow kRealNoVideo{-407, "the splitter has neither video output"};
constexpr CodeRow kNoRealAudioDecoder{-503, "the RealAudioDecoder cannot be created"};

constexpr CodeRow kNoReader{-501, "the Windows Media ASF reader cannot be created"};
constexpr CodeRow kReaderNotLoaded{-502, "the ASF reader cannot load the file"};
constexpr CodeRow kNoWrapper{-503, "the DMO wrapper filter cannot be created"};
constexpr CodeRow kAudioToWrapper{-504, "\"Raw Audio 0\" cannot be connected to the wrapper's \"in0\""};
constexpr CodeRow kNoSelector{-505, meaning::kNoSelector};
constexpr CodeRow kWrapperToSelector{-506, "the wrapper's \"out0\" cannot be connected to the selector's \"In\""};
constexpr CodeRow kSelectorWithoutOutput{-507, meaning::kSelectorWithoutOutput};
constexpr CodeRow kWmvNoSound{
    kNoSound.code,
    "the sound cannot be connected to the DirectSound renderer, also when the reader has no \"Raw Audio 0\""};
// Windows Media has tee codes of its own instead of the shared -408 and -409, whose wording speaks
// of a decoder's "Out"; here the tee is fed straight from the reader.
constexpr CodeRow kNoTee{-511, meaning::kNoTee};
constexpr CodeRow kVideoToTee{-512, "\"Raw Video 1\" cannot be connected directly to the tee's \"Input\""};

constexpr CodeRow kRealCodes[] = {
    {0, meaning::kBuilt}, split::kNoSource,          split::kNotLoaded,
    split::kNoSplitter,   split::kNoSplitterInput,   split::kSourceToSplitter,
    kRealNoVideo,         split::kNoVideoDecoder,    split::kVideoToDecoder,
    kFanOutNoTee,         kFanOutDecoderToTee,       kNoHostRenderer,
    kNoHostConnection,    kNoRealAudioDecoder,       split::kSoundToDecoder,
    split::kNoSelector,   split::kDecoderToSelector, split::kSelectorWithoutOutput,
    split::kNoSound,
};
// The row for 0 is worded differently from kBuilt because BuildWmvSoft also succeeds when the
// reader has no "Raw Video 1".
constexpr CodeRow kWmvCodes[] = {
    {0, "the graph is built, with or without video"},
    kNoReader,
    kReaderNotLoaded,
    kNoWrapper,
    kAudioToWrapper,
    kNoSelector,
    kWrapperToSelector,
    kSelectorWithoutOutput,
    kWmvNoSound,
    kNoTee,
    kVideoToTee,
    kNoHostRenderer,
    kNoHostConnection,
};

constexpr MediaKind kReal[] = {MediaKind::Rm};
constexpr MediaKind kWmv[] = {MediaKind::Wmv};
constexpr DriverMode kEitherMode[] = {DriverMode::Soft, DriverMode::Card};
constexpr ClassNeed kRealNeeds[] = {
    {{&clsid::PrimaryFileSource}},
    {{&clsid::RealMediaSplitter}},
    {{&clsid::RealVideoDecoder}},
    {{&clsid::InfTee}},
    kHostWindowNeed,
    {{&clsid::RealAudioDecoder}},
    {{&clsid::ChannelSelector}},
    kSoundNeed,
};
constexpr ClassNeed kWmvNeeds[] = {
    {{&clsid::WMAsfReader}}, {{&clsid::DMOWrapperFilter}}, {{&clsid::ChannelSelector}}, kSoundNeed, {{&clsid::InfTee}},
    kHostWindowNeed,
};

}  // namespace

// Picture first, then sound: a file without video ends at -407. This is the reverse of
// BuildWmvSoft, where the sound is compulsory and the picture optional.
std::int32_t BuildRealSoft(BuildContext& context, const std::string& path) {
  GraphPrologue(context);
  ComPtr<IBaseFilter> splitter;
  // The condition both declares and tests the code, so any value other than 0 returns at once.
  if (std::int32_t code = SplitFile(context, path, clsid::PrimaryFileSource, clsid::RealMediaSplitter,
                                    graph_name::RmvbSplitter, kSplitterFrontCodes, splitter)) {
    return code;
  }
  // Video is taken from stream 01 first, sound from stream 00 first.
  ComPtr<IPin> video = FindPin(splitter.Get(), {L"Output 01 (Video Stream)", L"Output 00 (Video Stream)"});
  if (!video) return kRealNoVideo;
  // On success `video` has become the decoder's "Out", ready for the fan-out below.
  if (std::int32_t code = DecodeVideo(context, video, clsid::RealVideoDecoder, graph_name::RmvbVideoDecoder,
                                      {split::kNoVideoDecoder, split::kVideoToDecoder})) {
    return code;
  }
  if (std::int32_t code = VideoFanOut(context, video.Get(), {kFanOutNoTee, kFanOutDecoderToTee})) return code;

  ComPtr<IPin> audio = FindPin(splitter.Get(), {L"Output 00 (Audio Stream)", L"Output 01 (Audio Stream)"});
  // Set to 1 even when neither audio pin was found. In that case the chain skips decoder and
  // selector and returns split::kNoSound.
  context.audio_track_count = 1;
  return SingleTrackAudioChain(context, audio, clsid::RealAudioDecoder, graph_name::RealAudioDecoder,
                               kNoRealAudioDecoder);
}

// The ASF reader serves as source and splitter in one, so SplitFile is not used and the pins are
// taken from the reader itself. The sound runs through the DMO wrapper and the selector to the
// renderer, and the picture follows only when that has succeeded.
std::int32_t BuildWmvSoft(BuildContext& context, const std::string& path) {
  GraphPrologue(context);
  ComPtr<IBaseFilter> reader;
  if (!CreateFilter(clsid::WMAsfReader, reader)) return kNoReader;
  if (LoadFile(reader.Get(), path) != S_OK) return kReaderNotLoaded;
  AddFilter(context, reader.Get(), graph_name::WmvSource);

  // Sound first: a file without it ends at the renderer (kWmvNoSound), before its picture is looked at.
  ComPtr<IPin> audio = FindPin(reader.Get(), {L"Raw Audio 0"});
  if (audio) {
    context.audio_track_count = 1;
    ComPtr<IBaseFilter> wrapper;
    if (!CreateFilter(clsid::DMOWrapperFilter, wrapper)) return kNoWrapper;
    ComPtr<IDMOWrapperFilter> dmo;
    if (wrapper.As(iid::IDMOWrapperFilter, dmo) == S_OK && dmo) {
      // A DMO wrapper is an empty shell until Init names the object it hosts, and its pins come
      // from that object. Init must therefore run before "in0" and "out0" are looked up below.
      dmo->Init(clsid::CWMADecMediaObject, clsid::DMOCATEGORY_AUDIO_DECODER);
    }
    AddFilter(context, wrapper.Get(), graph_name::WmaAudioDecoder);
    if (!ConnectPins(context, audio.Get(), FindPin(wrapper.Get(), {L"in0"}).Get())) return kAudioToWrapper;
    // From here `audio` stands for the decoded sound, so the selector is connected behind the
    // wrapper and not to the reader.
    audio = FindPin(wrapper.Get(), {L"out0"});
    if (std::int32_t code =
            ChainChannelSelector(context, audio, {kNoSelector, kWrapperToSelector, kSelectorWithoutOutput})) {
      return code;
    }
  }
  // Called outside the block on purpose of the codes: a reader without "Raw Audio 0" arrives with
  // an empty pin and gets the same kWmvNoSound as a refused connection.
  if (AddAudioRenderer(context, audio.Get()) < 0) return kWmvNoSound;

  // The compressed picture goes into the tee; each renderer's intelligent connection inserts its decoder.
  ComPtr<IPin> video = FindPin(reader.Get(), {L"Raw Video 1"});
  // A file with sound only is a complete graph, so the answer is 0. No tee or host renderer is
  // created for it.
  if (!video) return 0;
  return VideoFanOut(context, video.Get(), {kNoTee, kVideoToTee});
}

constinit const RecipeDescriptor descriptor::RealSoft{
    "BuildRealSoft", "RealMedia, in either mode", kReal, kEitherMode, {}, kRealCodes, kRealNeeds, &BuildRealSoft};
// Listing both driver modes makes one descriptor serve soft and card mode alike, and the empty
// braces again leave the output modes unnamed.
constinit const RecipeDescriptor descriptor::WmvSoft{
    "BuildWmvSoft", "Windows Media, in either mode", kWmv, kEitherMode, {}, kWmvCodes, kWmvNeeds, &BuildWmvSoft};

}  // namespace vod
