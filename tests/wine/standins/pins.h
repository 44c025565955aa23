// Pins of the stand-ins that move samples themselves, and the filter base that owns them: samples
// pushed into an input go on to the outputs (IMemInputPin), together with flushing, new segments and
// the end of the stream; seeking asked of an output goes upstream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filter.h"

namespace standins {

class PushFilter;

class Pin : public IPin {
 public:
  Pin(PushFilter& filter, std::wstring name, PIN_DIRECTION direction);
  virtual ~Pin();

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

  bool Connected() const { return static_cast<bool>(peer_); }
  IPin* Peer() const { return peer_.Get(); }
  const AM_MEDIA_TYPE& Type() const { return type_; }
  const std::wstring& Name() const { return name_; }
  // A pin the filter keeps for itself, connected to an object it holds: its references must not keep
  // the filter alive.
  void Uncounted() { counted_ = false; }

 protected:
  virtual bool Accepts(const AM_MEDIA_TYPE& type) = 0;
  virtual std::vector<const AM_MEDIA_TYPE*> OfferedTypes() { return {}; }
  virtual void OnDisconnect() {}
  void SetConnection(IPin* peer, const AM_MEDIA_TYPE& type);

  PushFilter& filter_;

 private:
  std::wstring name_;
  PIN_DIRECTION direction_;
  bool counted_ = true;
  Ref<IPin> peer_;
  AM_MEDIA_TYPE type_{};
};

class InputPin : public Pin, public IMemInputPin {
 public:
  InputPin(PushFilter& filter, std::wstring name);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return Pin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Pin::Release(); }

  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

  bool Flushing() const { return flushing_ != 0; }
  bool AtEnd() const { return at_end_ != 0; }
  void ClearEnd() { at_end_ = 0; }

 protected:
  bool Accepts(const AM_MEDIA_TYPE& type) override;
  void OnDisconnect() override;

 private:
  Ref<IMemAllocator> allocator_;
  volatile LONG flushing_ = 0;
  volatile LONG at_end_ = 0;
};

class OutputPin : public Pin, public IMediaSeeking {
 public:
  OutputPin(PushFilter& filter, std::wstring name);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return Pin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Pin::Release(); }

  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* wanted) override;
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IMediaSeeking, asked of the pin by the renderer downstream and passed upstream.
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                 const GUID* source_format) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  HRESULT Deliver(IMediaSample* sample);
  void DeliverEndOfStream();
  void DeliverBeginFlush();
  void DeliverEndFlush();
  void DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

 protected:
  bool Accepts(const AM_MEDIA_TYPE& type) override;
  std::vector<const AM_MEDIA_TYPE*> OfferedTypes() override;
  void OnDisconnect() override;

 private:
  Ref<IMediaSeeking> Upstream();

  Ref<IMemInputPin> receiver_;
};

// A filter of ours that moves samples: by default every input's samples, flushes, segments and end
// of stream go to every connected output, outputs offer the first connected input's type, and
// seeking goes to the first connected input's upstream.
class PushFilter : public Filter {
 public:
  explicit PushFilter(const CLSID& clsid);
  ~PushFilter() override;

  virtual bool AcceptsInput(InputPin& pin, const AM_MEDIA_TYPE& type) = 0;
  virtual void InputConnected(InputPin&) {}
  virtual void InputDisconnected(InputPin&) {}
  virtual void OutputConnected(OutputPin&) {}
  virtual HRESULT Receive(InputPin& from, IMediaSample* sample);
  virtual void EndOfStream(InputPin& from);
  virtual void BeginFlush(InputPin& from);
  virtual void EndFlush(InputPin& from);
  virtual void NewSegment(InputPin& from, REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  virtual const AM_MEDIA_TYPE* OutputType(OutputPin& pin);
  virtual InputPin* SeekingInput(OutputPin& pin);

 protected:
  InputPin& AddInput(std::wstring name);
  OutputPin& AddOutput(std::wstring name);
  std::vector<IPin*> Pins() override;
  HRESULT OnStateChange(FILTER_STATE to, REFERENCE_TIME start) override;
  InputPin* FirstConnectedInput();

  // Pins are only added, never removed, while the filter lives; room is kept so that streaming
  // threads walking the lists never see them move.
  static constexpr std::size_t kMaxPins = 32;
  std::vector<std::unique_ptr<InputPin>> inputs_;
  std::vector<std::unique_ptr<OutputPin>> outputs_;
};

}  // namespace standins
