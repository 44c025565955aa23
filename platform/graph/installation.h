// What an installation supplies to the runtime: the classes it registers, the OS services, the time
// source, and how a graph plays. The graph manager keeps the documented semantics of IMediaControl,
// IMediaSeeking and IMediaEvent (argument checks, the journal, the filters' states) and leaves to the
// installation's GraphPlayback only what differs between a simulated and a real graph.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/clock.h"
#include "platform/com/interfaces.h"
#include "platform/com/runtime.h"
#include "platform/graph/filter_graph_members.h"

namespace vod::os {
class Services;
}

namespace platform {

// One event of a graph, as IMediaEvent::GetEvent hands it out.
struct GraphEvent {
  LONG code;  // EC_COMPLETE, EC_ERRORABORT, ...
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
};

// The playback of one graph. Every call comes from the thread that called into the graph manager;
// none may wait for the media.
class GraphPlayback {
 public:
  virtual ~GraphPlayback() = default;
  // Every filter already took `target`; the media follows. S_FALSE while the change is still going on.
  virtual HRESULT Enter(FILTER_STATE target) = 0;
  // S_OK once the last change is complete, VFW_S_STATE_INTERMEDIATE while it goes on.
  virtual HRESULT Progress() = 0;
  // Positions in 100 ns units. The stop position is the duration until someone sets one; either may be
  // unknown.
  virtual REFERENCE_TIME Current() = 0;
  virtual std::optional<REFERENCE_TIME> StopPosition() = 0;
  virtual std::optional<REFERENCE_TIME> Duration() = 0;
  // As IMediaSeeking::SetPositions takes them; the pointers were checked for the flags that use them.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) = 0;
  // The graph's next event, oldest first.
  virtual std::optional<GraphEvent> NextEvent() = 0;
  // The graph is about to let its filters go.
  virtual void Dismantle() {}
};

// The codings a decoder role takes on this machine, by the names people know them by.
struct RoleCodings {
  std::string role;
  std::vector<std::string> codings;
};

// A decoder that refused a stream when it was to connect: its name in the graph, the stream's kind
// ("video", "audio") and its coding by the name people know ("" where no table of the installation
// names it; `media` then says what it is, as the installation calls it).
struct DecoderRefusal {
  std::string decoder;
  std::string kind;
  std::string coding;
  std::string media;
  bool operator==(const DecoderRefusal&) const = default;
};

class Installation {
 public:
  virtual ~Installation() = default;
  virtual const char* Name() const = 0;
  // Called by Activate on an emptied registry; the graph manager's class is registered already.
  virtual void RegisterClasses(com::ClassRegistry& registry) = 0;
  virtual vod::os::Services& Os() = 0;
  virtual TimeSource& Time() = 0;
  // The playback of a new graph whose filters are `members`.
  virtual std::unique_ptr<GraphPlayback> NewPlayback(const GraphMembers& members) = 0;
  // Whether the journal records while this installation is active. Only the test double's is read; a
  // real installation runs for months, and a record nobody reads would grow with every file it plays.
  virtual bool KeepsJournal() const { return false; }

  // What a host program tells its user of the installation.
  // One line: what it is and how it plays.
  virtual std::string Summary() const = 0;
  // The files it really wrote of the sound and the picture ("" for none).
  virtual std::string WrittenSound() const { return ""; }
  virtual std::string WrittenPicture() const { return ""; }
  // Whether it shows its picture on a desktop, so that a host makes a window of its own there.
  virtual bool OnDisplay() const { return false; }
  // A host window with that client size where the installation has no desktop of its own to put one on
  // (handles are the installation's); nullptr on a desktop, where the host makes its own.
  virtual HWND CreateHostWindow(LONG /*client_width*/, LONG /*client_height*/) { return nullptr; }
  // The decoder card, for an installation that adds it on request rather than by its environment.
  virtual void AddCard() {}
  // Lets `ms` milliseconds of its time pass; false for an installation whose time is the wall clock.
  virtual bool PassTime(int /*ms*/) { return false; }
  // Each decoder role with the codings it takes here; empty where the installation cannot tell. Runs on a
  // thread that called CoInitialize.
  virtual std::vector<RoleCodings> DecoderCodings() const { return {}; }
  // The name people know the coding of `subtype` by ("H.264"); "" where the installation has none.
  virtual std::string CodingName(const GUID& /*subtype*/) const { return ""; }
  // The refusals since the last call, oldest first, each once; empty where the installation cannot tell.
  virtual std::vector<DecoderRefusal> TakeDecoderRefusals() { return {}; }
};

// Makes `installation` the one the runtime works on: its classes, OS services and time source.
void Activate(Installation& installation);
// The installation made active last; nullptr before any.
Installation* ActiveInstallation();

// The longest duration that a filter of `members` reports through its own IMediaSeeking.
std::optional<REFERENCE_TIME> LongestFilterDuration(const GraphMembers& members);

}  // namespace platform
