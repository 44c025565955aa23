// vodplay's words for the header's numbers: each state, media kind and channel code the header names has
// a word of its own, and no word stands for a number the header does not name.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "api_names.h"
#include "vodengine.h"

namespace vodplay_test {
namespace {

using vodplay::NumberName;

struct Named {
  const char* what;
  std::span<const NumberName> names;
  int first;  // the header's numbers run from first to last
  int last;
};

const Named kNamed[] = {
    {"state", vodplay::kStateNames, VOD_STATE_READY, VOD_STATE_CLOSED},
    {"kind", vodplay::kKindNames, VOD_KIND_OTHER, VOD_KIND_MKV},
    {"channel", vodplay::kChannelNames, VOD_CHANNEL_BOTH, VOD_CHANNEL_RIGHT},
};

TEST(ApiNames, EveryNumberTheHeaderNamesHasAWordOfItsOwn) {
  for (const Named& named : kNamed) {
    std::set<std::string> words;
    for (int number = named.first; number <= named.last; ++number) {
      const char* word = vodplay::NameOf(named.names, number, nullptr);
      ASSERT_NE(word, nullptr) << named.what << " " << number;
      EXPECT_TRUE(words.insert(word).second) << named.what << " " << number << " shares the word " << word;
    }
    EXPECT_EQ(named.names.size(), words.size()) << named.what << ": a word for a number the header does not name";
  }
}

}  // namespace
}  // namespace vodplay_test
