// The diagnostic channel: off unless asked for, as the engine writes no log of
// its own. With VODENGINE_LOG naming a file (appended to) or "stderr", every
// event worth knowing when a file does not play is one line there: the kind
// detected and why, the recipe, a failed step with its HRESULT, a decoder's
// refusal with the caps it refused, a pipeline error, a sink that fell back to
// nowhere, a probe that timed out. The DLL and the Linux library write the same
// lines.
#pragma once

#include <string>
#include <string_view>

namespace vod::diag {

// Whether the channel is on now; the variable is looked at on every call, so a
// host may set it late.
bool On();
// Writes `line` and a newline, when the channel is on.
void Line(std::string_view line);
// An HRESULT as people search for it: 0x80040154.
std::string Hex(long hresult);

}  // namespace vod::diag
