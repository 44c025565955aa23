// The channel selector: 16-bit PCM on "In" and "Out". The channel-mode interface's fifth method
// reads the mode through the address it is given: 1 plays both channels as they are, 2 the left
// channel on both, 0 the right channel on both.
#include <cstdint>

#include "engine/device_interfaces.h"
#include "graph/catalogue.h"
#include "pins.h"
#include "standins.h"

namespace standins {

namespace {

constexpr LONG kBothChannels = 1;
constexpr LONG kLeftChannel = 2;
constexpr LONG kRightChannel = 0;

class ChannelSelector : public PushFilter, public vod::IChannelMode {
 public:
  explicit ChannelSelector(const CLSID& clsid) : PushFilter(clsid) {
    AddInput(L"In");
    AddOutput(L"Out");
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return PushFilter::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return PushFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return PushFilter::Release(); }

  bool AcceptsInput(InputPin&, const AM_MEDIA_TYPE& type) override { return IsPcm16(type); }

  HRESULT Receive(InputPin& from, IMediaSample* sample) override {
    // A compare-exchange of 0 for 0 changes nothing and serves as an atomic read. The mode is
    // taken once per sample, so a switch during the call can't mix two modes in one buffer.
    const LONG mode = InterlockedCompareExchange(&mode_, 0, 0);
    // The cast relies on the type having passed IsPcm16, which requires a format block of at least
    // WAVEFORMATEX size.
    const auto& format = *reinterpret_cast<const WAVEFORMATEX*>(from.Type().pbFormat);
    BYTE* data = nullptr;
    // With both channels asked for, or with input that isn't stereo, the sample goes on unchanged.
    if (mode != kBothChannels && format.nChannels == 2 && sample->GetPointer(&data) == S_OK && data) {
      auto* frames = reinterpret_cast<std::int16_t*>(data);
      // A stereo frame is two 16-bit values, 4 bytes; a trailing partial frame is left out.
      const long count = sample->GetActualDataLength() / 4;
      const int keep = mode == kLeftChannel ? 0 : 1;
      // The kept channel overwrites the other in the sample's own buffer, before the base class
      // gets it. For the left, keep is 0 and frames[1] = frames[0]; for the right, keep is 1 and
      // frames[0] = frames[1].
      for (long i = 0; i < count; ++i) frames[2 * i + 1 - keep] = frames[2 * i + keep];
    }
    return PushFilter::Receive(from, sample);
  }

  STDMETHODIMP Unused1(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Unused2(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Unused3(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Unused4(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetChannelMode(LONG* mode) override {
    if (!mode) return E_POINTER;
    // Other values are refused here because Receive treats whatever is neither both nor left as
    // right.
    if (*mode != kBothChannels && *mode != kLeftChannel && *mode != kRightChannel) return E_INVALIDARG;
    InterlockedExchange(&mode_, *mode);
    return S_OK;
  }

 protected:
  HRESULT QueryExtra(REFIID iid, void** out) override {
    if (!IsEqualGUID(iid, vod::iid::ChannelMode)) return E_NOINTERFACE;
    *out = static_cast<vod::IChannelMode*>(this);
    AddRef();
    return S_OK;
  }

 private:
  volatile LONG mode_ = kBothChannels;
};

}  // namespace

HRESULT CreateChannelSelector(const CLSID& clsid, REFIID iid, void** out) {
  return CreateFilterObject<ChannelSelector>(iid, out, clsid);
}

}  // namespace standins
