// The engine's catalogue as the smoke host sees it. No INITGUID: every SDK name below is resolved
// from the SDK's import libraries, so a value the engine copied wrongly cannot match by construction.
#include "engine_identifiers.h"

#include <cstring>

#include <dmoreg.h>
#include <wmcodecdsp.h>

#include "graph/catalogue.h"

namespace {

// Each row holds the addresses of both identifiers and compares nothing itself; that is left to
// the caller. The published name, the engine's constant and the SDK's constant in a row must all
// mean the same identifier, so a new row needs all three in step. A null third entry means there
// is no SDK value to compare with, and must be checked before it is followed.
const IdentifierPair kPairs[] = {
    {"CLSID_FilterGraph", &vod::clsid::FilterGraph, &CLSID_FilterGraph},
    {"CLSID_SystemClock", &vod::clsid::SystemClock, &CLSID_SystemClock},
    {"CLSID_DSoundRender", &vod::clsid::DSoundRender, &CLSID_DSoundRender},
    {"CLSID_VideoMixingRenderer9", &vod::clsid::VideoMixingRenderer9, &CLSID_VideoMixingRenderer9},
    {"CLSID_VideoMixingRenderer", &vod::clsid::VideoMixingRenderer, &CLSID_VideoMixingRenderer},
    {"CLSID_VideoRenderer", &vod::clsid::VideoRenderer, &CLSID_VideoRenderer},
    {"CLSID_InfTee", &vod::clsid::InfTee, &CLSID_InfTee},
    {"CLSID_MPEG1Splitter", &vod::clsid::MPEG1Splitter, &CLSID_MPEG1Splitter},
    // The SDK's libraries do not carry the WAVE parser; the host holds it against the published value.
    {"CLSID_WAVEParser", &vod::clsid::WAVEParser, nullptr},
    {"CLSID_WMAsfReader", &vod::clsid::WMAsfReader, &CLSID_WMAsfReader},
    {"CLSID_DMOWrapperFilter", &vod::clsid::DMOWrapperFilter, &CLSID_DMOWrapperFilter},
    {"CLSID_CWMADecMediaObject", &vod::clsid::CWMADecMediaObject, &CLSID_CWMADecMediaObject},
    {"DMOCATEGORY_AUDIO_DECODER", &vod::clsid::DMOCATEGORY_AUDIO_DECODER, &DMOCATEGORY_AUDIO_DECODER},
    {"IID_IBaseFilter", &vod::iid::IBaseFilter, &IID_IBaseFilter},
    {"IID_IGraphBuilder", &vod::iid::IGraphBuilder, &IID_IGraphBuilder},
    {"IID_IMediaControl", &vod::iid::IMediaControl, &IID_IMediaControl},
    {"IID_IMediaSeeking", &vod::iid::IMediaSeeking, &IID_IMediaSeeking},
    {"IID_IMediaFilter", &vod::iid::IMediaFilter, &IID_IMediaFilter},
    {"IID_IReferenceClock", &vod::iid::IReferenceClock, &IID_IReferenceClock},
    {"IID_IBasicAudio", &vod::iid::IBasicAudio, &IID_IBasicAudio},
    {"IID_IAMGraphStreams", &vod::iid::IAMGraphStreams, &IID_IAMGraphStreams},
    {"IID_IVideoWindow", &vod::iid::IVideoWindow, &IID_IVideoWindow},
    {"IID_IFileSourceFilter", &vod::iid::IFileSourceFilter, &IID_IFileSourceFilter},
    {"IID_IAMStreamSelect", &vod::iid::IAMStreamSelect, &IID_IAMStreamSelect},
    {"IID_IVMRFilterConfig9", &vod::iid::IVMRFilterConfig9, &IID_IVMRFilterConfig9},
    {"IID_IVMRWindowlessControl9", &vod::iid::IVMRWindowlessControl9, &IID_IVMRWindowlessControl9},
    {"IID_IDMOWrapperFilter", &vod::iid::IDMOWrapperFilter, &IID_IDMOWrapperFilter},
};

// Six is the length of "CLSID_". Interface names and DMOCATEGORY_AUDIO_DECODER do not pass,
// although they have rows above.
bool IsPublishedName(const char* name) { return std::strncmp(name, "CLSID_", 6) == 0; }

}  // namespace

// The number comes from the array itself, so a new row is counted without further changes. The
// table is static: the caller must not free it, and count must not be null.
extern "C" const IdentifierPair* EngineSystemIdentifiers(int* count) {
  *count = static_cast<int>(sizeof kPairs / sizeof kPairs[0]);
  return kPairs;
}

// The count is taken from the engine's catalogue and not from kPairs, so that a class added there
// without a row above can be noticed.
extern "C" int EngineCatalogueSystemClassCount(void) {
  int count = 0;
  // The bool adds 1 for a matching name and 0 otherwise.
  for (const vod::NamedClass& named : vod::CatalogueClasses()) count += IsPublishedName(named.name);
  return count;
}

// The comparison is exact, including case, and the first match wins. It covers the whole
// catalogue, also names without the CLSID_ prefix.
extern "C" const CLSID* EngineClassByName(const char* name) {
  for (const vod::NamedClass& named : vod::CatalogueClasses())
    if (std::strcmp(named.name, name) == 0) return named.clsid;
  // An unknown name ends here, so callers have to test for null before using the result.
  return nullptr;
}
