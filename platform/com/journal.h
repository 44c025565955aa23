// The journal: an ordered record of what reached the platform, for tests.
//
// Entry forms (names are graph names in double quotes; a class is its registered name, else its GUID):
//   CoInitialize = <hr>                      CoUninitialize
//   CoCreateInstance <class> ctx=<n> = <hr>
//   AddFilter "<final name>" <class>         RemoveFilter "<name>"
//   ConnectDirect "<f>"."<pin>" -> "<f>"."<pin>" = <hr>
//   Connect "<f>"."<pin>" -> "<f>"."<pin>" = <hr>      (intelligent; inserted filters appear as AddFilter)
//   Disconnect "<f>"."<pin>"
//   Run   Pause   Stop                       (the graph's IMediaControl)
//   SetPositions <current> <flags> <stop> <flags>
//   SetSyncSource <class> = <hr>             SyncUsingStreamOffset <value as passed>
//   Calls on a filter's own interfaces: "<graph name, or class when not in a graph>".<Method>(<args>)
//     e.g. "Default_DirectSound_Device".put_Volume(-301), "Track Switcher".Enable(1, 1),
//     "First Video Window".SetWindowPosition(0, 0, 640, 480), "<card>".SetAudioMode(1),
//     "MPG_Source_0".Load("/media/a.vob") = S_OK
//   OS services: Beep(2000, 200)   RegSetValue "<key>" "<name>" <value>   CreateForm "<caption>"
// With step tracing on (sim::ResetWorld turns it off), the journal also names the smaller steps a caller takes,
// so that each can be made to fail on its own (platform/com/step_faults.h):
//   "<filter>".FindPin("<id>") = <hr>
//   "<filter>".QueryInterface(<interface>) = <hr>      a filter's or the graph manager's optional interfaces
// and what intelligent Connect made on its own is indented by two blanks, as it is no call of the caller's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

namespace platform {

class Journal {
 public:
  // Does nothing while the journal is off.
  void Record(std::string entry);
  void Clear();
  void TraceSteps(bool on) { tracing_steps_ = on; }
  bool TracesSteps() const { return tracing_steps_; }
  // The active installation decides (Installation::KeepsJournal); on until one is activated.
  void SetRecording(bool on) { recording_ = on; }
  bool Recording() const { return recording_; }
  const std::vector<std::string>& Entries() const { return entries_; }
  // Entries that start with `prefix`, in order.
  std::vector<std::string> Matching(std::string_view prefix) const;
  bool Contains(std::string_view entry) const;
  // Index of the first entry equal to `entry` at or after `from`, or npos.
  std::size_t Find(std::string_view entry, std::size_t from = 0) const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  std::vector<std::string> entries_;
  bool tracing_steps_ = false;
  bool recording_ = true;
};

Journal& TheJournal();

// Registry form, upper case: {4E3ABD41-458E-11D1-917E-00001B4F006F}.
std::string GuidText(const GUID& guid);
// Eight hex digits with 0x, for failure codes; "S_OK" and "S_FALSE" by name.
std::string HresultText(HRESULT hr);
// Bytes as wide text: UTF-8 where valid, any other byte b as U+DC00 + b; Narrow reverses it exactly.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace platform
