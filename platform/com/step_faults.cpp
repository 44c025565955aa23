/*
 * Decides whether a named step should fail now, by counting its calls and comparing the count with
 * the scripted failures. Fail adds to the script, Strikes counts and answers, and Clear resets
 * both. The step name is the only link between script and caller, so both must spell it
 * identically.
 */
#include "platform/com/step_faults.h"

#include <algorithm>

#include "platform/com/interfaces.h"
#include "platform/com/journal.h"

namespace platform {

void StepFaults::Fail(std::string step, int occurrence) { failing_.emplace_back(std::move(step), occurrence); }

void StepFaults::Clear() {
  failing_.clear();
  taken_.clear();
}

bool StepFaults::Strikes(const std::string& step) {
  // Without scripted failures nothing is counted, so a world that scripts none pays nothing.
  if (failing_.empty()) return false;
  // A new name starts at 0, so its first call counts as 1. With only occurrence 2 scripted, the
  // second call strikes and the third passes again.
  const int occurrence = ++taken_[step];
  return std::any_of(failing_.begin(), failing_.end(),
                     [&](const auto& failing) { return failing.first == step && failing.second == occurrence; });
}

StepFaults& TheStepFaults() {
  static StepFaults faults;
  return faults;
}

std::string InterfaceText(const GUID& iid) {
  static const std::pair<const IID*, const char*> kNamed[] = {
      {&IID_IMediaFilter, "IMediaFilter"},
      {&IID_IMediaControl, "IMediaControl"},
      {&IID_IMediaSeeking, "IMediaSeeking"},
      {&IID_IMediaEvent, "IMediaEvent"},
      {&IID_IBasicAudio, "IBasicAudio"},
      {&IID_IVideoWindow, "IVideoWindow"},
      {&IID_IAMGraphStreams, "IAMGraphStreams"},
      {&IID_IFileSourceFilter, "IFileSourceFilter"},
      {&IID_IAMStreamSelect, "IAMStreamSelect"},
      {&IID_IVMRFilterConfig9, "IVMRFilterConfig9"},
      {&IID_IVMRWindowlessControl9, "IVMRWindowlessControl9"},
      {&IID_IDMOWrapperFilter, "IDMOWrapperFilter"},
      {&IID_IReferenceClock, "IReferenceClock"},
  };
  // A linear search over the table; an interface not listed there falls through to its GUID text.
  for (const auto& [named, name] : kNamed)
    if (IsEqualGUID(*named, iid)) return name;
  return GuidText(iid);
}

bool StepsWatched() { return TheStepFaults().Any() || TheJournal().TracesSteps(); }

}  // namespace platform
