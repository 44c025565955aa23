// Scripted failures of single steps: a test names a step as the journal names it, without its result
// (`CoCreateInstance Video Mixing Renderer 9 ctx=1`, `"MPG_Source_0".FindPin("Output")`), and which
// time the step is taken (counting from 1); that one call then fails as the platform's own failure of
// that call would (the class cannot be created, the pin is not found, the file does not load, the
// interface is missing, the pins do not connect). Every other call behaves as before.
//
// The steps that can be made to fail:
//   CoCreateInstance <class> ctx=<n>                 answers E_FAIL and no object
//   "<filter>".Load("<path>")                        answers E_FAIL (sources with IFileSourceFilter)
//   "<filter>".FindPin("<id>")                       answers VFW_E_NOT_FOUND
//   "<filter>".QueryInterface(<interface>)           answers E_NOINTERFACE (a filter's or the graph
//   "Filter Graph Manager".QueryInterface(<interface>)   manager's optional interfaces only)
//   ConnectDirect "<f>"."<pin>" -> "<f>"."<pin>"     answers VFW_E_CANNOT_CONNECT, nothing connected
//   Connect "<f>"."<pin>" -> "<f>"."<pin>"           the same, intermediates are not tried
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/types.h"

namespace platform {

class StepFaults {
 public:
  // The `occurrence`-th call of `step` from now fails.
  void Fail(std::string step, int occurrence = 1);
  // Forgets every scripted failure and every count.
  void Clear();
  // Counts one call of `step`; true when that call is one to fail.
  bool Strikes(const std::string& step);
  bool Any() const { return !failing_.empty(); }

 private:
  std::vector<std::pair<std::string, int>> failing_;
  std::map<std::string, int> taken_;
};

StepFaults& TheStepFaults();

// The documented name of an interface the step names use (IFileSourceFilter, ...), else its GUID.
std::string InterfaceText(const GUID& iid);

// Whether a call of an optional interface is worth naming: a failure is scripted or the journal traces
// steps. Spares building the name of every query otherwise.
bool StepsWatched();

}  // namespace platform
