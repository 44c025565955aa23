// The AVI and DivX splitter: "Input"; "Video 0", "Audio 1", "Audio 2", ...
#include "splitter.h"
#include "standins.h"

namespace standins {

namespace {

std::wstring Name(StreamKind kind, int number, int) {
  if (kind == StreamKind::Video) return L"Video " + std::to_wstring(number - 1);
  if (kind == StreamKind::Audio) return L"Audio " + std::to_wstring(number);
  return L"Data " + std::to_wstring(number);
}

}  // namespace

HRESULT CreateDivxSplitter(const CLSID& clsid, REFIID iid, void** out) { return CreateSplitter(clsid, Name, false, iid, out); }

}  // namespace standins
