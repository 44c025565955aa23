// Basic Win32 and COM types, result codes and GUIDs, declared for systems that have no Windows SDK.
// Names, sizes and values are the documented ones, so engine code compiles unchanged on both sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#define STDMETHODCALLTYPE
#define WINAPI
// The method name is passed in parentheses of its own, followed by the parameter list, as in
// STDMETHOD(get_Volume)(LONG* volume).
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
// Ends a declaration made with STDMETHOD, making it pure virtual; an implementing class writes
// override in its place.
#define PURE = 0

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using LCID = DWORD;
using DISPID = LONG;
using HRESULT = std::int32_t;
using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using LPCSTR = const char*;
using BSTR = wchar_t*;
using COLORREF = DWORD;
using REFERENCE_TIME = LONGLONG;

#ifndef TRUE
// Only TRUE is tested, so a header that defines it earlier must define FALSE as well.
#define TRUE 1
#define FALSE 0
#endif

// Handles are distinct pointer types, as in the SDK.
struct HWND__;
using HWND = HWND__*;
struct HDC__;
using HDC = HDC__*;
struct HRGN__;
using HRGN = HRGN__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
using HANDLE = void*;
using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;

// Width is right minus left and height is bottom minus top: {0, 0, 720, 576} is 720 by 576. The
// fields are signed, so coordinates may be negative.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;

// The fields fill 16 bytes (4 + 2 + 2 + 8) without padding. IsEqualGUID compares raw memory and
// depends on that.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Only the sign bit decides, so S_FALSE and the VFW_S_ codes count as success. A caller that must
// tell them from S_OK has to compare the value itself.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Codes with the top bit set do not fit a signed 32-bit literal, hence the unsigned parameter and
// the cast. 0x80004005 becomes -2147467259, which is what makes FAILED true for it.
constexpr HRESULT hresult(std::uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
constexpr HRESULT E_POINTER = hresult(0x80004003);
constexpr HRESULT E_ABORT = hresult(0x80004004);
constexpr HRESULT E_FAIL = hresult(0x80004005);
constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = hresult(0x80070002);  // ERROR_FILE_NOT_FOUND as an HRESULT
// Codes starting with 0x8007 carry a Win32 error number in their low 16 bits: 5 here, 14 for
// E_OUTOFMEMORY and 87 for E_INVALIDARG.
constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = hresult(0x800401F0);
constexpr HRESULT RPC_E_CHANGED_MODE = hresult(0x80010106);

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = hresult(0x80040200);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = hresult(0x80040204);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = hresult(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = hresult(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = hresult(0x80040209);
constexpr HRESULT VFW_E_NOT_FOUND = hresult(0x80040216);
constexpr HRESULT VFW_E_CANNOT_CONNECT = hresult(0x80040217);
constexpr HRESULT VFW_E_NOT_STOPPED = hresult(0x80040224);
constexpr HRESULT VFW_E_WRONG_STATE = hresult(0x80040227);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = hresult(0x8004022A);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = hresult(0x8004022F);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = hresult(0x80040240);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = hresult(0x8004025F);
// The top bit is clear in the VFW_S_ codes, so SUCCEEDED accepts them: the call worked, with
// something to add.
constexpr HRESULT VFW_S_DUPLICATE_NAME = hresult(0x0004022D);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = hresult(0x00040237);

// CoCreateInstance contexts and CoInitializeEx models.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
// Contexts are separate bits and can be combined: in-process server, handler and local server
// together make 0x7.
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
// The value is zero, so a bit test cannot detect it; the multithreaded model is the absence of
// COINIT_APARTMENTTHREADED.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// GDI and user constants the engine uses.
constexpr int COLOR_BTNFACE = 15;
// Window styles are single bits meant to be combined with |. All three together make 0x46000000,
// which still fits a positive LONG.
constexpr LONG WS_CHILD = 0x40000000;
constexpr LONG WS_CLIPSIBLINGS = 0x04000000;
constexpr LONG WS_CLIPCHILDREN = 0x02000000;
