// The stages of the recipes that read the file with the PrimaryFileSource and split it with a vendor
// splitter (AVI and DivX, RealMedia), written once with the codes those recipes share: the source and
// splitter in front, the software video decoder joined directly, and the single-track audio chain
// through a decoder and the ChannelSelector to the DirectSound renderer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "com_ptr.h"

namespace vod {

// Creates the PrimaryFileSource (-401) and loads `path` (-403), creates the splitter (-404), adds
// them as "MPG_Source_0" and `splitter_name`, connects the source's "Output" directly to the
// splitter's "Input" or "MPEG-2 Stream" (neither: -405; refused: -406), and takes the first of
// `video_names` the splitter offers as `video` (none: -407). Returns 0 or that code.
std::int32_t SplitFile(const std::string& path, const CLSID& splitter_class, const wchar_t* splitter_name,
                       std::initializer_list<const wchar_t*> video_names, ComPtr<IBaseFilter>& splitter,
                       ComPtr<IPin>& video);

// Creates the video decoder (-411), adds it under `name` and connects `video` directly to its "In"
// (-412); `video` then becomes the decoder's "Out".
std::int32_t DecodeVideo(ComPtr<IPin>& video, const CLSID& decoder_class, const wchar_t* name);

// The splitter's one audio pin through the decoder (-503, -504), added under `name`, and the
// ChannelSelector (-505, -506, -507) to the DirectSound renderer (-17). Without a pin the renderer
// alone is added, and it has nothing to connect: -17.
std::int32_t SingleTrackAudioChain(ComPtr<IPin> audio, const CLSID& decoder_class, const wchar_t* name);

}  // namespace vod
