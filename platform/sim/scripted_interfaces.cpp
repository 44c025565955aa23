/*
 * Implements the optional interfaces a scripted filter can expose. File loading, stream selection
 * and seeking keep a little state that their getters report back, while the card and channel
 * facets only write the call to the filter's journal and return a fixed result. Seeking works in
 * media time alone and asks its duration callback afresh whenever it needs the length, so it
 * journals nothing and holds no copy of the duration.
 */
#include "platform/sim/scripted_interfaces.h"

#include <algorithm>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/com/step_faults.h"

namespace sim {

namespace {

// The documented AMSTREAMSELECTINFO_ENABLED bit of Info's flags.
constexpr DWORD kStreamInfoEnabled = 0x1;

// Formats a one-argument call for the journal: Call("SetContrast", 5) gives SetContrast(5).
std::string Call(const char* method, LONG value) { return std::string(method) + "(" + std::to_string(value) + ")"; }

}  // namespace

// --- IFileSourceFilter ---------------------------------------------------------------------------

FileSourceFacet::FileSourceFacet(platform::BaseFilter& filter, HRESULT load_result, std::function<void()> loaded)
    : Facet(filter), filter_(filter), load_result_(load_result), loaded_(std::move(loaded)) {}

// The result is settled first, then journalled, and only a success changes state. A failed Load
// keeps the file name of an earlier successful one.
HRESULT FileSourceFacet::Load(LPCOLESTR file_name, const AM_MEDIA_TYPE*) {
  if (!file_name) return E_POINTER;
  const std::string call = "Load(\"" + platform::Narrow(file_name) + "\")";
  // The fault is looked up by the step's full text, the quoted journal name followed by the call,
  // such as "Source".Load("a.avi"). A fault that strikes overrides the scripted result with
  // E_FAIL.
  const HRESULT hr =
      platform::TheStepFaults().Strikes("\"" + filter_.JournalName() + "\"." + call) ? E_FAIL : load_result_;
  filter_.Journal(call + " = " + platform::HresultText(hr));
  if (FAILED(hr)) return hr;
  // The name is stored before the callback runs, so code reached from loaded_ can already read it
  // through GetCurFile.
  file_ = file_name;
  if (loaded_) loaded_();
  return hr;
}

HRESULT FileSourceFacet::GetCurFile(LPOLESTR* file_name, AM_MEDIA_TYPE* mt) {
  if (!file_name) return E_POINTER;
  *file_name = nullptr;
  // Both outputs are blanked before the check for a loaded file, so a caller that gets E_FAIL
  // finds a null name and an empty media type.
  if (mt) *mt = AM_MEDIA_TYPE{};
  if (!file_) return E_FAIL;
  // The caller owns this copy and releases it with CoTaskMemFree. The extra character is for the
  // terminator.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((file_->size() + 1) * sizeof(OLECHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::copy(file_->begin(), file_->end(), copy);
  copy[file_->size()] = L'\0';
  *file_name = copy;
  return S_OK;
}

// --- IAMStreamSelect -----------------------------------------------------------------------------

StreamSelectFacet::StreamSelectFacet(platform::BaseFilter& filter, DWORD count)
    : Facet(filter), filter_(filter), count_(count) {}

HRESULT StreamSelectFacet::Count(DWORD* streams) {
  if (!streams) return E_POINTER;
  *streams = count_;
  return S_OK;
}

HRESULT StreamSelectFacet::Info(LONG index, AM_MEDIA_TYPE** mt, DWORD* flags, LCID* lcid, DWORD* group,
                                LPWSTR* name, IUnknown** object, IUnknown** unk) {
  // With a count of 2, indexes 0 and 1 are described, and 2 or a negative index gives S_FALSE with
  // the outputs left untouched. Enumeration can stop at that answer.
  if (index < 0 || static_cast<DWORD>(index) >= count_) return S_FALSE;
  if (mt) *mt = nullptr;
  if (flags) *flags = index == enabled_ ? kStreamInfoEnabled : 0;
  if (lcid) *lcid = 0;
  if (group) *group = 0;
  if (object) *object = nullptr;
  if (unk) *unk = nullptr;
  // Each output is optional, and the name is allocated only when asked for. Index 1 yields "Stream
  // 1", eight characters plus the terminator, which the caller frees with CoTaskMemFree.
  if (name) {
    const std::wstring text = L"Stream " + std::to_wstring(index);
    *name = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!*name) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), *name);
    (*name)[text.size()] = L'\0';
  }
  return S_OK;
}

