// The MPEG program stream demultiplexer: "Input"; "Video", "Audio 1", "Audio 2", ...
#include "splitter.h"
#include "standins.h"

namespace standins {

namespace {

std::wstring Name(StreamKind kind, int number, int) {
  if (kind == StreamKind::Video) return number == 1 ? L"Video" : L"Video " + std::to_wstring(number);
  if (kind == StreamKind::Audio) return L"Audio " + std::to_wstring(number);
  return L"Data " + std::to_wstring(number);
}

}  // namespace

HRESULT CreateMainConceptDemux(const CLSID& clsid, REFIID iid, void** out) {
  return CreateSplitter(clsid, Name, false, iid, out);
}

}  // namespace standins
