// COM and DirectShow interfaces, declared from their documented method lists in vtable order.
#pragma once

#include "platform/com/types.h"

// Exactly three slots, as every interface counts its own methods after them. There is no virtual
// destructor, which would add slots of its own: an object deletes itself in its last Release and is
// never deleted through an interface pointer.
struct IUnknown {
  // Callers reach a method by its position in the vtable, not by its name. Adding, removing or
  // reordering a declaration in an interface here breaks objects and callers that keep the
  // published order.
  STDMETHOD(QueryInterface)(REFIID riid, void** object) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;
};

// These types are only passed by pointer here, so incomplete declarations are enough for Invoke
// and GetTypeInfo.
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

// Takes slots 3 to 6 after IUnknown's 0 to 2, so an interface derived from it starts at slot 7.
// IMediaControl::Run is there, for example. The four methods must stay declared even where nobody
// scripts the object.
struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) PURE;
  STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excep, UINT* arg_err) PURE;
};

struct IPersist : IUnknown {
  STDMETHOD(GetClassID)(CLSID* clsid) PURE;
};

// Plain copying of this struct shares the format block and the pUnk reference, so freeing both
// copies would free them twice. A real copy needs its own block of cbFormat bytes from
// CoTaskMemAlloc and an AddRef on a non-null pUnk.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  // Says which structure pbFormat points to. Check both this and cbFormat before casting the
  // block, since a pin may offer a type with no format at all.
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// The graph's GetState reports these same numbers through a LONG, while a filter's GetState uses
// the enum, so the values must not change.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;

// Both lengths count WCHARs including the closing zero, leaving 127 for the name itself. They also
// fix struct layout: pGraph follows the array in FILTER_INFO, so another length would move it.
constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

struct IBaseFilter;
struct IFilterGraph;
struct IReferenceClock;
struct IEnumMediaTypes;

struct PIN_INFO {
  // Comes back with a reference added, which the caller must release even if it only wanted the
  // pin's name or direction.
  IBaseFilter* pFilter;
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  // Also carries a reference to release, but is null while the filter is in no graph, so test it
  // first.
  IFilterGraph* pGraph;
};

struct IPin : IUnknown {
  // Called on the output pin, which then calls ReceiveConnection on the input pin. A null or
  // partly filled media type leaves the two pins to agree on the rest.
  STDMETHOD(Connect)(IPin* receive_pin, const AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(ReceiveConnection)(IPin* connector, const AM_MEDIA_TYPE* mt) PURE;
  // Breaks only this pin's side of the connection. The peer must be disconnected too, or it goes
  // on believing that it is connected.
  STDMETHOD(Disconnect)() PURE;
  STDMETHOD(ConnectedTo)(IPin** pin) PURE;
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(QueryPinInfo)(PIN_INFO* info) PURE;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* dir) PURE;
  // The string is allocated for the caller, who frees it with CoTaskMemFree. It is the name that
  // IBaseFilter::FindPin looks up, and can differ from achName in PIN_INFO.
  STDMETHOD(QueryId)(LPWSTR* id) PURE;
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** types) PURE;
  STDMETHOD(QueryInternalConnections)(IPin** pins, ULONG* count) PURE;
  STDMETHOD(EndOfStream)() PURE;
  STDMETHOD(BeginFlush)() PURE;
  STDMETHOD(EndFlush)() PURE;
  STDMETHOD(NewSegment)(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) PURE;
};

struct IEnumPins : IUnknown {
  // Answers S_FALSE when it delivers fewer pins than asked for. SUCCEEDED accepts that code, so a
  // loop must compare with S_OK or it never ends. Each pin delivered carries a reference to
  // release.
  STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumPins** clone) PURE;
};

struct IEnumMediaTypes : IUnknown {
  // Each entry is a separately allocated struct: free its format block, release its pUnk, then
  // free the struct itself with CoTaskMemFree.
  STDMETHOD(Next)(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumMediaTypes** clone) PURE;
};

