// The GStreamer installation answers the engine's own class identifiers: every class the software
// recipes create is registered under the identifier the engine's catalogue gives it, and the classes
// only the card recipes use are missing, as on a machine without the card.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "graph/catalogue.h"
#include "platform/com/runtime.h"
#include "playback_fixture.h"

namespace gsttest {
namespace {

TEST_F(Playback, EverySoftwareClassOfTheCatalogueIsRegisteredUnderTheEnginesIdentifier) {
  const std::set<std::string> card_side = {"CardFilter",          "CardSplitter", "FallbackVideoDecoder1",
                                           "FallbackVideoDecoder2", "FallbackTee",  "PcmSwapper"};
  for (const vod::NamedClass& named : vod::CatalogueClasses()) {
    const bool registered = platform::com::Classes().Find(*named.clsid) != nullptr;
    EXPECT_EQ(registered, !card_side.count(named.name)) << named.name;
  }
}

}  // namespace
}  // namespace gsttest
