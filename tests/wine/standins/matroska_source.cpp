// The Matroska source: loads the file itself (IFileSourceFilter); "Video 1", "Audio 1", "Audio 2", ...
#include "splitter.h"
#include "standins.h"

namespace standins {

namespace {

std::wstring Name(StreamKind kind, int number, int) {
  if (kind == StreamKind::Video) return L"Video " + std::to_wstring(number);
  if (kind == StreamKind::Audio) return L"Audio " + std::to_wstring(number);
  return L"Data " + std::to_wstring(number);
}

}  // namespace

HRESULT CreateMatroskaSource(const CLSID& clsid, REFIID iid, void** out) { return CreateSplitter(clsid, Name, true, iid, out); }

}  // namespace standins
