/*
 * Answers IAMStreamSelect from a StreamChoice: counting, describing and enabling are passed to it,
 * and no stream state is kept here. Indexes run from 0 to StreamCount() - 1.
 */
#include "platform/gst/stream_select.h"

#include <algorithm>

#include "platform/com/runtime.h"

namespace platform::gst {

namespace {

constexpr DWORD kStreamEnabled = 0x1;  // AMSTREAMSELECTINFO_ENABLED, AMSTREAMSELECTENABLE_ENABLE

}  // namespace

HRESULT StreamSelectFacet::Count(DWORD* streams) {
  if (!streams) return E_POINTER;
  *streams = static_cast<DWORD>(choice_.StreamCount());
  return S_OK;
}

// Every out pointer may be null and is then skipped. An index out of range gives S_FALSE with
// nothing written, so a caller can count upwards until it stops getting S_OK.
HRESULT StreamSelectFacet::Info(LONG index, AM_MEDIA_TYPE** mt, DWORD* flags, LCID* lcid, DWORD* group, LPWSTR* name,
                                IUnknown** object, IUnknown** unk) {
  if (index < 0 || index >= choice_.StreamCount()) return S_FALSE;
  if (mt) *mt = NewTaskMediaType(choice_.TypeOfStream(index));
  if (flags) *flags = index == choice_.EnabledStream() ? kStreamEnabled : 0;
  if (lcid) *lcid = 0;
  if (group) *group = 0;
  if (name) {
    const std::wstring text = choice_.NameOfStream(index);
    *name = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (*name) {
      std::copy(text.begin(), text.end(), *name);
      (*name)[text.size()] = L'\0';
    }
  }
  if (object) *object = nullptr;
  if (unk) *unk = nullptr;
  return S_OK;
}

// One stream at a time: enabling a stream is the only way to change which one plays.
HRESULT StreamSelectFacet::Enable(LONG index, DWORD flags) {
  filter_.Journal("Enable(" + std::to_string(index) + ", " + std::to_string(flags) + ")");
  // Only the enable bit counts: flags 0 is refused, 1 and 3 go on. EnableStream checks the index.
  if (!(flags & kStreamEnabled)) return E_NOTIMPL;
  return choice_.EnableStream(index);
}

}  // namespace platform::gst