HRESULT StreamSelectFacet::Enable(LONG index, DWORD flags) {
  // Journalled before the range check, so refused calls show up as well.
  filter_.Journal("Enable(" + std::to_string(index) + ", " + std::to_string(flags) + ")");
  if (index < 0 || static_cast<DWORD>(index) >= count_) return E_INVALIDARG;
  // A single index is kept, so enabling one stream drops the one before it. Without this flag bit
  // the call succeeds and the selection stays as it was.
  if (flags & AMSTREAMSELECTENABLE_ENABLE) enabled_ = index;
  return S_OK;
}

// --- the card's audio mode and picture, the selector's channel mode -----------------------------

CardAudioModeFacet::CardAudioModeFacet(platform::BaseFilter& filter) : Facet(filter), filter_(filter) {}

// The reserved slots of the card and channel facets share this pattern: the call is recorded, then
// refused with E_NOTIMPL, so a caller that uses one leaves a trace.
HRESULT CardAudioModeFacet::Reserved1(LONG value) {
  filter_.Journal(Call("CardAudioModeReserved1", value));
  return E_NOTIMPL;
}
HRESULT CardAudioModeFacet::Reserved2(LONG value) {
  filter_.Journal(Call("CardAudioModeReserved2", value));
  return E_NOTIMPL;
}
HRESULT CardAudioModeFacet::Reserved3(LONG value) {
  filter_.Journal(Call("CardAudioModeReserved3", value));
  return E_NOTIMPL;
}
// The mode is neither checked nor stored; the journal entry is its only effect.
HRESULT CardAudioModeFacet::SetAudioMode(LONG mode) {
  filter_.Journal(Call("SetAudioMode", mode));
  return S_OK;
}

CardPictureFacet::CardPictureFacet(platform::BaseFilter& filter) : Facet(filter), filter_(filter) {}

// Like the saturation and contrast setters, this accepts whatever value it is given and keeps it
// only in the journal.
HRESULT CardPictureFacet::SetBrightness(LONG value) {
  filter_.Journal(Call("SetBrightness", value));
  return S_OK;
}
HRESULT CardPictureFacet::Reserved2(LONG value) {
  filter_.Journal(Call("CardPictureReserved2", value));
  return E_NOTIMPL;
}
HRESULT CardPictureFacet::SetSaturation(LONG value) {
  filter_.Journal(Call("SetSaturation", value));
  return S_OK;
}
HRESULT CardPictureFacet::Reserved4(LONG value) {
  filter_.Journal(Call("CardPictureReserved4", value));
  return E_NOTIMPL;
}
HRESULT CardPictureFacet::SetContrast(LONG value) {
  filter_.Journal(Call("SetContrast", value));
  return S_OK;
}
HRESULT CardPictureFacet::Reserved6(LONG value) {
  filter_.Journal(Call("CardPictureReserved6", value));
  return E_NOTIMPL;
}

ChannelModeFacet::ChannelModeFacet(platform::BaseFilter& filter) : Facet(filter), filter_(filter) {}

HRESULT ChannelModeFacet::Reserved1(LONG value) {
  filter_.Journal(Call("ChannelModeReserved1", value));
  return E_NOTIMPL;
}
HRESULT ChannelModeFacet::Reserved2(LONG value) {
  filter_.Journal(Call("ChannelModeReserved2", value));
  return E_NOTIMPL;
}
HRESULT ChannelModeFacet::Reserved3(LONG value) {
  filter_.Journal(Call("ChannelModeReserved3", value));
  return E_NOTIMPL;
}
HRESULT ChannelModeFacet::Reserved4(LONG value) {
  filter_.Journal(Call("ChannelModeReserved4", value));
  return E_NOTIMPL;
}
// The mode arrives through a pointer, so null has to be caught before the value is read for the
// journal. The value is read only, not written back.
HRESULT ChannelModeFacet::SetChannelMode(LONG* mode) {
  if (!mode) {
    filter_.Journal("SetChannelMode(null)");
    return E_POINTER;
  }
  filter_.Journal(Call("SetChannelMode", *mode));
  return S_OK;
}

// --- IMediaSeeking -------------------------------------------------------------------------------

SourceSeekingFacet::SourceSeekingFacet(platform::BaseFilter& filter, std::function<REFERENCE_TIME()> duration)
    : Facet(filter), duration_(std::move(duration)) {}

namespace {
// Null counts as not media time; methods that treat null differently test for it first.
bool IsMediaTime(const GUID* format) { return format && IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME); }
}  // namespace

