// What the engine needs of the operating system beyond COM: the current user's registry, file reading,
// the monitor list, window client rectangles, the borderless second-screen form, and the speaker tone.
// Win32 implements it on Windows; on Linux the active installation (simulated or GStreamer) does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace vod::os {

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;  // closes the key
  virtual bool WriteDword(const std::string& name, std::uint32_t value) = 0;
};

class FileReader {
 public:
  virtual ~FileReader() = default;  // closes the file
  virtual std::uint64_t Size() = 0;
  // Reads up to `count` bytes at `offset`; returns how many were read (0 at the end or on error).
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// Drawing during one paint of the form.
class PaintSurface {
 public:
  virtual ~PaintSurface() = default;
  virtual HDC Dc() = 0;
  // A region made from `rect`, filled with the system colour brush of `color_index`, then deleted.
  virtual void FillRegionWithSysColor(const RECT& rect, int color_index) = 0;
  // FillRect with a brush given by value (a system colour index + 1 stands for that colour).
  virtual void FillRectWithBrushValue(const RECT& rect, std::uintptr_t brush_value) = 0;
};

// The borderless top-level form that covers the second monitor.
struct FormDescription {
  std::string caption;
  int left = 0, top = 0, client_width = 0, client_height = 0;
  bool borderless = true;
};

class Form {
 public:
  virtual ~Form() = default;
  virtual HWND Handle() = 0;
  virtual void SetBlackBackground() = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void SetWidth(int width) = 0;
  virtual void ShowAndBringToFront() = 0;
  virtual RECT ClientRect() = 0;
  // Runs on each paint of the form's window, between begin and end of painting.
  virtual void SetPaintHandler(std::function<void(PaintSurface&)> handler) = 0;
};

class Services {
 public:
  virtual ~Services() = default;

  // A key under the current user, opened with full access and created when missing; nullptr when
  // it can be neither opened nor created.
  virtual std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& path) = 0;

  // True for an existing regular file (a directory is not a file).
  virtual bool FileExists(const std::string& path) = 0;
  // Opens for reading, letting others read and write meanwhile; nullptr when it cannot be opened.
  virtual std::unique_ptr<FileReader> OpenForReading(const std::string& path) = 0;

  // Monitors in the order the system enumerates them, each with its full bounds.
  virtual std::vector<RECT> Monitors() = 0;
  // Client rectangle of a window (left and top 0); nullopt for a window that does not exist.
  virtual std::optional<RECT> ClientRect(HWND window) = 0;

  virtual std::unique_ptr<Form> CreateForm(const FormDescription& description) = 0;

  virtual void Beep(std::uint32_t frequency_hz, std::uint32_t duration_ms) = 0;
};

// The services of the running installation.
Services& Current();
// Installations call this when they start; nullptr removes them (tests).
void Install(Services* services);

// Paths arrive in the system ANSI code page and DirectShow takes wide strings. On Linux bytes that are
// not valid UTF-8 survive the round trip (each maps to U+DC80 + byte).
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

}  // namespace vod::os
