// What a picture the installation wrote shows, measured as a viewer would judge it.
#pragma once

#include <string>

namespace gsttest {

// The mean brightness of a PNG file, 0 (black) to 255; -1 when it cannot be read.
double Brightness(const std::string& png);

}  // namespace gsttest
