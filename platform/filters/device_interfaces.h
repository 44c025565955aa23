// The vendors' device interfaces as our card and channel selector stand-ins offer them. Only the
// positions and argument forms of the methods the engine calls are the devices' own; the other slots
// are kept so those land where the devices have them, and a call into one of them is journalled.
#pragma once

#include "platform/com/interfaces.h"

namespace platform {

inline constexpr IID IID_ICardAudioMode = {0xAEB23DA0, 0x54BB, 0x11D2, {0xBD, 0x98, 0x00, 0x80, 0xAD, 0xB6, 0x73, 0x01}};
inline constexpr IID IID_ICardPicture = {0x6EB47900, 0x4815, 0x11D2, {0x93, 0xDC, 0x00, 0x80, 0xAD, 0xB6, 0x73, 0x01}};
inline constexpr IID IID_IChannelMode = {0x0952C77F, 0x2EFF, 0x427B, {0xAC, 0xAD, 0xF2, 0x95, 0xAD, 0xE6, 0xF1, 0xE7}};

// The card's audio mode: the fourth method after IUnknown's.
struct ICardAudioMode : IUnknown {
  STDMETHOD(Reserved1)(LONG value) PURE;
  STDMETHOD(Reserved2)(LONG value) PURE;
  STDMETHOD(Reserved3)(LONG value) PURE;
  STDMETHOD(SetAudioMode)(LONG mode) PURE;
};

// The card's picture: first, third and fifth methods after IUnknown's. The sixth is there because the
// engine's declaration has one, so that no slot it can reach lies past the end of the vtable.
struct ICardPicture : IUnknown {
  STDMETHOD(SetBrightness)(LONG value) PURE;
  STDMETHOD(Reserved2)(LONG value) PURE;
  STDMETHOD(SetSaturation)(LONG value) PURE;
  STDMETHOD(Reserved4)(LONG value) PURE;
  STDMETHOD(SetContrast)(LONG value) PURE;
  STDMETHOD(Reserved6)(LONG value) PURE;
};

// The channel selector's channel mode: the fifth method after IUnknown's reads the mode through the
// address it is given.
struct IChannelMode : IUnknown {
  STDMETHOD(Reserved1)(LONG value) PURE;
  STDMETHOD(Reserved2)(LONG value) PURE;
  STDMETHOD(Reserved3)(LONG value) PURE;
  STDMETHOD(Reserved4)(LONG value) PURE;
  STDMETHOD(SetChannelMode)(LONG* mode) PURE;
};

}  // namespace platform
