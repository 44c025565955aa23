/*
 * Ties each class identifier used for graph building to a readable name. The table can be walked
 * whole through CatalogueClasses or searched by identifier through ClassRoleName, which
 * CreateFilter uses to name a class it could not create.
 */
#include "graph/catalogue.h"

namespace vod {

namespace {

// Rows point at the identifiers instead of copying them. A class without a row can still be
// created, but CreateFilter then reports it just as "a class".
constexpr NamedClass kClasses[] = {
    {&clsid::FilterGraph, "CLSID_FilterGraph"},
    {&clsid::SystemClock, "CLSID_SystemClock"},
    {&clsid::DSoundRender, "CLSID_DSoundRender"},
    {&clsid::VideoMixingRenderer9, "CLSID_VideoMixingRenderer9"},
    {&clsid::VideoMixingRenderer, "CLSID_VideoMixingRenderer"},
    {&clsid::VideoRenderer, "CLSID_VideoRenderer"},
    {&clsid::InfTee, "CLSID_InfTee"},
    {&clsid::MPEG1Splitter, "CLSID_MPEG1Splitter"},
    {&clsid::WAVEParser, "CLSID_WAVEParser"},
    {&clsid::WMAsfReader, "CLSID_WMAsfReader"},
    {&clsid::DMOWrapperFilter, "CLSID_DMOWrapperFilter"},
    {&clsid::CardFilter, "CardFilter"},
    {&clsid::PrimaryFileSource, "PrimaryFileSource"},
    {&clsid::SecondaryFileSource, "SecondaryFileSource"},
    {&clsid::MatroskaSource, "MatroskaSource"},
    {&clsid::MainConceptDemux, "MainConceptDemux"},
    {&clsid::CardSplitter, "CardSplitter"},
    {&clsid::ElecardVideoDecoder, "ElecardVideoDecoder"},
    {&clsid::FallbackVideoDecoder1, "FallbackVideoDecoder1"},
    {&clsid::FallbackVideoDecoder2, "FallbackVideoDecoder2"},
    {&clsid::FallbackTee, "FallbackTee"},
    {&clsid::StreamSwitcher, "StreamSwitcher"},
    {&clsid::ChannelSelector, "ChannelSelector"},
    {&clsid::AudioDecoderFilter, "AudioDecoderFilter"},
    {&clsid::MatroskaAudioDecoder, "MatroskaAudioDecoder"},
    {&clsid::PcmSwapper, "PcmSwapper"},
    {&clsid::DivxSplitter, "DivxSplitter"},
    {&clsid::DivxVideoDecoder, "DivxVideoDecoder"},
    {&clsid::RealMediaSplitter, "RealMediaSplitter"},
    {&clsid::RealVideoDecoder, "RealVideoDecoder"},
    {&clsid::RealAudioDecoder, "RealAudioDecoder"},
};

}  // namespace

// The span views a static array, so it stays valid and grows with the table.
std::span<const NamedClass> CatalogueClasses() { return kClasses; }

// Compares identifiers by value, so a caller's copy of clsid::CardFilter still yields
// "CardFilter". Callers must test for nullptr before building text from the result.
const char* ClassRoleName(const CLSID& clsid) {
  for (const auto& named : kClasses)
    if (IsEqualGUID(*named.clsid, clsid)) return named.name;
  return nullptr;
}

}  // namespace vod
