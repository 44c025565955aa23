// Reference counting shared by the platform's COM objects, and facets: extra interfaces of an object
// implemented by a member that hands IUnknown back to its owner, so one object keeps one identity.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "platform/com/interfaces.h"
#include "platform/com/live_objects.h"

namespace platform {

// An object implementing `Primary` and `Others`. It is born with one reference, owned by whoever
// called new; CreateComObject below turns that into the caller's interface. Subclasses answer
// QueryInterface through Interface(); IUnknown is the primary interface.
template <class Primary, class... Others>
class ComObject : public LiveObject, public Primary, public Others... {
 public:
  explicit ComObject(std::string kind) : LiveObject(std::move(kind)) {}

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = IsEqualGUID(riid, IID_IUnknown) ? static_cast<IUnknown*>(static_cast<Primary*>(this)) : Interface(riid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++references_; }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // The interface pointer for `riid` (not yet counted), or nullptr when the object lacks it.
  virtual void* Interface(REFIID riid) = 0;

 private:
  std::atomic<ULONG> references_{1};
};

// Creates a T and hands out its `riid`; the object dies at once when it lacks that interface.
template <class T, class... Args>
HRESULT CreateComObject(REFIID riid, void** object, Args&&... args) {
  if (!object) return E_POINTER;
  *object = nullptr;
  auto* created = new T(std::forward<Args>(args)...);
  const HRESULT hr = created->QueryInterface(riid, object);
  created->Release();
  return hr;
}

// A counted reference held by platform code: assigning or clearing releases what it held.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref& operator=(const Ref& other) {
    Ref(other).Swap(*this);
    return *this;
  }
  ~Ref() { Reset(); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  void Swap(Ref& other) noexcept { std::swap(p_, other.p_); }
  // Takes over a reference that the caller already owns.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  T** Put() {
    Reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// One more interface of `owner`, living inside it: counting and queries go to the owner.
template <class I>
class Facet : public I {
 public:
  explicit Facet(IUnknown& owner) : owner_(owner) {}
  Facet(const Facet&) = delete;
  Facet& operator=(const Facet&) = delete;

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override { return owner_.QueryInterface(riid, object); }
  STDMETHOD_(ULONG, AddRef)() override { return owner_.AddRef(); }
  STDMETHOD_(ULONG, Release)() override { return owner_.Release(); }

 protected:
  IUnknown& Owner() const { return owner_; }

 private:
  IUnknown& owner_;
};

// IDispatch for interfaces that derive from it: nobody here drives them by automation.
template <class I>
class DispatchFacet : public Facet<I> {
 public:
  using Facet<I>::Facet;
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

}  // namespace platform
