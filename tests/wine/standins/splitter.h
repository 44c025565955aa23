// The splitter stand-ins: the system's GStreamer splitter, aggregated, behind pins of ours that carry
// the catalogue's names. Its outputs carry pictures and sound already decoded. A splitter that loads
// the file itself (the Matroska source) holds a system file source of its own and offers
// IFileSourceFilter; the others take the file on "Input".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forward_pin.h"

namespace standins {

enum class StreamKind { Video, Audio, Other };

// Names an output from its kind, its number among the outputs of that kind (from 1) and its place
// among all the outputs (from 0).
using OutputNaming = std::wstring (*)(StreamKind kind, int number, int place);

class Splitter : public Filter, public IFileSourceFilter {
 public:
  Splitter(const CLSID& clsid, OutputNaming naming, bool loads_file);
  ~Splitter() override;
  HRESULT Init();

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Filter::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Filter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Filter::Release(); }

  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;

  STDMETHODIMP Load(LPCOLESTR file, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* type) override;

 protected:
  std::vector<IPin*> Pins() override;
  HRESULT QueryExtra(REFIID iid, void** out) override;
  HRESULT OnStateChange(FILTER_STATE to, REFERENCE_TIME start) override;
  void OnJoinGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT StateResult(DWORD timeout) override;

 private:
  void RefreshOutputs();
  bool InputConnected();

  OutputNaming naming_;
  bool loads_file_;
  IUnknown* inner_unknown_ = nullptr;
  IBaseFilter* inner_ = nullptr;  // balanced: its references count on this filter
  IPin* inner_sink_ = nullptr;    // balanced likewise
  std::unique_ptr<ForwardPin> input_;
  std::vector<std::unique_ptr<ForwardPin>> outputs_;
  std::vector<std::unique_ptr<ForwardPin>> retired_;  // outputs the inner filter took away
  Ref<IBaseFilter> reader_;
  std::wstring file_;
};

// Creates a splitter stand-in for `clsid` and hands out `iid`.
HRESULT CreateSplitter(const CLSID& clsid, OutputNaming naming, bool loads_file, REFIID iid, void** out);

}  // namespace standins
