// Filter and pin base classes: the part of IBaseFilter and IPin that every filter of our installations
// shares. A filter owns its pins in a fixed order; a pin counts its references on its filter, so a held
// pin keeps its filter alive. A connected pin holds a counted reference to its peer, and only while
// connected: a graph that disconnects its filters before letting go of them leaves nothing alive.
//
// Connections follow the documented protocol: the output pin's Connect offers its types in order to the
// input pin's ReceiveConnection and the first one accepted wins. Disconnect undoes one side only; the
// graph manager disconnects both.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/interfaces.h"
#include "platform/graph/com_object.h"
#include "platform/graph/media_type.h"

namespace platform {

class BaseFilter;

class BasePin : public LiveObject, public IPin {
 public:
  BasePin(BaseFilter& filter, std::wstring name, PIN_DIRECTION direction, std::vector<MediaType> types,
          bool refuses_connections);
  ~BasePin() override;

  // IUnknown: the pin's own identity, the filter's reference count.
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  // IPin
  STDMETHOD(Connect)(IPin* receive_pin, const AM_MEDIA_TYPE* mt) override;
  STDMETHOD(ReceiveConnection)(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  STDMETHOD(Disconnect)() override;
  STDMETHOD(ConnectedTo)(IPin** pin) override;
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* mt) override;
  STDMETHOD(QueryPinInfo)(PIN_INFO* info) override;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* dir) override;
  STDMETHOD(QueryId)(LPWSTR* id) override;
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* mt) override;
  STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** types) override;
  STDMETHOD(QueryInternalConnections)(IPin** pins, ULONG* count) override;
  STDMETHOD(EndOfStream)() override;
  STDMETHOD(BeginFlush)() override;
  STDMETHOD(EndFlush)() override;
  STDMETHOD(NewSegment)(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  BaseFilter& Filter() const { return filter_; }
  const std::wstring& Name() const { return name_; }
  PIN_DIRECTION Direction() const { return direction_; }
  // Offered (output) or accepted (input) types as configured; the filter may answer otherwise.
  const std::vector<MediaType>& Types() const { return types_; }
  bool IsConnected() const { return static_cast<bool>(peer_); }
  const MediaType& ConnectionType() const { return connection_type_; }

 private:
  HRESULT CheckConnectable() const;
  void Attach(IPin* peer, const MediaType& type);
  void Detach();

  BaseFilter& filter_;
  std::wstring name_;
  PIN_DIRECTION direction_;
  std::vector<MediaType> types_;
  bool refuses_connections_;
  Ref<IPin> peer_;
  MediaType connection_type_{};
};

class BaseFilter : public ComObject<IBaseFilter> {
 public:
  // `clsid` is what GetClassID reports; `class_name` names the filter outside a graph.
  BaseFilter(const CLSID& clsid, std::wstring class_name);
  ~BaseFilter() override;

  // IPersist
  STDMETHOD(GetClassID)(CLSID* clsid) override;
  // IMediaFilter
  STDMETHOD(Stop)() override;
  STDMETHOD(Pause)() override;
  STDMETHOD(Run)(REFERENCE_TIME start) override;
  STDMETHOD(GetState)(DWORD timeout_ms, FILTER_STATE* state) override;
  STDMETHOD(SetSyncSource)(IReferenceClock* clock) override;
  STDMETHOD(GetSyncSource)(IReferenceClock** clock) override;
  // IBaseFilter
  STDMETHOD(EnumPins)(IEnumPins** pins) override;
  STDMETHOD(FindPin)(LPCWSTR id, IPin** pin) override;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) override;
  STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHOD(QueryVendorInfo)(LPWSTR* vendor_info) override;

  const std::wstring& GraphName() const { return graph_name_; }
  IFilterGraph* Graph() const { return graph_; }  // not counted, as the graph holds the filter
  FILTER_STATE State() const { return state_; }
  std::size_t PinCount() const { return pins_.size(); }
  BasePin* PinAt(std::size_t index) const;  // nullptr past the end
  BasePin* PinNamed(std::wstring_view name) const;

  // The graph name, or the class name when the filter is in no graph.
  std::string JournalName() const;
  // Records `"<journal name>".<call>`.
  void Journal(std::string_view call) const;

 protected:
  // Pins keep the order in which they were added; they live as long as the filter.
  BasePin& AddPin(std::wstring name, PIN_DIRECTION direction, std::vector<MediaType> types,
                  bool refuses_connections = false);

  // Interfaces beyond IPersist, IMediaFilter and IBaseFilter (not yet counted), or nullptr.
  virtual void* ExtraInterface(REFIID riid);
  // What an output pin offers now, in order of preference.
  virtual std::vector<MediaType> OfferedTypes(const BasePin& output) const;
  // Whether an input pin takes `type`.
  virtual bool Accepts(const BasePin& input, const MediaType& type) const;
  // Whether an input pin takes a connection of `type` from `connector`: a filter that must know more of
  // the stream than its type can ask the pin it is offered by. Accepts by default.
  virtual bool AcceptsConnection(const BasePin& input, IPin* connector, const MediaType& type) const;
  // Called once a pin of this filter is connected, on either side of the connection.
  virtual void PinConnected(BasePin& pin);
  virtual void PinDisconnected(BasePin& pin);

 private:
  friend class BasePin;
  void* Interface(REFIID riid) final;

  CLSID clsid_;
  std::wstring class_name_;
  std::wstring graph_name_;
  IFilterGraph* graph_ = nullptr;
  FILTER_STATE state_ = State_Stopped;
  Ref<IReferenceClock> clock_;
  std::vector<std::unique_ptr<BasePin>> pins_;
};

}  // namespace platform
