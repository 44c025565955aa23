// Media kind detection: the first 32 bytes, then the name, then an MPEG audio frame check.
#pragma once

#include <string>

#include "detect/media_kind.h"

namespace vod {

// The kind of the file at `path`: Other for a missing, unreadable or short (under 32 bytes) file. Never throws.
MediaKind DetectMediaType(const std::string& path);

// The kind named by the first extension text of the table that occurs anywhere in the path, in any letter
// case; Other when none occurs.
MediaKind MediaKindFromExtension(const std::string& path);

}  // namespace vod
