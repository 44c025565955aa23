// The decoders' refusals of streams, kept until the installation's host asks for them, so that a host
// can say which coding of which stream kept a file from playing.
#pragma once

#include <vector>

#include "platform/graph/installation.h"

namespace platform::gst {

// Kept once however often intelligent connection offers the same stream to the same decoder.
void NoteDecoderRefusal(DecoderRefusal refusal);
// The refusals noted since the last call, oldest first.
std::vector<DecoderRefusal> TakeDecoderRefusals();

}  // namespace platform::gst
