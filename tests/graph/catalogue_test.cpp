// The identifiers: the engine's catalogue and the simulated installation keep separate copies, so each
// copy is held against the other, and the system's identifiers against their published values written
// out here (a value wrong in both copies would otherwise pass every other test).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "graph/catalogue.h"
#include "platform/com/journal.h"
#include "platform/sim/classes.h"

namespace {

// Each row holds what one catalogue class is expected to be. The first test walks the engine's
// catalogue and looks each name up among these rows, so the table and the catalogue must hold the
// same names. The other two tests keep tables of their own and hold both copies directly against
// the published text. Identifiers are compared as text from platform::GuidText, so a failure
// prints them in readable form.
struct ClassRow {
  // Only the address is stored while the table is built; the value is read when the test runs, so
  // the table does not depend on the order in which globals are initialised.
  const CLSID* simulated;
  // Must be written just as GuidText prints an identifier, braces and letter case included,
  // because the comparison is between strings.
  const char* published;  // registry form, for the system's classes; nullptr for the vendors' filters
};

// By the name the catalogue gives the class.
const std::map<std::string, ClassRow> kClasses = {
    {"CLSID_FilterGraph", {&sim::classes::FilterGraph, "{E436EBB3-524F-11CE-9F53-0020AF0BA770}"}},
    {"CLSID_SystemClock", {&sim::classes::SystemClock, "{E436EBB1-524F-11CE-9F53-0020AF0BA770}"}},
    {"CLSID_DSoundRender", {&sim::classes::DSoundRender, "{79376820-07D0-11CF-A24D-0020AFD79767}"}},
    {"CLSID_VideoMixingRenderer9", {&sim::classes::VideoMixingRenderer9, "{51B4ABF3-748F-4E3B-A276-C828330E926A}"}},
    {"CLSID_VideoMixingRenderer", {&sim::classes::VideoMixingRenderer, "{B87BEB7B-8D29-423F-AE4D-6582C10175AC}"}},
    {"CLSID_VideoRenderer", {&sim::classes::VideoRenderer, "{70E102B0-5556-11CE-97C0-00AA0055595A}"}},
    {"CLSID_InfTee", {&sim::classes::InfTee, "{F8388A40-D5BB-11D0-BE5A-0080C706568E}"}},
    {"CLSID_MPEG1Splitter", {&sim::classes::MPEG1Splitter, "{336475D0-942A-11CE-A870-00AA002FEAB5}"}},
    {"CLSID_WAVEParser", {&sim::classes::WAVEParser, "{D51BD5A1-7548-11CF-A520-0080C77EF58A}"}},
    {"CLSID_WMAsfReader", {&sim::classes::WMAsfReader, "{187463A0-5BB7-11D3-ACBE-0080C75E246E}"}},
    {"CLSID_DMOWrapperFilter", {&sim::classes::DMOWrapperFilter, "{94297043-BD82-4DFD-B0DE-8177739C6D20}"}},
    {"CardFilter", {&sim::classes::CardFilter, nullptr}},
    {"PrimaryFileSource", {&sim::classes::PrimaryFileSource, nullptr}},
    {"SecondaryFileSource", {&sim::classes::SecondaryFileSource, nullptr}},
    {"MatroskaSource", {&sim::classes::MatroskaSource, nullptr}},
    {"MainConceptDemux", {&sim::classes::MainConceptDemux, nullptr}},
    {"CardSplitter", {&sim::classes::CardSplitter, nullptr}},
    {"ElecardVideoDecoder", {&sim::classes::ElecardVideoDecoder, nullptr}},
    {"FallbackVideoDecoder1", {&sim::classes::FallbackVideoDecoder1, nullptr}},
    {"FallbackVideoDecoder2", {&sim::classes::FallbackVideoDecoder2, nullptr}},
    {"FallbackTee", {&sim::classes::FallbackTee, nullptr}},
    {"StreamSwitcher", {&sim::classes::StreamSwitcher, nullptr}},
    {"ChannelSelector", {&sim::classes::ChannelSelector, nullptr}},
    {"AudioDecoderFilter", {&sim::classes::AudioDecoderFilter, nullptr}},
    {"MatroskaAudioDecoder", {&sim::classes::MatroskaAudioDecoder, nullptr}},
    {"PcmSwapper", {&sim::classes::PcmSwapper, nullptr}},
    {"DivxSplitter", {&sim::classes::DivxSplitter, nullptr}},
    {"DivxVideoDecoder", {&sim::classes::DivxVideoDecoder, nullptr}},
    {"RealMediaSplitter", {&sim::classes::RealMediaSplitter, nullptr}},
    {"RealVideoDecoder", {&sim::classes::RealVideoDecoder, nullptr}},
    {"RealAudioDecoder", {&sim::classes::RealAudioDecoder, nullptr}},
};

TEST(Catalogue, EveryClassItNamesHasTheSimulatedInstallationsIdentifierAndTheSystemsThePublishedOne) {
  // A set counts a repeated name once, so a duplicate cannot stand in for a lost class: 31 entries
  // with one name repeated give 30 here against the table's 31 rows.
  std::set<std::string> seen;
  for (const vod::NamedClass& named : vod::CatalogueClasses()) {
    SCOPED_TRACE(named.name);
    seen.insert(named.name);
    const auto row = kClasses.find(named.name);
    // ASSERT, not EXPECT, because the lines below dereference row and end() refers to no element.
    // It leaves the whole test, so the remaining classes and the final count go unchecked until
    // the new class has its row.
    ASSERT_NE(row, kClasses.end()) << "a class this test does not know";
    EXPECT_EQ(platform::GuidText(*named.clsid), platform::GuidText(*row->second.simulated));
    // Rows with nullptr must skip this comparison, as there is no text to compare; they are held
    // against the simulated copy alone.
    if (row->second.published) {
      EXPECT_EQ(platform::GuidText(*named.clsid), row->second.published);
    }
    // Looks the name up again from the identifier. If two entries shared one identifier, the
    // look-up could return only one of their names, so the other entry would fail here.
    EXPECT_STREQ(vod::ClassRoleName(*named.clsid), named.name) << "two names share one identifier";
  }
  // Reaching this line means that every catalogue name had a row, so equal sizes prove that the
  // two sets of names are the same.
  EXPECT_EQ(seen.size(), kClasses.size()) << "the catalogue lost a class";
}

// These two identifiers have no row in kClasses, so the walk over the catalogue does not cover
// them.
TEST(Catalogue, TheDmoWrappersArgumentsHaveTheirPublishedValues) {
  const struct {
    const char* name;
    const GUID* engine;
    const GUID* simulated;
    const char* published;
  } rows[] = {
      {"CLSID_CWMADecMediaObject", &vod::clsid::CWMADecMediaObject, &sim::classes::CWMADecMediaObject,
       "{2EEB4ADF-4578-4D10-BCA7-BB955F56320A}"},
      {"DMOCATEGORY_AUDIO_DECODER", &vod::clsid::DMOCATEGORY_AUDIO_DECODER, &sim::classes::DMOCATEGORY_AUDIO_DECODER,
       "{57F2DB8B-E6BB-4513-9D43-DCD2A6593125}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each copy is held against the published text rather than against the other, so a failure
    // shows which of the two is wrong, and two passes also prove that they agree.
    EXPECT_EQ(platform::GuidText(*row.engine), row.published);
    EXPECT_EQ(platform::GuidText(*row.simulated), row.published);
  }
}

// The engine asks for some interfaces by its own constants and for others by the platform's IID_ names:
// both must be the published identifier.
TEST(Catalogue, SystemInterfacesHaveThePublishedIdentifierInTheEngineAndInThePlatform) {
  const struct {
    const char* name;
    const IID* engine;
    const IID* platform;
    const char* published;
  } rows[] = {
      {"IBaseFilter", &vod::iid::IBaseFilter, &IID_IBaseFilter, "{56A86895-0AD4-11CE-B03A-0020AF0BA770}"},
      {"IGraphBuilder", &vod::iid::IGraphBuilder, &IID_IGraphBuilder, "{56A868A9-0AD4-11CE-B03A-0020AF0BA770}"},
      {"IMediaControl", &vod::iid::IMediaControl, &IID_IMediaControl, "{56A868B1-0AD4-11CE-B03A-0020AF0BA770}"},
      {"IMediaSeeking", &vod::iid::IMediaSeeking, &IID_IMediaSeeking, "{36B73880-C2C8-11CF-8B46-00805F6CEF60}"},
      {"IMediaFilter", &vod::iid::IMediaFilter, &IID_IMediaFilter, "{56A86899-0AD4-11CE-B03A-0020AF0BA770}"},
      {"IReferenceClock", &vod::iid::IReferenceClock, &IID_IReferenceClock, "{56A86897-0AD4-11CE-B03A-0020AF0BA770}"},
      {"IBasicAudio", &vod::iid::IBasicAudio, &IID_IBasicAudio, "{56A868B3-0AD4-11CE-B03A-0020AF0BA770}"},
      {"IAMGraphStreams", &vod::iid::IAMGraphStreams, &IID_IAMGraphStreams, "{632105FA-072E-11D3-8AF9-00C04FB6BD3D}"},
      {"IVideoWindow", &vod::iid::IVideoWindow, &IID_IVideoWindow, "{56A868B4-0AD4-11CE-B03A-0020AF0BA770}"},
      {"IFileSourceFilter", &vod::iid::IFileSourceFilter, &IID_IFileSourceFilter,
       "{56A868A6-0AD4-11CE-B03A-0020AF0BA770}"},
      {"IAMStreamSelect", &vod::iid::IAMStreamSelect, &IID_IAMStreamSelect, "{C1960960-17F5-11D1-ABE1-00A0C905F375}"},
      {"IVMRFilterConfig9", &vod::iid::IVMRFilterConfig9, &IID_IVMRFilterConfig9,
       "{5A804648-4F66-4867-9C43-4F5C822CF1B8}"},
      {"IVMRWindowlessControl9", &vod::iid::IVMRWindowlessControl9, &IID_IVMRWindowlessControl9,
       "{8F537D09-F85E-4414-B23B-502E54C79927}"},
      {"IDMOWrapperFilter", &vod::iid::IDMOWrapperFilter, &IID_IDMOWrapperFilter,
       "{52D6F586-9F0F-4824-8FC8-E32CA04930C2}"},
  };
  // The checks are EXPECTs, so one run reports each wrong identifier among the 14 interfaces
  // instead of stopping at the first.
  for (const auto& row : rows) {
    // Some identifiers differ in a single digit, such as 56A868B3 for IBasicAudio and 56A868B4 for
    // IVideoWindow, so the name in the trace tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::GuidText(*row.engine), row.published);
    EXPECT_EQ(platform::GuidText(*row.platform), row.published);
  }
}

}  // namespace
