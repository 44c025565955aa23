// IMediaSeeking of a filter that found the file's duration by probing it: it reports the duration, so
// that the graph knows the length before its pipeline has prerolled. Positions belong to the graph,
// which seeks its pipeline as a whole.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/graph/com_object.h"

namespace platform::gst {

class DurationFacet final : public Facet<IMediaSeeking> {
 public:
  explicit DurationFacet(IUnknown& owner) : Facet(owner) {}
  // A duration longer than the host's signed 32-bit count of milliseconds can carry (RealMedia's
  // 0xFFFFFFFF ms among them) is the file's way of saying it does not know: the length stays unknown.
  void Set(std::optional<REFERENCE_TIME> duration) {
    constexpr REFERENCE_TIME kLongest = REFERENCE_TIME{std::numeric_limits<std::int32_t>::max()} * 10'000;
    duration_ = duration && *duration <= kLongest ? duration : std::nullopt;
  }
  bool Known() const { return duration_.has_value(); }

  STDMETHOD(GetCapabilities)(DWORD* caps) override { return Put(caps, kCanGetDuration); }
  STDMETHOD(CheckCapabilities)(DWORD* caps) override {
    if (!caps) return E_POINTER;
    const DWORD asked = *caps;
    *caps &= kCanGetDuration;
    return *caps == asked ? S_OK : (*caps ? S_FALSE : E_FAIL);
  }
  STDMETHOD(IsFormatSupported)(const GUID* format) override {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
  }
  STDMETHOD(QueryPreferredFormat)(GUID* format) override { return GetTimeFormat(format); }
  STDMETHOD(GetTimeFormat)(GUID* format) override {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  STDMETHOD(IsUsingTimeFormat)(const GUID* format) override { return IsFormatSupported(format); }
  STDMETHOD(SetTimeFormat)(const GUID* format) override {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
  }
  STDMETHOD(GetDuration)(LONGLONG* duration) override {
    if (!duration) return E_POINTER;
    if (!duration_) return E_NOTIMPL;
    *duration = *duration_;
    return S_OK;
  }
  STDMETHOD(GetStopPosition)(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHOD(GetCurrentPosition)(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHOD(ConvertTimeFormat)(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  STDMETHOD(SetPositions)(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetPositions)(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHOD(GetAvailable)(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHOD(SetRate)(double rate) override { return rate == 1.0 ? S_OK : E_NOTIMPL; }
  STDMETHOD(GetRate)(double* rate) override {
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
  }
  STDMETHOD(GetPreroll)(LONGLONG* preroll) override {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
  }

 private:
  static constexpr DWORD kCanGetDuration = 0x100;  // AM_SEEKING_CanGetDuration
  static HRESULT Put(DWORD* out, DWORD value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  std::optional<REFERENCE_TIME> duration_;
};

}  // namespace platform::gst
