// The media types of the GStreamer installation: published DirectShow types with their format blocks,
// made from the caps of the streams GStreamer finds. Pins accept by major type and subtype; the format
// block tells people and the engine what the stream is.
#pragma once

#include <gst/gst.h>

#include <optional>

#include "platform/graph/media_type.h"

namespace platform::gst {

namespace subtypes {
// Byte streams, as file sources offer them.
extern const GUID kMpeg1System, kMpeg2Program, kWave, kMpegAudioStream, kAvi, kRealMedia, kAsf, kMatroska;
// Elementary streams and what decoders make of them.
extern const GUID kMpeg1Video, kMpeg2Video, kMp4v, kDivx, kXvid, kDiv3, kMp42, kMpg4, kH264, kHevc, kVp8, kVp9;
extern const GUID kRv10, kRv20, kRv30, kRv40, kWmv1, kWmv2, kWmv3, kWvc1;
extern const GUID kI420;
extern const GUID kMpegAudio, kMp3, kAc3, kEac3, kDts, kDvdLpcm, kAac, kVorbis, kOpus, kFlac, kPcm;
extern const GUID kMulaw, kAlaw, kImaAdpcm, kMsAdpcm;
extern const GUID kCook, kRa144, kRa288, kSipr, kAtrac3, kWma1, kWma2, kWmaPro, kWmaLossless;
// Ours: a stream of a coding no filter here knows, which still gets its pin.
extern const GUID kOtherVideo, kOtherAudio;
// 16-bit PCM in big-endian byte order, as the card takes it.
extern const GUID kPcmBigEndian;
}  // namespace subtypes

MediaType StreamType(const GUID& subtype);
// A type of that kind without a format block, as an input lists what it takes.
MediaType VideoKind(const GUID& subtype);
MediaType AudioKind(const GUID& subtype);
// The type of an elementary stream, or nothing for a stream that is neither sound nor picture.
std::optional<MediaType> FromCaps(const GstCaps* caps);
MediaType PcmType(int rate, int channels);
MediaType RawVideoType(int width, int height);

bool IsVideo(const MediaType& type);
bool IsAudio(const MediaType& type);

}  // namespace platform::gst
