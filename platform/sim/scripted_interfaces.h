// The optional interfaces of a scripted filter, each a facet of the filter that journals what the
// engine hands it under the filter's journal name.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/graph/base_filter.h"
#include "platform/filters/device_interfaces.h"

namespace sim {

using platform::ICardAudioMode;
using platform::ICardPicture;
using platform::IChannelMode;
using platform::IID_ICardAudioMode;
using platform::IID_ICardPicture;
using platform::IID_IChannelMode;

// Load answers the scripted result; `loaded` runs after a successful Load.
class FileSourceFacet final : public platform::Facet<IFileSourceFilter> {
 public:
  FileSourceFacet(platform::BaseFilter& filter, HRESULT load_result, std::function<void()> loaded);
  STDMETHOD(Load)(LPCOLESTR file_name, const AM_MEDIA_TYPE* mt) override;
  STDMETHOD(GetCurFile)(LPOLESTR* file_name, AM_MEDIA_TYPE* mt) override;

 private:
  platform::BaseFilter& filter_;
  HRESULT load_result_;
  std::function<void()> loaded_;
  std::optional<std::wstring> file_;
};

// `count` streams, stream 0 enabled at first; Enable takes one stream at a time.
class StreamSelectFacet final : public platform::Facet<IAMStreamSelect> {
 public:
  StreamSelectFacet(platform::BaseFilter& filter, DWORD count);
  STDMETHOD(Count)(DWORD* streams) override;
  STDMETHOD(Info)(LONG index, AM_MEDIA_TYPE** mt, DWORD* flags, LCID* lcid, DWORD* group, LPWSTR* name,
                  IUnknown** object, IUnknown** unk) override;
  STDMETHOD(Enable)(LONG index, DWORD flags) override;

 private:
  platform::BaseFilter& filter_;
  DWORD count_;
  LONG enabled_ = 0;
};

class CardAudioModeFacet final : public platform::Facet<ICardAudioMode> {
 public:
  explicit CardAudioModeFacet(platform::BaseFilter& filter);
  STDMETHOD(Reserved1)(LONG value) override;
  STDMETHOD(Reserved2)(LONG value) override;
  STDMETHOD(Reserved3)(LONG value) override;
  STDMETHOD(SetAudioMode)(LONG mode) override;

 private:
  platform::BaseFilter& filter_;
};

class CardPictureFacet final : public platform::Facet<ICardPicture> {
 public:
  explicit CardPictureFacet(platform::BaseFilter& filter);
  STDMETHOD(SetBrightness)(LONG value) override;
  STDMETHOD(Reserved2)(LONG value) override;
  STDMETHOD(SetSaturation)(LONG value) override;
  STDMETHOD(Reserved4)(LONG value) override;
  STDMETHOD(SetContrast)(LONG value) override;
  STDMETHOD(Reserved6)(LONG value) override;

 private:
  platform::BaseFilter& filter_;
};

class ChannelModeFacet final : public platform::Facet<IChannelMode> {
 public:
  explicit ChannelModeFacet(platform::BaseFilter& filter);
  STDMETHOD(Reserved1)(LONG value) override;
  STDMETHOD(Reserved2)(LONG value) override;
  STDMETHOD(Reserved3)(LONG value) override;
  STDMETHOD(Reserved4)(LONG value) override;
  STDMETHOD(SetChannelMode)(LONG* mode) override;

 private:
  platform::BaseFilter& filter_;
};

// A source's seeking in media time: the duration comes from `duration` at each call.
class SourceSeekingFacet final : public platform::Facet<IMediaSeeking> {
 public:
  SourceSeekingFacet(platform::BaseFilter& filter, std::function<REFERENCE_TIME()> duration);
  STDMETHOD(GetCapabilities)(DWORD* caps) override;
  STDMETHOD(CheckCapabilities)(DWORD* caps) override;
  STDMETHOD(IsFormatSupported)(const GUID* format) override;
  STDMETHOD(QueryPreferredFormat)(GUID* format) override;
  STDMETHOD(GetTimeFormat)(GUID* format) override;
  STDMETHOD(IsUsingTimeFormat)(const GUID* format) override;
  STDMETHOD(SetTimeFormat)(const GUID* format) override;
  STDMETHOD(GetDuration)(LONGLONG* duration) override;
  STDMETHOD(GetStopPosition)(LONGLONG* stop) override;
  STDMETHOD(GetCurrentPosition)(LONGLONG* current) override;
  STDMETHOD(ConvertTimeFormat)(LONGLONG* target, const GUID* target_format, LONGLONG source,
                               const GUID* source_format) override;
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) override;
  STDMETHOD(GetAvailable)(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHOD(SetRate)(double rate) override;
  STDMETHOD(GetRate)(double* rate) override;
  STDMETHOD(GetPreroll)(LONGLONG* preroll) override;

  // The documented capability bits of what this facet does: seek absolute, forwards and backwards;
  // report the current and stop positions and the duration.
  static constexpr DWORD kCapabilities = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;

 private:
  LONGLONG Stop() const;

  std::function<REFERENCE_TIME()> duration_;
  LONGLONG current_ = 0;
  std::optional<LONGLONG> stop_;
  double rate_ = 1.0;
};

}  // namespace sim
