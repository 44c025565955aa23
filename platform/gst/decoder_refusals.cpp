#include "platform/gst/decoder_refusals.h"

#include <algorithm>
#include <utility>

namespace platform::gst {

namespace {

// Filled on the engine's thread only: decoders decide at connection, which the exports' caller makes.
std::vector<DecoderRefusal>& Noted() {
  static std::vector<DecoderRefusal> noted;
  return noted;
}

}  // namespace

void NoteDecoderRefusal(DecoderRefusal refusal) {
  std::vector<DecoderRefusal>& noted = Noted();
  if (std::find(noted.begin(), noted.end(), refusal) == noted.end()) noted.push_back(std::move(refusal));
}

std::vector<DecoderRefusal> TakeDecoderRefusals() { return std::exchange(Noted(), {}); }

}  // namespace platform::gst
