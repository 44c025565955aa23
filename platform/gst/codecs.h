// Every coding the GStreamer installation decodes, by kind: the elements that decode it, most preferred
// first, and the name people know it by. Which of them this machine can decode is decided from the
// registry it really has, when a decoder is asked to take a stream.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/com/types.h"

namespace platform::gst {

struct Codec {
  GUID subtype;
  const char* name;
  // Chains of element factories that decode it, in order of preference.
  std::vector<std::vector<const char*>> chains;
  // Caps the stream is given before decoding, for a demultiplexer that cannot name the coding itself.
  const char* restamp = nullptr;
  // Containers stamp its packets loosely (several with one time, or by a byte rate the encoder got
  // wrong): the decoder times its sound by the samples it makes instead.
  bool loosely_stamped = false;
};

const std::vector<Codec>& VideoCodecs();
const std::vector<Codec>& AudioCodecs();
// The codec of `subtype` among `codecs`, or nullptr.
const Codec* FindCodec(const std::vector<Codec>& codecs, const GUID& subtype);
// The name of the coding of `subtype`, video or audio, or nullptr for one not in the tables.
const char* CodingName(const GUID& subtype);
// The first of its chains whose elements are all installed here; empty when none is.
std::vector<const char*> InstalledChain(const Codec& codec);
// The elements of every codec's installed chain, video and audio, each once.
std::vector<const char*> InstalledCodecElements();
// Sets up the elements of a chain made from InstalledChain(codec) for that codec.
void ConfigureChain(const Codec& codec, const std::vector<GstElement*>& chain);
// Whether this machine decodes the stream: a chain is installed and its decoding element takes `caps`
// (nullptr: caps not known, the chain alone decides).
bool Decodes(const Codec& codec, const GstCaps* caps);

// Where the chain of a codec decodes: `threaded` when its stream comes on a thread that serves it alone,
// so that the chain's own queue is left out; `in_pieces` when nothing else has to keep pace with the
// stream, so that decoded sound is handed on in pieces rather than frame by frame.
struct DecodingPlace {
  bool threaded = false;
  bool in_pieces = false;
};
// The installed chain of `codec`, made into `bin`, linked and set up; empty when none is installed.
std::vector<GstElement*> AddDecodingChain(GstElement* bin, const Codec& codec, DecodingPlace place);

// A stream's decoding as a decoder hands it to the media process that demultiplexes the stream: the codec
// by its place in its kind's table, and the track's gate (track_gate.h) when one keeps it from its
// decoder while nobody hears it, with whether it is heard at first.
struct StreamDecoding {
  bool video = false;
  std::size_t codec = 0;
  DecodingPlace place;
  std::optional<bool> gate;
};
// The codec a decoding names; nullptr when it names none.
const Codec* CodecOf(const StreamDecoding& decoding);

}  // namespace platform::gst
