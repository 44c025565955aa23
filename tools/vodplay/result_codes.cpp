#include "result_codes.h"

#include <algorithm>
#include <array>

#include "vodengine.h"

namespace vodplay {

namespace {

// Steps that several recipes share read the same in each of them.
constexpr std::string_view kBuilt = "the graph is built";
constexpr std::string_view kNoSuchFileMeaning = "the file does not exist, or its kind has no recipe";
constexpr std::string_view kNoSound = "the sound cannot be connected to the DirectSound renderer";
constexpr std::string_view kNoHostRenderer = "no video renderer can be created for the host window";
constexpr std::string_view kNoHostConnection = "the video cannot be connected to the host-window renderer";
constexpr std::string_view kNoSwapper = "the PcmSwapper cannot be created";
constexpr std::string_view kSourceNotCreated = "the file source cannot be created";
constexpr std::string_view kSourceNotLoaded = "the file source cannot load the file";
constexpr std::string_view kNoTee = "the tee cannot be created";
constexpr std::string_view kDecoderToTee = "the decoder's \"Out\" cannot be connected directly to the tee's \"Input\"";
constexpr std::string_view kNoSplitterInput = "the splitter has neither an \"Input\" nor an \"MPEG-2 Stream\" pin";
constexpr std::string_view kSourceToSplitter = "the source's \"Output\" cannot be connected directly to the splitter";
constexpr std::string_view kNoDemuxInput = "the demultiplexer has neither an \"Input\" nor an \"MPEG-2 Stream\" pin";
constexpr std::string_view kSourceToDemux = "the source's \"Output\" cannot be connected directly to the demultiplexer";
constexpr std::string_view kNoSwitcher = "the StreamSwitcher cannot be created";
constexpr std::string_view kTrackToSwitcher = "an audio output cannot be connected to its switcher input";
constexpr std::string_view kNoSelector = "the ChannelSelector cannot be created";
constexpr std::string_view kDecoderToSelector = "the decoder's \"Out\" cannot be connected to the selector's \"In\"";
constexpr std::string_view kSelectorWithoutOutput = "the ChannelSelector has neither an \"Out\" nor an \"Output\" pin";
constexpr std::string_view kSwapperToCard =
    "the swapper's \"Output\" cannot be connected directly to the card's \"Audio In\"";
constexpr std::string_view kNoDemux = "the demultiplexer cannot be created";
constexpr std::string_view kNoDemuxVideo = "the demultiplexer has no video output";
constexpr std::string_view kVideoToTee = "the video output cannot be connected directly to the tee's \"Input\"";
constexpr std::string_view kTeeToCard = "the tee's \"Output1\" cannot be connected directly to the card's \"Video In\"";
constexpr std::string_view kNoPreviewDecoder = "the preview's video decoder cannot be created";
constexpr std::string_view kTeeToPreviewDecoder =
    "the tee's \"Output2\" cannot be connected directly to the decoder's \"In\"";
constexpr std::string_view kNoPreviewRenderer = "the preview's Video Renderer cannot be created";
constexpr std::string_view kPreviewDecoderToRenderer =
    "the decoder's \"Out\" cannot be connected to the renderer's \"In\"";

constexpr std::array<CodeMeaning, 4> kSharedCodes{{
    {VOD_NO_SUCH_FILE, kNoSuchFileMeaning},
    {-17, "the sound cannot be connected to the DirectSound renderer, or to the PcmSwapper in front of the card"},
    {-413, kNoHostRenderer},
    {-414, kNoHostConnection},
}};

constexpr CodeMeaning kMpegSoft[] = {
    {0, kBuilt},
    {-401, kSourceNotCreated},
    {-403, kSourceNotLoaded},
    {-404, kNoDemux},
    {-405, kNoDemuxInput},
    {-406, kSourceToDemux},
    {-407, kNoDemuxVideo},
    {-411, "the video decoder cannot be created"},
    {-412, "the video output cannot be connected directly to the decoder's \"In\""},
    {-408, kNoTee},
    {-409, kDecoderToTee},
    {-413, kNoHostRenderer},
    {-414, kNoHostConnection},
    {-415, kNoSwitcher},
    {-416, kTrackToSwitcher},
    {-417, "the AudioDecoderFilter cannot be created"},
    {-418, "the audio output cannot be connected to the decoder's \"In\""},
    {-419, kNoSelector},
    {-420, kDecoderToSelector},
    {-2222, kSelectorWithoutOutput},
    {-17, kNoSound},
};

// Steps 1 to 8 of the two card-splitter recipes; the card's own pins are the same in both.
constexpr std::string_view kCardSplitterToAudioIn =
    "the audio output cannot be connected directly to the card's \"Audio In\"";
constexpr std::string_view kCardHasNoAudioIn = "the card decoder filter has no \"Audio In\"";
constexpr std::string_view kSourceToCardSplitter =
    "the source's \"Output\" cannot be connected directly to the splitter's input";
constexpr std::string_view kVideoToCard = "the video output cannot be connected directly to the card's \"Video In\"";

constexpr CodeMeaning kMpegCardDirect[] = {
    {0, kBuilt},
    {-1, kSourceNotCreated},
    {-2, "the CardSplitter cannot be created, or the card decoder filter is missing"},
    {-3, kSourceToCardSplitter},
    {-4, "the splitter has no \"Audio\" output"},
    {-5, kCardHasNoAudioIn},
    {-6, kCardSplitterToAudioIn},
    {-7, "the splitter has no \"Video\" output"},
    {-8, kVideoToCard},
};

constexpr CodeMeaning kMpegCardPreview[] = {
    {0, kBuilt},
    {-1, "the file source cannot be created, or cannot load the file"},
    {-2, "the CardSplitter cannot be created"},
    {-3, kSourceToCardSplitter},
    {-4, "the splitter has neither an \"Audio\" nor an \"AC3\" output"},
    {-5, kCardHasNoAudioIn},
    {-6, kCardSplitterToAudioIn},
    {-7, "the splitter has none of the outputs \"Video\", \"Video 0\", \"Video (ID 224 @ Prog# 0)\""},
    {-8, "the video output cannot be connected directly to the card's \"Video In\" (no tee)"},
    {-9, "the video output cannot be connected directly to the tee's \"Input\""},
    {-10, "the tee's \"Output1\" cannot be connected directly to the card's \"Video In\""},
    {-11, "none of the three software video decoders can be created"},
    {-12, "the tee's \"Output2\" cannot be connected directly to the decoder's \"In\""},
    {-13, "the Video Renderer cannot be created after Video Mixing Renderer 7 was not usable"},
    {-14, "the decoder's \"Out\" cannot be connected to the Video Renderer's \"In\""},
};

// The two demultiplexer card recipes share every step but the sound's way out.
constexpr CodeMeaning kMpegCardPcm[] = {
    {0, kBuilt},
    {-1, kSourceNotCreated},
    {-404, kNoDemux},
    {-405, kNoDemuxInput},
    {-406, kSourceToDemux},
    {-407, kNoDemuxVideo},
    {-408, kNoTee},
    {-409, kVideoToTee},
    {-410, kTeeToCard},
    {-415, kNoSwitcher},
    {-416, kTrackToSwitcher},
    {-18, kNoSwapper},
    {-17, "the sound cannot be connected to the swapper's \"Input\""},
    {-417, kSwapperToCard},
    {-411, kNoPreviewDecoder},
    {-412, kTeeToPreviewDecoder},
    {-413, kNoPreviewRenderer},
    {-414, kPreviewDecoderToRenderer},
};

// The sound goes to DirectSound when it can; the card plays the picture either way.
constexpr CodeMeaning kMpegCardDirectSound[] = {
    {0, kBuilt},
    {-1, kSourceNotCreated},
    {-404, kNoDemux},
    {-405, kNoDemuxInput},
    {-406, kSourceToDemux},
    {-407, kNoDemuxVideo},
    {-408, kNoTee},
    {-409, kVideoToTee},
    {-410, kTeeToCard},
    {-415, kNoSwitcher},
    {-416, kTrackToSwitcher},
    {-411, kNoPreviewDecoder},
    {-412, kTeeToPreviewDecoder},
    {-413, kNoPreviewRenderer},
    {-414, kPreviewDecoderToRenderer},
};

constexpr std::string_view kSourceNotCreatedShort = "the source cannot be created";

constexpr CodeMeaning kMp3Card[] = {
    {0, "the graph is built; when the decoder refuses the stream, the card decodes the MPEG audio itself"},
    {-1, kSourceNotCreatedShort},
    {-2, "the MPEG-1 Stream Splitter cannot be created"},
    {-3, "the source's \"Output\" cannot be connected directly to the splitter's \"Input\""},
    {-4, "the AudioDecoderFilter cannot be created"},
    {-5, kNoSwapper},
    {-6, "the decoder's \"Out\" cannot be connected directly to the swapper's \"Input\""},
    {-7, "the sound cannot be connected directly to the card's \"Audio In\""},
};

constexpr CodeMeaning kMp3Soft[] = {
    {0, "the graph is built, or the decoder refused the stream and the graph plays nothing"},
    {-1, kSourceNotCreatedShort},
    {-2, "the MPEG-1 Stream Splitter cannot be created"},
    {-3, "the source's \"Output\" cannot be connected directly to the splitter's \"Input\""},
    {-4, "the AudioDecoderFilter cannot be created"},
    {-17, kNoSound},
};

constexpr CodeMeaning kWavCard[] = {
    {0, kBuilt},
    {-1, kSourceNotCreatedShort},
    {-4, "the WAVE Parser cannot be created"},
    {-5, "the parser has neither an \"input pin\" nor an \"input\""},
    {-6, "the source's \"Output\" cannot be connected directly to the parser"},
    {-7, "the parser has no \"output\""},
    {-18, kNoSwapper},
    {-8, "the parser's \"output\" cannot be connected to the swapper's \"Input\""},
    {-9, kSwapperToCard},
};

constexpr CodeMeaning kWavSoft[] = {
    {0, "the graph is built, or the source did not connect to the parser and the graph plays nothing"},
    {-1, kSourceNotCreatedShort},
    {-4, "the WAVE Parser cannot be created"},
    {-5, "the parser has neither an \"input pin\" nor an \"input\""},
    {-17, "the sound cannot be connected to the DirectSound renderer, also when the parser has no \"output\""},
};

constexpr std::string_view kNoAviVideo = "the splitter has none of \"Video 0\", \"Video 1\", \"Main 0\"";

constexpr CodeMeaning kAviCard[] = {
    {0, "the graph is built, with or without sound"},
    {-401, kSourceNotCreated},
    {-403, kSourceNotLoaded},
    {-404, "the splitter cannot be created"},
    {-405, kNoSplitterInput},
    {-406, kSourceToSplitter},
    {-407, kNoAviVideo},
    {-408, "the preview's tee cannot be created"},
    {-409, "the video cannot be connected directly to the tee's \"Input\""},
    {-411, "the preview's video decoder cannot be created"},
    {-412, "the tee's \"Output1\" cannot be connected directly to the decoder's \"In\""},
    {-413, kNoHostRenderer},
    {-414, kNoHostConnection},
    {-8, "the video cannot be connected directly to the card's \"Video In\""},
    {-503, "the AudioDecoderFilter cannot be created"},
    {-504, "the sound cannot be connected to the decoder's \"In\""},
    {-18, kNoSwapper},
    {-17, "the decoder's \"Out\" cannot be connected to the swapper's \"Input\""},
    {-417, kSwapperToCard},
};

constexpr CodeMeaning kAviSoft[] = {
    {0, kBuilt},
    {-401, kSourceNotCreated},
    {-403, kSourceNotLoaded},
    {-404, "the splitter cannot be created"},
    {-405, kNoSplitterInput},
    {-406, kSourceToSplitter},
    {-407, kNoAviVideo},
    {-411, "the video decoder cannot be created"},
    {-412, "the video cannot be connected directly to the decoder's \"In\""},
    {-408, kNoTee},
    {-409, kDecoderToTee},
    {-413, kNoHostRenderer},
    {-414, kNoHostConnection},
    {-503, "the AudioDecoderFilter cannot be created"},
    {-504, "the sound cannot be connected to the decoder's \"In\""},
    {-505, kNoSelector},
    {-506, kDecoderToSelector},
    {-507, kSelectorWithoutOutput},
    {-17, "the sound cannot be connected to the DirectSound renderer, also when the splitter has no audio output"},
};

constexpr CodeMeaning kRealSoft[] = {
    {0, kBuilt},
    {-401, kSourceNotCreated},
    {-403, kSourceNotLoaded},
    {-404, "the splitter cannot be created"},
    {-405, kNoSplitterInput},
    {-406, kSourceToSplitter},
    {-407, "the splitter has neither video output"},
    {-411, "the video decoder cannot be created"},
    {-412, "the video cannot be connected directly to the decoder's \"In\""},
    {-408, kNoTee},
    {-409, kDecoderToTee},
    {-413, kNoHostRenderer},
    {-414, kNoHostConnection},
    {-503, "the RealAudioDecoder cannot be created"},
    {-504, "the sound cannot be connected to the decoder's \"In\""},
    {-505, kNoSelector},
    {-506, kDecoderToSelector},
    {-507, kSelectorWithoutOutput},
    {-17, "the sound cannot be connected to the DirectSound renderer, also when the splitter has no audio output"},
};

constexpr CodeMeaning kWmvSoft[] = {
    {0, "the graph is built, with or without video"},
    {-501, "the Windows Media ASF reader cannot be created"},
    {-502, "the ASF reader cannot load the file"},
    {-503, "the DMO wrapper filter cannot be created"},
    {-504, "\"Raw Audio 0\" cannot be connected to the wrapper's \"in0\""},
    {-505, kNoSelector},
    {-506, "the wrapper's \"out0\" cannot be connected to the selector's \"In\""},
    {-507, kSelectorWithoutOutput},
    {-17, "the sound cannot be connected to the DirectSound renderer, also when the reader has no \"Raw Audio 0\""},
    {-511, kNoTee},
    {-512, "\"Raw Video 1\" cannot be connected directly to the tee's \"Input\""},
    {-413, kNoHostRenderer},
    {-414, kNoHostConnection},
};

constexpr CodeMeaning kMkvSoft[] = {
    {0, "the graph is built, with or without sound"},
    {-401, kSourceNotCreatedShort},
    {-402, "the source cannot load the file"},
    {-403, "the source has no \"Video 1\" pin"},
    {-404, "the RealVideoDecoder cannot be created"},
    {-110, "the RealVideoDecoder has no \"In\" pin"},
    {-405, "the RealVideoDecoder refused the video and the DivxVideoDecoder cannot be created"},
    {-406, "the video cannot be connected directly to the DivxVideoDecoder either"},
    {-408, kNoTee},
    {-409, kDecoderToTee},
    {-413, kNoHostRenderer},
    {-414, kNoHostConnection},
    {-415, kNoSwitcher},
    {-416, kTrackToSwitcher},
    {-417, "the MatroskaAudioDecoder cannot be created"},
    {-418, "the audio output cannot be connected to the decoder's \"In\""},
    {-419, kNoSelector},
    {-420, kDecoderToSelector},
    {-2222, kSelectorWithoutOutput},
    {-17, kNoSound},
};

constexpr std::array<RecipeCodes, 14> kRecipes{{
    {"BuildMpegSoft", "MPEG program streams (VOB, MPG, DAT) in soft mode", kMpegSoft},
    {"BuildMpegCardDirect", "MPEG program streams on the card, output mode 1 (and any mode outside 1 to 4)",
     kMpegCardDirect},
    {"BuildMpegCardPreview", "MPEG program streams on the card, output mode 2", kMpegCardPreview},
    {"BuildMpegCardPcm", "MPEG program streams on the card, output mode 3", kMpegCardPcm},
    {"BuildMpegCardDirectSound", "MPEG program streams on the card, output mode 4", kMpegCardDirectSound},
    {"BuildMp3Soft", "MP3 in soft mode", kMp3Soft},
    {"BuildMp3Card", "MP3 on the card", kMp3Card},
    {"BuildWavSoft", "WAV in soft mode", kWavSoft},
    {"BuildWavCard", "WAV on the card", kWavCard},
    {"BuildAviSoft", "AVI and DivX in soft mode", kAviSoft},
    {"BuildAviCard", "AVI and DivX on the card", kAviCard},
    {"BuildRealSoft", "RealMedia, in either mode", kRealSoft},
    {"BuildWmvSoft", "Windows Media, in either mode", kWmvSoft},
    {"BuildMkvSoft", "Matroska, in either mode", kMkvSoft},
}};

const CodeMeaning* Find(std::span<const CodeMeaning> codes, std::int32_t code) {
  const auto found = std::find_if(codes.begin(), codes.end(), [code](const CodeMeaning& c) { return c.code == code; });
  return found == codes.end() ? nullptr : &*found;
}

}  // namespace

std::string_view InitDriverMeaning(std::int32_t result) {
  switch (result) {
    case 0:
      return "card mode: the decoder card's filter was created";
    case 1:
      return "soft mode: software decoders and the system's renderers";
    case -1:
      return "COM could not be initialised on this thread";
    default:
      return "not an answer InitDriverRm gives";
  }
}

std::string_view OpenFileMeaning(std::string_view recipe, std::int32_t result) {
  if (result == VOD_NO_SUCH_FILE) return kNoSuchFileMeaning;
  const auto table = std::find_if(kRecipes.begin(), kRecipes.end(),
                                  [recipe](const RecipeCodes& r) { return r.recipe == recipe; });
  if (table == kRecipes.end()) return "no recipe of that name";
  const CodeMeaning* found = Find(table->codes, result);
  return found ? found->meaning : "not a code this recipe gives";
}

std::span<const CodeMeaning> SharedOpenCodes() { return kSharedCodes; }

std::span<const RecipeCodes> RecipeCodeTables() { return kRecipes; }

}  // namespace vodplay
