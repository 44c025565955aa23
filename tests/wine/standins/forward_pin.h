// A pin of ours in front of a pin of an aggregated system filter: it carries the catalogue's name and
// belongs to our filter, and everything else is the inner pin's.
#pragma once

#include <functional>
#include <string>

#include "filter.h"

namespace standins {

class ForwardPin : public IPin {
 public:
  // `inner` is not counted: it lives as long as the inner filter, which lives as long as `owner`.
  ForwardPin(Filter& owner, std::wstring name, IPin* inner, std::function<void()> disconnected = {})
      : owner_(owner), name_(std::move(name)), inner_(inner), disconnected_(std::move(disconnected)) {}

  IPin* Inner() const { return inner_; }
  // The pin of ours whose connection is being made on this thread, if any. A receiving pin of ours
  // takes it as its peer instead of the inner pin that calls it, so that whoever walks the graph
  // upstream from there finds our filter, which is in the graph, and not the inner one, which is not.
  static ForwardPin* Connecting();
  // The inner filter took its pin away (a splitter does when its input is disconnected).
  void Forget() { inner_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }

  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  Filter& owner_;
  std::wstring name_;
  IPin* inner_;
  std::function<void()> disconnected_;  // told after the inner pin disconnected
};

}  // namespace standins
