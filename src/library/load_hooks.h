// What the library does when a process loads and unloads it, shared by every platform's entry point.
#pragma once

namespace vod {

// Writes the audio filters' registry presets.
void OnLibraryLoad();
// Releases the engine's four interface slots in field order; the graph is not stopped and COM stays
// initialised.
void OnLibraryUnload();

}  // namespace vod
