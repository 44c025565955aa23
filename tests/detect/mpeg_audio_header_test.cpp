// Decoding of single frame headers: versions, layers, rates, frame lengths, and every refused field.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "detect/mpeg_audio.h"

namespace {

using vod::MpegVersion;
using Header = std::array<std::uint8_t, 4>;

// `frame_length` is in bytes and includes the header and any padding. `samples` counts one
// channel.
struct ValidCase {
  const char* name;
  Header bytes;
  MpegVersion version;
  int layer;
  int bit_rate_kbps;
  int sample_rate_hz;
  std::size_t frame_length;
  int samples;
};

const ValidCase kValid[] = {
    {"mpeg1_layer3_128k_44100", {0xFF, 0xFB, 0x90, 0x00}, MpegVersion::Mpeg1, 3, 128, 44100, 417, 1152},
    {"mpeg1_layer3_padded", {0xFF, 0xFB, 0x92, 0x00}, MpegVersion::Mpeg1, 3, 128, 44100, 418, 1152},
    {"mpeg1_layer3_320k_32000", {0xFF, 0xFB, 0xE8, 0x00}, MpegVersion::Mpeg1, 3, 320, 32000, 1440, 1152},
    {"mpeg1_layer2_256k_48000", {0xFF, 0xFD, 0xC4, 0x00}, MpegVersion::Mpeg1, 2, 256, 48000, 768, 1152},
    {"mpeg1_layer2_384k_32000", {0xFF, 0xFD, 0xE8, 0x00}, MpegVersion::Mpeg1, 2, 384, 32000, 1728, 1152},
    {"mpeg1_layer1_160k_44100", {0xFF, 0xFF, 0x50, 0x00}, MpegVersion::Mpeg1, 1, 160, 44100, 172, 384},
    {"mpeg1_layer1_padded_slot_is_4_bytes", {0xFF, 0xFF, 0x52, 0x00}, MpegVersion::Mpeg1, 1, 160, 44100, 176, 384},
    {"mpeg1_layer1_448k_32000", {0xFF, 0xFF, 0xE8, 0x00}, MpegVersion::Mpeg1, 1, 448, 32000, 672, 384},
    {"mpeg2_layer3_64k_22050", {0xFF, 0xF3, 0x80, 0x00}, MpegVersion::Mpeg2, 3, 64, 22050, 208, 576},
    {"mpeg2_layer3_8k_16000_mono", {0xFF, 0xF3, 0x18, 0xC0}, MpegVersion::Mpeg2, 3, 8, 16000, 36, 576},
    {"mpeg2_layer2_160k_24000", {0xFF, 0xF5, 0xE4, 0x00}, MpegVersion::Mpeg2, 2, 160, 24000, 960, 1152},
    {"mpeg2_layer1_256k_16000", {0xFF, 0xF7, 0xE8, 0x00}, MpegVersion::Mpeg2, 1, 256, 16000, 768, 384},
    {"mpeg25_layer3_64k_11025", {0xFF, 0xE3, 0x80, 0x00}, MpegVersion::Mpeg25, 3, 64, 11025, 417, 576},
    {"mpeg25_layer3_160k_8000", {0xFF, 0xE3, 0xE8, 0x00}, MpegVersion::Mpeg25, 3, 160, 8000, 1440, 576},
    {"mpeg25_layer2_32k_12000", {0xFF, 0xE5, 0x44, 0x00}, MpegVersion::Mpeg25, 2, 32, 12000, 384, 1152},
    {"emphasis_50_15", {0xFF, 0xFB, 0x90, 0x01}, MpegVersion::Mpeg1, 3, 128, 44100, 417, 1152},
    {"emphasis_ccitt", {0xFF, 0xFB, 0x90, 0x03}, MpegVersion::Mpeg1, 3, 128, 44100, 417, 1152},
    {"no_protection_bit", {0xFF, 0xFA, 0x90, 0x00}, MpegVersion::Mpeg1, 3, 128, 44100, 417, 1152},
};

TEST(MpegFrameHeader, DecodesVersionLayerRatesAndFrameLength) {
  for (const ValidCase& c : kValid) {
    SCOPED_TRACE(c.name);
    const auto header = vod::ParseMpegFrameHeader(c.bytes.data(), c.bytes.size());
    // The assertion below it must stay fatal, as the optional is dereferenced right after.
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->version, c.version);
    EXPECT_EQ(header->layer, c.layer);
    EXPECT_EQ(header->bit_rate_kbps, c.bit_rate_kbps);
    EXPECT_EQ(header->sample_rate_hz, c.sample_rate_hz);
    EXPECT_EQ(header->FrameLength(), c.frame_length);
    EXPECT_EQ(header->SamplesPerFrame(), c.samples);
  }
}

TEST(MpegFrameHeader, ReadsChannelModeForMono) {
  // The top two bits of the fourth byte hold the channel mode: 0x40 is 01, 0xC0 is 11, and only 11
  // is mono.
  const Header stereo = {0xFF, 0xFB, 0x90, 0x40};  // joint stereo
  const Header mono = {0xFF, 0xFB, 0x90, 0xC0};
  // Dereferenced without a check, so these bytes must stay a valid header.
  EXPECT_FALSE(vod::ParseMpegFrameHeader(stereo.data(), 4)->mono);
  EXPECT_TRUE(vod::ParseMpegFrameHeader(mono.data(), 4)->mono);
}

struct InvalidCase {
  const char* name;
  Header bytes;
};

// Most entries take the valid header FF FB 90 00 and spoil one field. 0xDB clears the last sync
// bit, 0xEB sets the version bits to 01, 0xF9 sets the layer bits to 00, and 0x9C sets the sample
// rate bits to 11. Free format is legal in the standard, but its header gives no bit rate from
// which a frame length could be computed.
const InvalidCase kInvalid[] = {
    {"first_byte_not_all_sync", {0xFE, 0xFB, 0x90, 0x00}},
    {"eleventh_sync_bit_clear", {0xFF, 0xDB, 0x90, 0x00}},
    {"reserved_version", {0xFF, 0xEB, 0x90, 0x00}},
    {"reserved_layer", {0xFF, 0xF9, 0x90, 0x00}},
    {"free_format_bit_rate", {0xFF, 0xFB, 0x00, 0x00}},
    {"bit_rate_index_15", {0xFF, 0xFB, 0xF0, 0x00}},
    {"reserved_sample_rate", {0xFF, 0xFB, 0x9C, 0x00}},
    {"reserved_emphasis", {0xFF, 0xFB, 0x90, 0x02}},
    {"mpeg25_reserved_sample_rate", {0xFF, 0xE3, 0x8C, 0x00}},
    {"zeros", {0x00, 0x00, 0x00, 0x00}},
};

TEST(MpegFrameHeader, RefusesEachInvalidField) {
  for (const InvalidCase& c : kInvalid) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(vod::ParseMpegFrameHeader(c.bytes.data(), c.bytes.size()).has_value());
  }
}

TEST(MpegFrameHeader, NeedsFourBytes) {
  const Header valid = {0xFF, 0xFB, 0x90, 0x00};
  // The array holds a complete valid header throughout, so only the stated count can cause the
  // refusal.
  for (std::size_t available = 0; available < 4; ++available) {
    SCOPED_TRACE(available);
    EXPECT_FALSE(vod::ParseMpegFrameHeader(valid.data(), available).has_value());
  }
}

}  // namespace