// Until a stop position is set, the stop is the duration at the moment of the call and follows it
// if it changes.
LONGLONG SourceSeekingFacet::Stop() const { return stop_ ? *stop_ : duration_(); }

HRESULT SourceSeekingFacet::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  *caps = kCapabilities;
  return S_OK;
}

// Narrows the caller's mask to the supported bits, which together are 0x3F. Asking 0x03 gives
// S_OK, 0x41 is cut to 0x01 with S_FALSE, and 0x40 becomes 0 with E_FAIL. The original mask is
// saved because the comparison needs it after the overwrite.
HRESULT SourceSeekingFacet::CheckCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  const DWORD asked = *caps;
  *caps &= kCapabilities;
  if (*caps == asked) return S_OK;
  return *caps ? S_FALSE : E_FAIL;
}

HRESULT SourceSeekingFacet::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  return IsMediaTime(format) ? S_OK : S_FALSE;
}

HRESULT SourceSeekingFacet::QueryPreferredFormat(GUID* format) { return GetTimeFormat(format); }

// Media time is the sole format, so the current format and the preferred one are the same.
HRESULT SourceSeekingFacet::GetTimeFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT SourceSeekingFacet::IsUsingTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return IsMediaTime(format) ? S_OK : S_FALSE;
}

// Stores nothing, since the one accepted format is already in use. An unsupported format is an
// error here, whereas the two query methods answer S_FALSE.
HRESULT SourceSeekingFacet::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return IsMediaTime(format) ? S_OK : E_INVALIDARG;
}

HRESULT SourceSeekingFacet::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  *duration = duration_();
  return S_OK;
}

HRESULT SourceSeekingFacet::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  *stop = Stop();
  return S_OK;
}

HRESULT SourceSeekingFacet::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  *current = current_;
  return S_OK;
}

// Source and target can only be media time, so the value passes through unchanged.
HRESULT SourceSeekingFacet::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                              const GUID* source_format) {
  if (!target) return E_POINTER;
  // A null format means the one in use, which is media time.
  if ((target_format && !IsMediaTime(target_format)) || (source_format && !IsMediaTime(source_format)))
    return E_INVALIDARG;
  *target = source;
  return S_OK;
}

// Each flags word combines a positioning mode with modifier bits, and the mask isolates the mode.
// Both pointers are checked before either position changes, so E_POINTER leaves the state as it
// was.
HRESULT SourceSeekingFacet::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
  const DWORD current_how = current_flags & AM_SEEKING_PositioningBitsMask;
  const DWORD stop_how = stop_flags & AM_SEEKING_PositioningBitsMask;
  if ((current_how != AM_SEEKING_NoPositioning && !current) || (stop_how != AM_SEEKING_NoPositioning && !stop))
    return E_POINTER;
  if (current_how == AM_SEEKING_AbsolutePositioning) current_ = *current;
  if (current_how == AM_SEEKING_RelativePositioning) current_ += *current;
  if (stop_how == AM_SEEKING_AbsolutePositioning) stop_ = *stop;
  // Relative to the effective stop: with none set and a duration of 1000, an offset of -200 stores
  // 800. From then on the stop is fixed and no longer follows the duration.
  if (stop_how == AM_SEEKING_RelativePositioning) stop_ = Stop() + *stop;
  // The write-back comes after the updates because the same variables carry the input. Moving by
  // 50 from 100 returns 150 in place of the offset.
  if (current && (current_flags & AM_SEEKING_ReturnTime)) *current = current_;
  if (stop && (stop_flags & AM_SEEKING_ReturnTime)) *stop = Stop();
  return S_OK;
}

// Either pointer may be null when the caller wants just the other position.
HRESULT SourceSeekingFacet::GetPositions(LONGLONG* current, LONGLONG* stop) {
  if (current) *current = current_;
  if (stop) *stop = Stop();
  return S_OK;
}

HRESULT SourceSeekingFacet::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  if (earliest) *earliest = 0;
  if (latest) *latest = duration_();
  return S_OK;
}

// Zero and negative rates are refused and leave the previous rate in place. An accepted rate is
// only remembered for GetRate.
HRESULT SourceSeekingFacet::SetRate(double rate) {
  if (rate <= 0.0) return E_INVALIDARG;
  rate_ = rate;
  return S_OK;
}

HRESULT SourceSeekingFacet::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = rate_;
  return S_OK;
}

HRESULT SourceSeekingFacet::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}

}  // namespace sim
