#include <algorithm>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/com/step_faults.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/filter_graph_inspect.h"
#include "platform/graph/filter_graph_manager.h"

namespace platform {

std::string FilterGraphManager::PinLabel(IPin* pin) const {
  if (!pin) return "null";
  const PinFacts facts = FactsOf(pin);
  std::string filter_name;
  if (const GraphMember* member = MemberOf(facts.filter.Get())) {
    filter_name = Narrow(member->name);
  } else if (facts.filter) {
    filter_name = ClassTextOf(facts.filter.Get());
  }
  return "\"" + filter_name + "\".\"" + Narrow(facts.name) + "\"";
}

HRESULT FilterGraphManager::CheckPins(IPin* out, IPin* in) const {
  if (!out || !in) return E_POINTER;
  const PinFacts from = FactsOf(out);
  const PinFacts to = FactsOf(in);
  if (!MemberOf(from.filter.Get()) || !MemberOf(to.filter.Get())) return VFW_E_NOT_IN_GRAPH;
  if (PeerOf(out) || PeerOf(in)) return VFW_E_ALREADY_CONNECTED;
  if (from.direction != PINDIR_OUTPUT || to.direction != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  // Only a stopped graph connects: a running one keeps its filters, so what intelligent Connect tried
  // could not be taken out again.
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  return S_OK;
}

// The pins negotiate the media type themselves: the output pin proposes, the input pin accepts.
HRESULT FilterGraphManager::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) {
  const std::string step = "ConnectDirect " + PinLabel(out) + " -> " + PinLabel(in);
  HRESULT hr = CheckPins(out, in);
  if (hr == S_OK && TheStepFaults().Strikes(step)) hr = VFW_E_CANNOT_CONNECT;
  if (hr == S_OK) hr = out->Connect(in, mt);
  TheJournal().Record(step + " = " + HresultText(hr));
  return hr;
}

// Only what intelligent Connect keeps reaches the journal, ahead of the Connect entry itself: the
// filters it inserted and the connections it made through them. Filters it tried and took out again
// leave no trace.
HRESULT FilterGraphManager::Connect(IPin* out, IPin* in) {
  const std::string step = "Connect " + PinLabel(out) + " -> " + PinLabel(in);
  HRESULT hr = CheckPins(out, in);
  if (hr == S_OK && TheStepFaults().Strikes(step)) hr = VFW_E_CANNOT_CONNECT;
  std::vector<std::string> kept;
  if (hr == S_OK && out->Connect(in, nullptr) != S_OK) {
    std::vector<CLSID> chain;
    const int depth = TheGraphManagerOptions().intelligent_connect_depth;
    hr = ConnectThroughIntermediates(out, in, depth, chain, kept) ? S_OK : VFW_E_CANNOT_CONNECT;
  }
  const std::string indent = TheJournal().TracesSteps() ? "  " : "";
  for (std::string& entry : kept) TheJournal().Record(indent + entry);
  TheJournal().Record(step + " = " + HresultText(hr));
  return hr;
}

bool FilterGraphManager::ConnectThroughIntermediates(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain,
                                                     std::vector<std::string>& entries) {
  if (depth <= 0) return false;
  for (const CLSID& clsid : com::Classes().IntermediatesByMerit()) {
    // A class twice in one chain only converts back and forth.
    if (std::find(chain.begin(), chain.end(), clsid) != chain.end()) continue;
    const com::ClassInfo* info = com::Classes().Find(clsid);
    if (!info || !info->create) continue;
    IBaseFilter* created = nullptr;
    const HRESULT hr = info->create(IID_IBaseFilter, reinterpret_cast<void**>(&created));
    const Ref<IBaseFilter> candidate = Ref<IBaseFilter>::Adopt(created);
    if (hr != S_OK || !candidate) continue;
    std::wstring name;
    if (FAILED(Insert(candidate.Get(), nullptr, name))) continue;

    const std::size_t mark = entries.size();
    entries.push_back("AddFilter \"" + Narrow(name) + "\" " + ClassText(clsid));
    chain.push_back(clsid);
    const bool joined = ConnectThrough(candidate.Get(), out, in, depth, chain, entries);
    chain.pop_back();
    if (joined) return true;
    entries.resize(mark);
    Extract(candidate.Get());
  }
  return false;
}

bool FilterGraphManager::ConnectThrough(IBaseFilter* intermediate, IPin* out, IPin* in, int depth,
                                        std::vector<CLSID>& chain, std::vector<std::string>& entries) {
  for (const Ref<IPin>& input : PinsOf(intermediate)) {
    if (FactsOf(input.Get()).direction != PINDIR_INPUT || PeerOf(input.Get())) continue;
    if (out->Connect(input.Get(), nullptr) != S_OK) continue;
    const std::size_t mark = entries.size();
    entries.push_back("ConnectDirect " + PinLabel(out) + " -> " + PinLabel(input.Get()) + " = S_OK");
    // Listed only now: a filter may show its outputs once its input is joined.
    for (const Ref<IPin>& output : PinsOf(intermediate)) {
      if (FactsOf(output.Get()).direction != PINDIR_OUTPUT || PeerOf(output.Get())) continue;
      if (output->Connect(in, nullptr) == S_OK) {
        entries.push_back("ConnectDirect " + PinLabel(output.Get()) + " -> " + PinLabel(in) + " = S_OK");
        return true;
      }
      if (ConnectThroughIntermediates(output.Get(), in, depth - 1, chain, entries)) return true;
    }
    entries.resize(mark);
    DisconnectBothSides(out);
  }
  return false;
}

// One pin only, as the caller disconnects both ends.
HRESULT FilterGraphManager::Disconnect(IPin* pin) {
  if (!pin) return E_POINTER;
  TheJournal().Record("Disconnect " + PinLabel(pin));
  return pin->Disconnect();
}

}  // namespace platform
