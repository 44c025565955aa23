// IAMStreamSelect of the filters that play one of several audio streams (the stream switcher, the card
// splitter): the streams are counted and described by the filter, and enabling one is the only way to
// change which one plays.
#pragma once

#include <string>

#include "platform/graph/base_filter.h"

namespace platform::gst {

// What a filter tells about its streams.
class StreamChoice {
 public:
  virtual ~StreamChoice() = default;
  virtual LONG StreamCount() const = 0;
  virtual LONG EnabledStream() const = 0;
  virtual MediaType TypeOfStream(LONG index) const = 0;
  virtual std::wstring NameOfStream(LONG index) const = 0;
  virtual HRESULT EnableStream(LONG index) = 0;
};

class StreamSelectFacet final : public Facet<IAMStreamSelect> {
 public:
  StreamSelectFacet(BaseFilter& filter, StreamChoice& choice) : Facet(filter), filter_(filter), choice_(choice) {}
  STDMETHOD(Count)(DWORD* streams) override;
  STDMETHOD(Info)
  (LONG index, AM_MEDIA_TYPE** mt, DWORD* flags, LCID* lcid, DWORD* group, LPWSTR* name, IUnknown** object,
   IUnknown** unk) override;
  STDMETHOD(Enable)(LONG index, DWORD flags) override;

 private:
  BaseFilter& filter_;
  StreamChoice& choice_;
};

}  // namespace platform::gst
