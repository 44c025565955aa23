/*
 * Turns GStreamer caps into DirectShow-style media types: a major type, a subtype GUID and a
 * filled format block. FromCaps drives it: it reads the first structure of the caps, tries the
 * picture codings, then the sound codings, and hands the subtype found to a builder that fills the
 * matching format structure. Each stage reports an unknown coding as an empty optional, so the
 * next can try, and what nobody knows ends in a catch-all subtype or in nothing. The order of
 * these tests matters, since some names are shared between codings. Nothing here keeps state
 * between calls.
 */
#include "platform/gst/media_types.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace platform::gst {

namespace {

// A subtype of the FOURCC or wave-format family: the code in the first field of the base GUID.
constexpr GUID CodeSubtype(std::uint32_t code) {
  // All fields but the first are fixed, which is how FromCaps later recognises the family and
  // reads the code back from Data1. Tag 0x0055, for example, becomes
  // 00000055-0000-0010-8000-00AA00389B71.
  return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// A FOURCC as the first field of its subtype holds it: the first letter in the lowest byte.
constexpr std::uint32_t FourCc(const char (&code)[5]) {
  // Each letter passes through unsigned char first, because a signed char above 0x7F would be
  // sign-extended and overwrite the higher bytes. "H264" gives 0x34363248. The parameter type
  // admits only four-letter literals, the fifth place being the terminator.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

// Published wave-format tags.
constexpr WORD kWaveFormatPcm = 0x0001;
constexpr WORD kWaveFormatMsAdpcm = 0x0002;
// No subtype is built from this tag: float samples share kPcm, and FromCaps puts this tag in the
// format block to tell them apart.
constexpr WORD kWaveFormatFloat = 0x0003;
constexpr WORD kWaveFormatAlaw = 0x0006;
constexpr WORD kWaveFormatMulaw = 0x0007;
constexpr WORD kWaveFormatImaAdpcm = 0x0011;
constexpr WORD kWaveFormatMpeg = 0x0050;
constexpr WORD kWaveFormatMp3 = 0x0055;
constexpr WORD kWaveFormatAac = 0x00FF;
constexpr WORD kWaveFormatWma1 = 0x0160;
constexpr WORD kWaveFormatWma2 = 0x0161;
constexpr WORD kWaveFormatWmaPro = 0x0162;
constexpr WORD kWaveFormatWmaLossless = 0x0163;
constexpr WORD kWaveFormatAc3 = 0x2000;
constexpr WORD kWaveFormatDts = 0x2001;
constexpr WORD kWaveFormatVorbis = 0x566F;
constexpr WORD kWaveFormatOpus = 0x704F;
constexpr WORD kWaveFormatFlac = 0xF1AC;

// The fallback also covers a field that is there but is not a plain int, such as a range in caps
// that are not fixed yet.
int IntField(const GstStructure* s, const char* name, int fallback) {
  int value = fallback;
  return gst_structure_get_int(s, name, &value) ? value : fallback;
}

// Missing caps fields count as stereo at 48000 Hz. For uncompressed sound the sizes follow from
// `bits`: 2 channels of 16 bits give a block of 4 bytes and 192000 bytes a second at 48000 Hz.
// Compressed sound passes 0 bits and gets a block of 1, so the bytes per second merely equal the
// sample rate and say nothing of the coded bit rate.
MediaType AudioType(const GUID& subtype, WORD tag, const GstStructure* s, WORD bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = tag;
  format.nChannels = static_cast<WORD>(IntField(s, "channels", 2));
  format.nSamplesPerSec = static_cast<DWORD>(IntField(s, "rate", 48000));
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<WORD>(bits ? format.nChannels * bits / 8 : 1);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return MediaType::WithFormat(MEDIATYPE_Audio, subtype, FORMAT_WaveFormatEx, format);
}

// Source and target cover the whole picture. The image size comes from `bits`, so coded pictures,
// which pass 0, get an image size of 0 as well.
MediaType VideoInfoType(const GUID& subtype, int width, int height, DWORD compression, WORD bits) {
  VIDEOINFOHEADER info{};
  info.rcSource = {0, 0, width, height};
  info.rcTarget = info.rcSource;
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = compression;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * bits / 8);
  return MediaType::WithFormat(MEDIATYPE_Video, subtype, FORMAT_VideoInfo, info);
}

// MPEG-2 has a format structure of its own. Only the sizes are known from the caps; everything
// else stays zero, including the sequence header, so none is carried along.
MediaType Mpeg2VideoType(int width, int height) {
  MPEG2VIDEOINFO info{};
  info.hdr.rcSource = {0, 0, width, height};
  info.hdr.rcTarget = info.hdr.rcSource;
  info.hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.hdr.bmiHeader.biWidth = width;
  info.hdr.bmiHeader.biHeight = height;
  return MediaType::WithFormat(MEDIATYPE_Video, subtypes::kMpeg2Video, FORMAT_MPEG2Video, info);
}

}  // namespace

namespace subtypes {
const GUID kMpeg1System = {0xE436EB84, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kMpeg2Program = {0xE06D8022, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kWave = {0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kMpegAudioStream = {0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kAvi = {0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kAsf = {0x3DB80F90, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};
// Ours: no system names these containers.
const GUID kRealMedia = {0x5EB1B100, 0x0001, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x74, 0x79, 0x70}};
const GUID kMatroska = {0x5EB1B100, 0x0002, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x74, 0x79, 0x70}};
const GUID kMpeg1Video = {0xE436EB81, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kMpeg2Video = {0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kMp4v = CodeSubtype(FourCc("MP4V"));
const GUID kDivx = CodeSubtype(FourCc("DIVX"));
const GUID kXvid = CodeSubtype(FourCc("XVID"));
const GUID kDiv3 = CodeSubtype(FourCc("DIV3"));
const GUID kMp42 = CodeSubtype(FourCc("MP42"));
const GUID kMpg4 = CodeSubtype(FourCc("MPG4"));
const GUID kH264 = CodeSubtype(FourCc("H264"));
const GUID kHevc = CodeSubtype(FourCc("HEVC"));
const GUID kVp8 = CodeSubtype(FourCc("VP80"));
const GUID kVp9 = CodeSubtype(FourCc("VP90"));
const GUID kRv10 = CodeSubtype(FourCc("RV10"));
const GUID kRv20 = CodeSubtype(FourCc("RV20"));
const GUID kRv30 = CodeSubtype(FourCc("RV30"));
const GUID kRv40 = CodeSubtype(FourCc("RV40"));
const GUID kWmv1 = CodeSubtype(FourCc("WMV1"));
const GUID kWmv2 = CodeSubtype(FourCc("WMV2"));
const GUID kWmv3 = CodeSubtype(FourCc("WMV3"));
const GUID kWvc1 = CodeSubtype(FourCc("WVC1"));
const GUID kI420 = CodeSubtype(FourCc("I420"));
const GUID kMpegAudio = CodeSubtype(kWaveFormatMpeg);
const GUID kMp3 = CodeSubtype(kWaveFormatMp3);
// The Dolby, DTS and DVD subtypes are whole GUIDs, not made from a wave-format tag, so
// AudioSubtype has to name the tag beside them.
const GUID kAc3 = {0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kEac3 = {0xA7FB87AF, 0x2D02, 0x42FB, {0xA4, 0xD4, 0x05, 0xCD, 0x93, 0x84, 0x3B, 0xDD}};
const GUID kDts = {0xE06D8033, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kDvdLpcm = {0xE06D8032, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kAac = CodeSubtype(kWaveFormatAac);
const GUID kVorbis = CodeSubtype(kWaveFormatVorbis);
const GUID kOpus = CodeSubtype(kWaveFormatOpus);
const GUID kFlac = CodeSubtype(kWaveFormatFlac);
const GUID kPcm = CodeSubtype(kWaveFormatPcm);
const GUID kMulaw = CodeSubtype(kWaveFormatMulaw);
const GUID kAlaw = CodeSubtype(kWaveFormatAlaw);
const GUID kImaAdpcm = CodeSubtype(kWaveFormatImaAdpcm);
const GUID kMsAdpcm = CodeSubtype(kWaveFormatMsAdpcm);
// The case of the letters counts: these codes are lower case, and "COOK" would make a different
// GUID.
const GUID kCook = CodeSubtype(FourCc("cook"));
const GUID kRa144 = CodeSubtype(FourCc("lpcJ"));
const GUID kRa288 = CodeSubtype(FourCc("28_8"));
const GUID kSipr = CodeSubtype(FourCc("sipr"));
const GUID kAtrac3 = CodeSubtype(FourCc("atrc"));
const GUID kWma1 = CodeSubtype(kWaveFormatWma1);
const GUID kWma2 = CodeSubtype(kWaveFormatWma2);
const GUID kWmaPro = CodeSubtype(kWaveFormatWmaPro);
const GUID kWmaLossless = CodeSubtype(kWaveFormatWmaLossless);
// Same base as kRealMedia, with only the second field counting up. A new one needs an unused
// number there. The third field keeps them out of the code family that FromCaps tests for.
const GUID kPcmBigEndian = {0x5EB1B100, 0x0003, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x74, 0x79, 0x70}};
const GUID kOtherVideo = {0x5EB1B100, 0x0004, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x74, 0x79, 0x70}};
const GUID kOtherAudio = {0x5EB1B100, 0x0005, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x74, 0x79, 0x70}};
}  // namespace subtypes

// These three name a kind only and pass no format block, unlike the types FromCaps makes.
MediaType StreamType(const GUID& subtype) { return {MEDIATYPE_Stream, subtype}; }
MediaType VideoKind(const GUID& subtype) { return {MEDIATYPE_Video, subtype}; }
MediaType AudioKind(const GUID& subtype) { return {MEDIATYPE_Audio, subtype}; }

MediaType PcmType(int rate, int channels) {
  // A temporary structure lets AudioType do the arithmetic for this case too. AudioType only reads
  // numbers from it, so it can be freed right after. At 44100 Hz stereo the result has a block of
  // 4 bytes and 176400 bytes a second.
  GstStructure* s =
      gst_structure_new("audio/x-raw", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels, nullptr);
  MediaType type = AudioType(subtypes::kPcm, kWaveFormatPcm, s, 16);
  gst_structure_free(s);
  return type;
}

// I420 takes 12 bits a pixel: 8 of luma, and two chroma planes at a quarter of the resolution, 2
// bits each. A 640 by 480 picture is therefore 460800 bytes.
MediaType RawVideoType(int width, int height) { return VideoInfoType(subtypes::kI420, width, height, 0x30323449, 12); }

namespace {

// The string_view operand makes this compare the text; two plain char pointers would be compared
// by address.
bool Named(const GstStructure* s, std::string_view name) { return gst_structure_get_name(s) == name; }

// The view points into the structure and must not outlive it or a change of the field. A missing
// field reads as empty, which equals none of the names tested here.
std::string_view StringField(const GstStructure* s, const char* name) {
  const gchar* value = gst_structure_get_string(s, name);
  return value ? value : "";
}

// The picture codings, told apart as their decoders tell them apart: by caps name and version fields.
std::optional<GUID> VideoSubtype(const GstStructure* s) {
  using namespace subtypes;
  // Caps without a version count as MPEG-1. An unknown version returns nothing, and FromCaps then
  // falls through to kOtherVideo.
  if (Named(s, "video/mpeg")) {
    const int version = IntField(s, "mpegversion", 1);
    if (version == 4) return kMp4v;
    if (version == 2) return kMpeg2Video;
    if (version == 1) return kMpeg1Video;
    return std::nullopt;
  }
  if (Named(s, "video/x-divx")) {
    const int version = IntField(s, "divxversion", 0);
    // DivX 3 is the same coding as Microsoft's MPEG-4 version 3, so it shares a subtype with
    // msmpegversion 43 below.
    if (version == 3) return kDiv3;
    return version >= 4 ? std::optional(kDivx) : std::nullopt;
  }
  if (Named(s, "video/x-msmpeg")) {
    const int version = IntField(s, "msmpegversion", 0);
    if (version == 43) return kDiv3;
    if (version == 42) return kMp42;
    if (version == 41) return kMpg4;
    return std::nullopt;
  }
  if (Named(s, "video/x-xvid")) return kXvid;
  if (Named(s, "video/x-h264")) return kH264;
  if (Named(s, "video/x-h265")) return kHevc;
  if (Named(s, "video/x-vp8")) return kVp8;
  if (Named(s, "video/x-vp9")) return kVp9;
  if (Named(s, "video/x-pn-realvideo")) {
    // The null entry lets the version index the table directly; the range check below keeps it,
    // and anything past the end, from being dereferenced.
    const GUID* versions[] = {nullptr, &kRv10, &kRv20, &kRv30, &kRv40};
    const int version = IntField(s, "rmversion", 0);
    if (version >= 1 && version <= 4) return *versions[version];
    return std::nullopt;
  }
  if (Named(s, "video/x-wmv")) {
    const int version = IntField(s, "wmvversion", 0);
    // Has to come before the plain test for version 3: both codings carry wmvversion 3, and only
    // the format field sets this one apart.
    if (version == 3 && (StringField(s, "format") == "WVC1" || StringField(s, "format") == "WMVA")) return kWvc1;
    if (version == 1) return kWmv1;
    if (version == 2) return kWmv2;
    if (version == 3) return kWmv3;
  }
  return std::nullopt;
}

// The tag travels beside the subtype because it cannot always be read from it: AC-3 has a GUID of
// its own but the tag 0x2000. A tag of 0 means that none is given.
struct AudioCoding {
  GUID subtype;
  WORD tag;
};

std::optional<AudioCoding> AudioSubtype(const GstStructure* s) {
  using namespace subtypes;
  if (Named(s, "audio/mpeg")) {
    const int version = IntField(s, "mpegversion", 1);
    // The version is tested before the layer, since layers only tell MPEG-1 sound apart here. With
    // both fields missing the defaults are version 1 and layer 2, which gives kMpegAudio.
    if (version == 2 || version == 4) return AudioCoding{kAac, kWaveFormatAac};
    if (IntField(s, "layer", 2) == 3) return AudioCoding{kMp3, kWaveFormatMp3};
    return AudioCoding{kMpegAudio, kWaveFormatMpeg};
  }
  if (Named(s, "audio/x-ac3") || Named(s, "audio/ac3") || Named(s, "audio/x-private1-ac3"))
    return AudioCoding{kAc3, kWaveFormatAc3};
  if (Named(s, "audio/x-eac3")) return AudioCoding{kEac3, 0};
  if (Named(s, "audio/x-dts") || Named(s, "audio/x-private1-dts")) return AudioCoding{kDts, kWaveFormatDts};
  // The tag says PCM but the subtype stays separate, so FromCaps can tell DVD sound from ordinary
  // samples.
  if (Named(s, "audio/x-private1-lpcm") || Named(s, "audio/x-lpcm")) return AudioCoding{kDvdLpcm, kWaveFormatPcm};
  if (Named(s, "audio/x-vorbis")) return AudioCoding{kVorbis, kWaveFormatVorbis};
  if (Named(s, "audio/x-opus")) return AudioCoding{kOpus, kWaveFormatOpus};
  if (Named(s, "audio/x-flac")) return AudioCoding{kFlac, kWaveFormatFlac};
  if (Named(s, "audio/x-raw")) return AudioCoding{kPcm, kWaveFormatPcm};
  if (Named(s, "audio/x-mulaw")) return AudioCoding{kMulaw, kWaveFormatMulaw};
  if (Named(s, "audio/x-alaw")) return AudioCoding{kAlaw, kWaveFormatAlaw};
  // Other ADPCM layouts match neither line and reach FromCaps as unknown sound.
  if (Named(s, "audio/x-adpcm") && StringField(s, "layout") == "dvi") return AudioCoding{kImaAdpcm, kWaveFormatImaAdpcm};
  if (Named(s, "audio/x-adpcm") && StringField(s, "layout") == "microsoft")
    return AudioCoding{kMsAdpcm, kWaveFormatMsAdpcm};
  if (Named(s, "audio/x-pn-realaudio")) {
    const int version = IntField(s, "raversion", 0);
    if (version == 1) return AudioCoding{kRa144, 0};
    if (version == 2) return AudioCoding{kRa288, 0};
    // Every version other than 1 and 2, a missing one included, is taken for Cook.
    return AudioCoding{kCook, 0};
  }
  if (Named(s, "audio/x-sipro")) return AudioCoding{kSipr, 0};
  if (Named(s, "audio/x-vnd.sony.atrac3")) return AudioCoding{kAtrac3, 0};
  if (Named(s, "audio/x-wma")) {
    const AudioCoding versions[] = {{kWma1, kWaveFormatWma1},
                                    {kWma2, kWaveFormatWma2},
                                    {kWmaPro, kWaveFormatWmaPro},
                                    {kWmaLossless, kWaveFormatWmaLossless}};
    const int version = IntField(s, "wmaversion", 0);
    // Versions count from 1 and the table from 0: version 3 picks the third entry, kWmaPro.
    if (version >= 1 && version <= 4) return versions[version - 1];
  }
  return std::nullopt;
}

// RealAudio 1.0 (14.4 kbit/s), which the RealMedia demultiplexer hands out under its FOURCC only.
bool IsRealAudio144(const GstStructure* s) {
  // The field is read as unsigned because GStreamer's getters check the exact type: the int getter
  // would fail on an unsigned field.
  guint fourcc = 0;
  return Named(s, "video/x-unknown-fourcc") && gst_structure_get_uint(s, "fourcc", &fourcc) &&
         fourcc == FourCc("lpcJ");
}

WORD BitsOfRawAudio(const GstStructure* s) {
  const std::string_view format = StringField(s, "format");
  if (format.size() >= 3 && (format[0] == 'S' || format[0] == 'U' || format[0] == 'F')) {
    // atoi stops at the first character that is no digit, so "S16LE" gives 16 and "F32LE" gives
    // 32. Where no number follows the letter, the width falls back to 16.
    const int bits = std::atoi(std::string(format.substr(1)).c_str());
    if (bits > 0) return static_cast<WORD>(bits);
  }
  return 16;
}

}  // namespace

std::optional<MediaType> FromCaps(const GstCaps* caps) {
  // These caps name no coding. The test must come first, as caps that are empty or ANY have no
  // structure to read below.
  if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return std::nullopt;
  // Only the first alternative counts. The structure still belongs to the caps, so nothing here
  // frees it.
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const std::string_view name = gst_structure_get_name(s);
  const int width = IntField(s, "width", 0), height = IntField(s, "height", 0);
  if (name == "video/mpeg") {
    // A system stream is a container and not a picture, though it shares the name with MPEG video.
    // Without the field the value stays FALSE and the caps are taken for a picture.
    gboolean system = FALSE;
    if (gst_structure_get_boolean(s, "systemstream", &system) && system) return std::nullopt;
  }
  // The pixel format in the caps is not consulted: raw video of whatever layout is described as
  // I420.
  if (name == "video/x-raw") return RawVideoType(width, height);
  // Must precede the fallbacks below: the name of these caps begins with "video/", so this sound
  // would otherwise end as kOtherVideo.
  if (IsRealAudio144(s)) return AudioType(subtypes::kRa144, 0, s, 0);
  if (std::optional<GUID> video = VideoSubtype(s)) {
    if (*video == subtypes::kMpeg2Video) return Mpeg2VideoType(width, height);
    // Only in the code family is Data1 a FOURCC, fit for biCompression. MPEG-1 video has a GUID of
    // its own, whose first field means nothing as a code, so it gets 0.
    const bool fourcc_family = video->Data2 == 0x0000 && video->Data3 == 0x0010;
    return VideoInfoType(*video, width, height, fourcc_family ? video->Data1 : 0, 0);
  }
  if (std::optional<AudioCoding> audio = AudioSubtype(s)) {
    // Bits stay 0 for compressed sound, which AudioType takes as the sign to use a block of 1.
    WORD bits = 0, tag = audio->tag;
    if (audio->subtype == subtypes::kPcm) {
      bits = BitsOfRawAudio(s);
      // Float samples keep the PCM subtype, and the tag alone marks them. F32LE in stereo at 48000
      // Hz gets 32 bits, a block of 8 bytes and 384000 bytes a second.
      if (StringField(s, "format").starts_with("F")) tag = kWaveFormatFloat;
    } else if (audio->subtype == subtypes::kDvdLpcm) {
      bits = 16;
    }
    return AudioType(audio->subtype, tag, s, bits);
  }
  // A coding nothing here knows still is sound or picture: its pin exists, and no decoder takes it.
  if (name.starts_with("video/")) return VideoInfoType(subtypes::kOtherVideo, width, height, 0, 0);
  if (name.starts_with("audio/")) return AudioType(subtypes::kOtherAudio, 0, s, 0);
  // Neither picture nor sound, such as subtitles or a container: the caller gets no type.
  return std::nullopt;
}

// Looks at the major type only, so kOtherVideo counts as video too, and kOtherAudio as audio
// below.
bool IsVideo(const MediaType& type) { return type.major == MEDIATYPE_Video; }
bool IsAudio(const MediaType& type) { return type.major == MEDIATYPE_Audio; }

}  // namespace platform::gst
