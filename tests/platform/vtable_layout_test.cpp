// Our interface declarations put every method in the vtable slot the documented interfaces give it, and
// the engine's device interfaces put the methods it calls where the devices have them: QueryInterface,
// AddRef and Release take slots 0 to 2 and nothing else comes between them and the interface's own
// methods. The slot of a virtual method is read from its member pointer as the Itanium C++ ABI lays it
// out, so a shift (an extra virtual member in IUnknown) or a reordering shows as a wrong number.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/device_interfaces.h"
#include "platform/com/interfaces.h"
#include "platform/filters/device_interfaces.h"

namespace {

constexpr std::ptrdiff_t kNotVirtual = -1;

// The vtable index a pointer to a virtual member function names, or kNotVirtual.
template <class I, class R, class... A>
std::ptrdiff_t SlotOf(R (I::*method)(A...)) {
  struct Representation {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  };
  static_assert(sizeof(method) == sizeof(Representation), "member pointers as the Itanium C++ ABI has them");
  Representation r{};
  std::memcpy(&r, &method, sizeof r);
#if defined(__arm__) || defined(__aarch64__)
  // The ARM variant marks a virtual function in adj and keeps the byte offset in ptr.
  if ((r.adj & 1) == 0) return kNotVirtual;
  return static_cast<std::ptrdiff_t>(r.ptr / sizeof(void*));
#else
  // Otherwise ptr holds one plus the byte offset into the vtable.
  if ((r.ptr & 1) == 0) return kNotVirtual;
  return static_cast<std::ptrdiff_t>((r.ptr - 1) / sizeof(void*));
#endif
}

struct Slot {
  const char* method;
  std::ptrdiff_t actual;
  std::ptrdiff_t documented;
};

#define SLOT(Interface, Method, documented) \
  Slot { #Interface "::" #Method, SlotOf(&Interface::Method), documented }

void ExpectSlots(const std::vector<Slot>& slots) {
  for (const Slot& slot : slots) EXPECT_EQ(slot.actual, slot.documented) << slot.method;
}

TEST(VtableLayoutTest, ComAndDirectShowInterfacesKeepTheDocumentedSlots) {
  ExpectSlots({
      SLOT(IUnknown, QueryInterface, 0),
      SLOT(IUnknown, AddRef, 1),
      SLOT(IUnknown, Release, 2),
      SLOT(IDispatch, GetTypeInfoCount, 3),
      SLOT(IDispatch, Invoke, 6),
      SLOT(IPersist, GetClassID, 3),
      SLOT(IPin, Connect, 3),
      SLOT(IPin, Disconnect, 5),
      SLOT(IPin, ConnectedTo, 6),
      SLOT(IPin, QueryPinInfo, 8),
      SLOT(IPin, QueryId, 10),
      SLOT(IPin, EnumMediaTypes, 12),
      SLOT(IPin, NewSegment, 17),
      SLOT(IEnumPins, Next, 3),
      SLOT(IEnumPins, Skip, 4),
      SLOT(IEnumPins, Reset, 5),
      SLOT(IEnumPins, Clone, 6),
      SLOT(IEnumMediaTypes, Next, 3),
      SLOT(IEnumMediaTypes, Clone, 6),
      SLOT(IMediaFilter, Stop, 4),
      SLOT(IMediaFilter, Run, 6),
      SLOT(IMediaFilter, GetState, 7),
      SLOT(IMediaFilter, SetSyncSource, 8),
      SLOT(IMediaFilter, GetSyncSource, 9),
      SLOT(IBaseFilter, EnumPins, 10),
      SLOT(IBaseFilter, FindPin, 11),
      SLOT(IBaseFilter, QueryFilterInfo, 12),
      SLOT(IBaseFilter, JoinFilterGraph, 13),
      SLOT(IBaseFilter, QueryVendorInfo, 14),
      SLOT(IEnumFilters, Next, 3),
      SLOT(IEnumFilters, Skip, 4),
      SLOT(IEnumFilters, Reset, 5),
      SLOT(IFilterGraph, AddFilter, 3),
      SLOT(IFilterGraph, RemoveFilter, 4),
      SLOT(IFilterGraph, EnumFilters, 5),
      SLOT(IFilterGraph, FindFilterByName, 6),
      SLOT(IFilterGraph, ConnectDirect, 7),
      SLOT(IFilterGraph, Disconnect, 9),
      SLOT(IFilterGraph, SetDefaultSyncSource, 10),
      SLOT(IGraphBuilder, Connect, 11),
      SLOT(IGraphBuilder, ShouldOperationContinue, 17),
      SLOT(IMediaControl, Run, 7),
      SLOT(IMediaControl, Pause, 8),
      SLOT(IMediaControl, Stop, 9),
      SLOT(IMediaControl, GetState, 10),
      SLOT(IMediaControl, StopWhenReady, 15),
      SLOT(IMediaSeeking, GetCapabilities, 3),
      SLOT(IMediaSeeking, GetDuration, 10),
      SLOT(IMediaSeeking, GetCurrentPosition, 12),
      SLOT(IMediaSeeking, SetPositions, 14),
      SLOT(IMediaSeeking, GetPositions, 15),
      SLOT(IMediaSeeking, GetPreroll, 19),
      SLOT(IReferenceClock, GetTime, 3),
      SLOT(IReferenceClock, Unadvise, 6),
      SLOT(IBasicAudio, put_Volume, 7),
      SLOT(IBasicAudio, get_Balance, 10),
      SLOT(IVideoWindow, put_Caption, 7),
      SLOT(IVideoWindow, put_WindowStyle, 9),
      SLOT(IVideoWindow, put_Owner, 29),
      SLOT(IVideoWindow, put_FullScreenMode, 36),
      SLOT(IVideoWindow, SetWindowPosition, 39),
      SLOT(IVideoWindow, IsCursorHidden, 45),
      SLOT(IAMGraphStreams, FindUpstreamInterface, 3),
      SLOT(IAMGraphStreams, SyncUsingStreamOffset, 4),
      SLOT(IAMGraphStreams, SetMaxGraphLatency, 5),
      SLOT(IFileSourceFilter, Load, 3),
      SLOT(IFileSourceFilter, GetCurFile, 4),
      SLOT(IAMStreamSelect, Count, 3),
      SLOT(IAMStreamSelect, Info, 4),
      SLOT(IAMStreamSelect, Enable, 5),
      SLOT(IVMRFilterConfig9, SetImageCompositor, 3),
      SLOT(IVMRFilterConfig9, SetRenderingMode, 8),
      SLOT(IVMRFilterConfig9, GetRenderingMode, 9),
      SLOT(IVMRWindowlessControl9, GetNativeVideoSize, 3),
      SLOT(IVMRWindowlessControl9, SetVideoPosition, 6),
      SLOT(IVMRWindowlessControl9, SetVideoClippingWindow, 10),
      SLOT(IVMRWindowlessControl9, RepaintVideo, 11),
      SLOT(IVMRWindowlessControl9, GetBorderColor, 15),
      SLOT(IDMOWrapperFilter, Init, 3),
  });
}

// The devices count their methods after IUnknown's three: the fourth method is slot 6.
TEST(VtableLayoutTest, DeviceInterfacesPutTheCalledMethodsWhereTheDevicesHaveThem) {
  ExpectSlots({
      SLOT(vod::ICardAudioMode, SetAudioMode, 6),
      SLOT(vod::ICardPicture, SetBrightness, 3),
      SLOT(vod::ICardPicture, SetSaturation, 5),
      SLOT(vod::ICardPicture, SetContrast, 7),
      SLOT(vod::IChannelMode, SetChannelMode, 7),
      SLOT(platform::ICardAudioMode, SetAudioMode, 6),
      SLOT(platform::ICardPicture, SetBrightness, 3),
      SLOT(platform::ICardPicture, SetSaturation, 5),
      SLOT(platform::ICardPicture, SetContrast, 7),
      SLOT(platform::IChannelMode, SetChannelMode, 7),
  });
}

#undef SLOT

}  // namespace
