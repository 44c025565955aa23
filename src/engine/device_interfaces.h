// The vendors' device interfaces the engine calls: the decoder card's audio mode and picture settings,
// and the channel selector's channel mode. Only the positions of the called methods and their argument
// forms are fixed by the devices; the other slots are kept so that the called ones land where the
// devices expect them.
#pragma once

#include "platform.h"

namespace vod {

// Offered by the card decoder filter (vod::iid::CardAudioMode); the fourth method takes the audio mode.
struct ICardAudioMode : IUnknown {
  STDMETHOD(Unused1)(LONG value) PURE;
  STDMETHOD(Unused2)(LONG value) PURE;
  STDMETHOD(Unused3)(LONG value) PURE;
  STDMETHOD(SetAudioMode)(LONG mode) PURE;
};

// Offered by the card decoder filter (vod::iid::CardPicture); methods one, three and five take
// brightness, saturation and contrast.
struct ICardPicture : IUnknown {
  STDMETHOD(SetBrightness)(LONG value) PURE;
  STDMETHOD(Unused2)(LONG value) PURE;
  STDMETHOD(SetSaturation)(LONG value) PURE;
  STDMETHOD(Unused4)(LONG value) PURE;
  STDMETHOD(SetContrast)(LONG value) PURE;
  STDMETHOD(Unused6)(LONG value) PURE;
};

// Offered by the channel selector (vod::iid::ChannelMode); the fifth method reads the audio mode
// through the address it is given.
struct IChannelMode : IUnknown {
  STDMETHOD(Unused1)(LONG value) PURE;
  STDMETHOD(Unused2)(LONG value) PURE;
  STDMETHOD(Unused3)(LONG value) PURE;
  STDMETHOD(Unused4)(LONG value) PURE;
  STDMETHOD(SetChannelMode)(LONG* mode) PURE;
};

// The engine calls the devices only through these. A device's object is its vendor's class, laid out as
// the declaration above but not derived from it, so UndefinedBehaviorSanitizer's vptr check (which
// compares the object's class with the declared one) would report every such call; these calls alone
// are exempt from it, and every other call of the engine stays checked.
#if defined(__GNUC__) || defined(__clang__)
#define VOD_DEVICE_CALL __attribute__((no_sanitize("vptr")))
#else
#define VOD_DEVICE_CALL
#endif

VOD_DEVICE_CALL inline HRESULT SetAudioMode(ICardAudioMode& card, LONG mode) { return card.SetAudioMode(mode); }

VOD_DEVICE_CALL inline HRESULT SetChannelMode(IChannelMode& selector, LONG* mode) {
  return selector.SetChannelMode(mode);
}

VOD_DEVICE_CALL inline void SetPicture(ICardPicture& card, LONG brightness, LONG saturation, LONG contrast) {
  card.SetBrightness(brightness);
  card.SetSaturation(saturation);
  card.SetContrast(contrast);
}

}  // namespace vod