struct IMediaFilter : IPersist {
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  // The argument is the clock reading at which stream time is zero. With a start of 5,000,000, a
  // sample stamped 10,000,000 is due when the clock reads 15,000,000, one second after the start.
  STDMETHOD(Run)(REFERENCE_TIME start) PURE;
  STDMETHOD(GetState)(DWORD timeout_ms, FILTER_STATE* state) PURE;
  // A null clock is valid: renderers then present samples as they arrive instead of waiting for
  // their time stamps.
  STDMETHOD(SetSyncSource)(IReferenceClock* clock) PURE;
  STDMETHOD(GetSyncSource)(IReferenceClock** clock) PURE;
};

struct IBaseFilter : IMediaFilter {
  STDMETHOD(EnumPins)(IEnumPins** pins) PURE;
  STDMETHOD(FindPin)(LPCWSTR id, IPin** pin) PURE;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) PURE;
  // The filter keeps this graph pointer without AddRef, because the graph already holds the filter
  // and a second reference would form a cycle that never frees. A null graph tells the filter that
  // it has left.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) PURE;
  STDMETHOD(QueryVendorInfo)(LPWSTR* vendor_info) PURE;
};

struct IEnumFilters : IUnknown {
  STDMETHOD(Next)(ULONG count, IBaseFilter** filters, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFilters** clone) PURE;
};

struct IFilterGraph : IUnknown {
  // If the name is taken, the graph may add the filter under a changed name and still report
  // success, so a later FindFilterByName with the requested name can find the other filter.
  STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) PURE;
  STDMETHOD(RemoveFilter)(IBaseFilter* filter) PURE;
  STDMETHOD(EnumFilters)(IEnumFilters** filters) PURE;
  STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** filter) PURE;
  // Joins exactly these two pins and adds no filter between them, unlike IGraphBuilder::Connect,
  // which may insert decoders or converters.
  STDMETHOD(ConnectDirect)(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(Reconnect)(IPin* pin) PURE;
  STDMETHOD(Disconnect)(IPin* pin) PURE;
  STDMETHOD(SetDefaultSyncSource)() PURE;
};

struct IGraphBuilder : IFilterGraph {
  STDMETHOD(Connect)(IPin* out, IPin* in) PURE;
  STDMETHOD(Render)(IPin* out) PURE;
  STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR play_list) PURE;
  STDMETHOD(AddSourceFilter)(LPCWSTR file, LPCWSTR filter_name, IBaseFilter** filter) PURE;
  STDMETHOD(SetLogFile)(DWORD_PTR file) PURE;
  STDMETHOD(Abort)() PURE;
  STDMETHOD(ShouldOperationContinue)() PURE;
};

struct IMediaControl : IDispatch {
  STDMETHOD(Run)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(GetState)(LONG timeout_ms, OAFilterState* state) PURE;
  // Takes a BSTR, whose length is stored ahead of the text, so a plain wide string is no
  // substitute here, although the method of the same name in IGraphBuilder accepts one.
  STDMETHOD(RenderFile)(BSTR file) PURE;
  STDMETHOD(AddSourceFilter)(BSTR file, IDispatch** unknown) PURE;
  STDMETHOD(get_FilterCollection)(IDispatch** unknown) PURE;
  STDMETHOD(get_RegFilterCollection)(IDispatch** unknown) PURE;
  STDMETHOD(StopWhenReady)() PURE;
};

// Graph event codes.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

struct IMediaEvent : IDispatch {
  STDMETHOD(GetEventHandle)(OAEVENT* event) PURE;
  // Every event fetched must go back through FreeEventParams with the same code and parameters, as
  // these can own strings or references. A timeout of 0 polls without waiting.
  STDMETHOD(GetEvent)(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) PURE;
  STDMETHOD(WaitForCompletion)(LONG timeout_ms, LONG* code) PURE;
  STDMETHOD(CancelDefaultHandling)(LONG code) PURE;
  STDMETHOD(RestoreDefaultHandling)(LONG code) PURE;
  STDMETHOD(FreeEventParams)(LONG code, LONG_PTR param1, LONG_PTR param2) PURE;
};

