// Driver set-up shared by InitDriverRm and OpenFileRm, and the presets written at load.
#pragma once

namespace vod {

// Releases CardFilter and creates the card decoder filter again; true when the card answered S_OK.
// The slot stays empty otherwise.
bool RecreateCardFilter();

// Writes the default settings of the two audio filters under the current user; a key that cannot be
// opened or created is passed over.
void WriteFilterPresets();

}  // namespace vod
