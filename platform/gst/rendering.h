// A renderer's output as it is made where its stream is demultiplexed (GstFilter::RendersApart): the
// sound's, or the pictures' in each window a tee's branches show them in.
#pragma once

#include <variant>
#include <vector>

#include "platform/gst/audio_output.h"
#include "platform/gst/video_output.h"

namespace platform::gst {

struct ShownPictures {
  std::vector<PictureRendering> windows;  // none: the pictures go nowhere, at their pace
};

using Rendering = std::variant<SoundRendering, ShownPictures>;

}  // namespace platform::gst