// The low two bits are one number, not two flags: incremental is 3, which contains both absolute
// and relative. Mask before comparing: 0x9 & 0x3 gives 1, an absolute position with ReturnTime
// set.
enum AM_SEEKING_SEEKING_FLAGS {
  AM_SEEKING_NoPositioning = 0x0,
  AM_SEEKING_AbsolutePositioning = 0x1,
  AM_SEEKING_RelativePositioning = 0x2,
  AM_SEEKING_IncrementalPositioning = 0x3,
  AM_SEEKING_PositioningBitsMask = 0x3,
  AM_SEEKING_SeekToKeyFrame = 0x4,
  AM_SEEKING_ReturnTime = 0x8,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20
};

struct IMediaSeeking : IUnknown {
  STDMETHOD(GetCapabilities)(DWORD* caps) PURE;
  STDMETHOD(CheckCapabilities)(DWORD* caps) PURE;
  STDMETHOD(IsFormatSupported)(const GUID* format) PURE;
  STDMETHOD(QueryPreferredFormat)(GUID* format) PURE;
  STDMETHOD(GetTimeFormat)(GUID* format) PURE;
  STDMETHOD(IsUsingTimeFormat)(const GUID* format) PURE;
  STDMETHOD(SetTimeFormat)(const GUID* format) PURE;
  // Counted in the current time format, 100 ns units for media time, hence 64 bits: 90 seconds is
  // 900,000,000, and a signed 32-bit value would overflow after about 214 seconds.
  STDMETHOD(GetDuration)(LONGLONG* duration) PURE;
  STDMETHOD(GetStopPosition)(LONGLONG* stop) PURE;
  STDMETHOD(GetCurrentPosition)(LONGLONG* current) PURE;
  STDMETHOD(ConvertTimeFormat)(LONGLONG* target, const GUID* target_format, LONGLONG source,
                               const GUID* source_format) PURE;
  // Each position has its own flags, and NoPositioning leaves that one unchanged. With ReturnTime
  // the call writes the resulting time back, so the pointer must refer to a variable the caller
  // can lose.
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) PURE;
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) PURE;
  STDMETHOD(GetAvailable)(LONGLONG* earliest, LONGLONG* latest) PURE;
  STDMETHOD(SetRate)(double rate) PURE;
  STDMETHOD(GetRate)(double* rate) PURE;
  STDMETHOD(GetPreroll)(LONGLONG* preroll) PURE;
};

struct IReferenceClock : IUnknown {
  STDMETHOD(GetTime)(REFERENCE_TIME* time) PURE;
  STDMETHOD(AdviseTime)(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT event, DWORD_PTR* cookie) PURE;
  // Keeps releasing the semaphore until Unadvise is called with the cookie, so the semaphore must
  // outlive the request.
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                            DWORD_PTR* cookie) PURE;
  STDMETHOD(Unadvise)(DWORD_PTR cookie) PURE;
};

struct IBasicAudio : IDispatch {
  // In hundredths of a decibel, from -10000 for silence to 0 for full volume. The scale is
  // logarithmic: -600 is 6 dB down, about half the amplitude, so a linear percentage needs
  // converting.
  STDMETHOD(put_Volume)(LONG volume) PURE;
  STDMETHOD(get_Volume)(LONG* volume) PURE;
  STDMETHOD(put_Balance)(LONG balance) PURE;
  STDMETHOD(get_Balance)(LONG* balance) PURE;
};

