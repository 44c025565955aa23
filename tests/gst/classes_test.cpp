// The GStreamer installation answers the engine's own class identifiers: every class the recipes create
// is registered under the identifier the engine's catalogue gives it, but the card, which is there only
// when asked for, and the card recipes' second choices, which a machine with the first ones never needs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "graph/catalogue.h"
#include "platform/com/runtime.h"
#include "playback_fixture.h"

namespace gsttest {
namespace {

TEST_F(Playback, EveryClassOfTheCatalogueIsRegisteredUnderTheEnginesIdentifier) {
  const std::set<std::string> missing = {"CardFilter", "FallbackVideoDecoder1", "FallbackVideoDecoder2", "FallbackTee"};
  for (const vod::NamedClass& named : vod::CatalogueClasses()) {
    const bool registered = platform::com::Classes().Find(*named.clsid) != nullptr;
    EXPECT_EQ(registered, !missing.count(named.name)) << named.name;
  }
}

}  // namespace
}  // namespace gsttest
