// The RealMedia splitter: "Input"; "Output NN (Video Stream)" and "Output NN (Audio Stream)",
// numbered by the place of the stream in the file.
#include "splitter.h"
#include "standins.h"

namespace standins {

namespace {

std::wstring Name(StreamKind kind, int, int place) {
  const wchar_t* word = kind == StreamKind::Video ? L"Video" : kind == StreamKind::Audio ? L"Audio" : L"Data";
  const std::wstring number = (place < 10 ? L"0" : L"") + std::to_wstring(place);
  return L"Output " + number + L" (" + word + L" Stream)";
}

}  // namespace

HRESULT CreateRealMediaSplitter(const CLSID& clsid, REFIID iid, void** out) {
  return CreateSplitter(clsid, Name, false, iid, out);
}

}  // namespace standins