struct IVideoWindow : IDispatch {
  STDMETHOD(put_Caption)(BSTR caption) PURE;
  STDMETHOD(get_Caption)(BSTR* caption) PURE;
  STDMETHOD(put_WindowStyle)(LONG style) PURE;
  STDMETHOD(get_WindowStyle)(LONG* style) PURE;
  STDMETHOD(put_WindowStyleEx)(LONG style) PURE;
  STDMETHOD(get_WindowStyleEx)(LONG* style) PURE;
  STDMETHOD(put_AutoShow)(LONG auto_show) PURE;
  STDMETHOD(get_AutoShow)(LONG* auto_show) PURE;
  STDMETHOD(put_WindowState)(LONG state) PURE;
  STDMETHOD(get_WindowState)(LONG* state) PURE;
  STDMETHOD(put_BackgroundPalette)(LONG palette) PURE;
  STDMETHOD(get_BackgroundPalette)(LONG* palette) PURE;
  // An automation boolean: -1 is true and 0 is false, so passing 1 is not the same as true.
  STDMETHOD(put_Visible)(LONG visible) PURE;
  STDMETHOD(get_Visible)(LONG* visible) PURE;
  STDMETHOD(put_Left)(LONG left) PURE;
  STDMETHOD(get_Left)(LONG* left) PURE;
  STDMETHOD(put_Width)(LONG width) PURE;
  STDMETHOD(get_Width)(LONG* width) PURE;
  STDMETHOD(put_Top)(LONG top) PURE;
  STDMETHOD(get_Top)(LONG* top) PURE;
  STDMETHOD(put_Height)(LONG height) PURE;
  STDMETHOD(get_Height)(LONG* height) PURE;
  // Clear the owner before the host window is destroyed or the graph released. Otherwise the video
  // window can go on sending messages to its former parent.
  STDMETHOD(put_Owner)(OAHWND owner) PURE;
  STDMETHOD(get_Owner)(OAHWND* owner) PURE;
  STDMETHOD(put_MessageDrain)(OAHWND drain) PURE;
  STDMETHOD(get_MessageDrain)(OAHWND* drain) PURE;
  // Here and for FullScreenMode the getter comes before the setter, the reverse of the pairs
  // above. Making them uniform would swap two slots.
  STDMETHOD(get_BorderColor)(LONG* color) PURE;
  STDMETHOD(put_BorderColor)(LONG color) PURE;
  STDMETHOD(get_FullScreenMode)(LONG* mode) PURE;
  STDMETHOD(put_FullScreenMode)(LONG mode) PURE;
  STDMETHOD(SetWindowForeground)(LONG focus) PURE;
  STDMETHOD(NotifyOwnerMessage)(OAHWND hwnd, LONG msg, LONG_PTR wparam, LONG_PTR lparam) PURE;
  // Takes a width and a height, whereas IVMRWindowlessControl9 takes rectangles: left 100 and
  // width 640 here match left 100 and right 740 there.
  STDMETHOD(SetWindowPosition)(LONG left, LONG top, LONG width, LONG height) PURE;
  STDMETHOD(GetWindowPosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(GetMinIdealImageSize)(LONG* width, LONG* height) PURE;
  STDMETHOD(GetMaxIdealImageSize)(LONG* width, LONG* height) PURE;
  STDMETHOD(GetRestorePosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(HideCursor)(LONG hide) PURE;
  STDMETHOD(IsCursorHidden)(LONG* hidden) PURE;
};

struct IAMGraphStreams : IUnknown {
  STDMETHOD(FindUpstreamInterface)(IPin* pin, REFIID riid, void** object, DWORD flags) PURE;
  STDMETHOD(SyncUsingStreamOffset)(BOOL use_offset) PURE;
  STDMETHOD(SetMaxGraphLatency)(REFERENCE_TIME latency) PURE;
};

struct IFileSourceFilter : IUnknown {
  STDMETHOD(Load)(LPCOLESTR file_name, const AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(GetCurFile)(LPOLESTR* file_name, AM_MEDIA_TYPE* mt) PURE;
};

enum AMSTREAMSELECTENABLEFLAGS { AMSTREAMSELECTENABLE_ENABLE = 0x1, AMSTREAMSELECTENABLE_ENABLEALL = 0x2 };

struct IAMStreamSelect : IUnknown {
  STDMETHOD(Count)(DWORD* streams) PURE;
  // Output pointers the caller doesn't need may be null. A media type or name that is returned
  // belongs to the caller and must be freed.
  STDMETHOD(Info)(LONG index, AM_MEDIA_TYPE** mt, DWORD* flags, LCID* lcid, DWORD* group, LPWSTR* name,
                  IUnknown** object, IUnknown** unk) PURE;
  STDMETHOD(Enable)(LONG index, DWORD flags) PURE;
};

struct IVMRImageCompositor9;

enum VMR9Mode { VMR9Mode_Windowed = 0x1, VMR9Mode_Windowless = 0x2, VMR9Mode_Renderless = 0x4 };

struct IVMRFilterConfig9 : IUnknown {
  STDMETHOD(SetImageCompositor)(IVMRImageCompositor9* compositor) PURE;
  STDMETHOD(SetNumberOfStreams)(DWORD max_streams) PURE;
  STDMETHOD(GetNumberOfStreams)(DWORD* max_streams) PURE;
  STDMETHOD(SetRenderingPrefs)(DWORD prefs) PURE;
  STDMETHOD(GetRenderingPrefs)(DWORD* prefs) PURE;
  // Choose the mode before any input pin is connected, since the renderer settles on windowed mode
  // at connection. IVMRWindowlessControl9 is available only after windowless mode has been set.
  STDMETHOD(SetRenderingMode)(DWORD mode) PURE;
  STDMETHOD(GetRenderingMode)(DWORD* mode) PURE;
};

struct IVMRWindowlessControl9 : IUnknown {
  STDMETHOD(GetNativeVideoSize)(LONG* width, LONG* height, LONG* ar_width, LONG* ar_height) PURE;
  STDMETHOD(GetMinIdealVideoSize)(LONG* width, LONG* height) PURE;
  STDMETHOD(GetMaxIdealVideoSize)(LONG* width, LONG* height) PURE;
  STDMETHOD(SetVideoPosition)(const LPRECT source, const LPRECT destination) PURE;
  STDMETHOD(GetVideoPosition)(LPRECT source, LPRECT destination) PURE;
  STDMETHOD(GetAspectRatioMode)(DWORD* mode) PURE;
  STDMETHOD(SetAspectRatioMode)(DWORD mode) PURE;
  STDMETHOD(SetVideoClippingWindow)(HWND hwnd) PURE;
  STDMETHOD(RepaintVideo)(HWND hwnd, HDC hdc) PURE;
  STDMETHOD(DisplayModeChanged)() PURE;
  STDMETHOD(GetCurrentImage)(BYTE** dib) PURE;
  STDMETHOD(SetBorderColor)(COLORREF color) PURE;
  STDMETHOD(GetBorderColor)(COLORREF* color) PURE;
};

struct IDMOWrapperFilter : IUnknown {
  // A new wrapper has no pins until this call loads the DMO into it, so it must come before any
  // attempt to connect the filter.
  STDMETHOD(Init)(REFCLSID clsid_dmo, REFCLSID category) PURE;
};

// Published interface identifiers.
extern const IID IID_IUnknown;
// The extern matters: a namespace-scope const has internal linkage in C++ by default, and these
// names must refer to definitions in another source file.
extern const IID IID_IDispatch;
extern const IID IID_IPersist;
extern const IID IID_IPin;
extern const IID IID_IEnumPins;
extern const IID IID_IEnumMediaTypes;
extern const IID IID_IMediaFilter;
extern const IID IID_IBaseFilter;
extern const IID IID_IEnumFilters;
extern const IID IID_IFilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaSeeking;
extern const IID IID_IMediaEvent;
extern const IID IID_IReferenceClock;
extern const IID IID_IBasicAudio;
extern const IID IID_IVideoWindow;
extern const IID IID_IAMGraphStreams;
extern const IID IID_IFileSourceFilter;
extern const IID IID_IAMStreamSelect;
extern const IID IID_IVMRFilterConfig9;
extern const IID IID_IVMRWindowlessControl9;
extern const IID IID_IDMOWrapperFilter;

// Published media types and time format.
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIATYPE_Stream;
extern const GUID MEDIASUBTYPE_MPEG2_PROGRAM;
extern const GUID MEDIASUBTYPE_MPEG1System;
extern const GUID MEDIASUBTYPE_MPEG2_VIDEO;
extern const GUID MEDIASUBTYPE_MPEG2_AUDIO;
extern const GUID MEDIASUBTYPE_DOLBY_AC3;
extern const GUID MEDIASUBTYPE_PCM;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID TIME_FORMAT_MEDIA_TIME;
