/*
 * Builds the COM enumerators for pins and media types from one template that keeps a list and a
 * position. The traits decide what holding an item means: a pin is counted, a media type is
 * copied. The two factory functions and Clone all go through the same constructor, so each
 * enumerator owns its items and later changes to the source list don't reach it.
 */
#include "enumerators.h"

#include <new>

namespace standins {

namespace {

// One enumerator over a list of held items; Item says how an item is held, copied out and let go.
template <class Derived, class Interface, class Item, class Traits>
class Enumerator : public Interface {
 public:
  Enumerator(const std::vector<Item>& items, ULONG position) : items_(items), position_(position) {
    // Hold takes the element by reference because it may replace it: TypeTraits puts its own copy
    // in place of the borrowed pointer. Only the vector copied into items_ changes, not the
    // caller's.
    for (Item& item : items_) Traits::Hold(item);
  }
  virtual ~Enumerator() {
    for (Item& item : items_) Traits::Drop(item);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, Traits::Iid())) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }

  template <class Out>
  HRESULT NextItems(ULONG count, Out* out, ULONG* fetched) {
    if (!out) return E_POINTER;
    // Without `fetched` the caller could not tell how many of several items it got, so it may be
    // left out only for a single one.
    if (!fetched && count > 1) return E_INVALIDARG;
    ULONG done = 0;
    for (; done < count && position_ < items_.size(); ++done, ++position_) {
      out[done] = Traits::Give(items_[position_]);
    }
    if (fetched) *fetched = done;
    // With three items and the position at 2, asking for two gives one item, sets `fetched` to 1
    // and returns S_FALSE.
    return done == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Comparing with what is left, instead of adding first, can't overflow, since position_ never
    // passes the end. With three items at position 2, Skip(1) returns S_OK and Skip(2) returns
    // S_FALSE; both end at 3.
    if (count > items_.size() - position_) {
      position_ = static_cast<ULONG>(items_.size());
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Interface** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) Derived(items_, position_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::vector<Item> items_;
  ULONG position_;
  // The first reference belongs to whoever asked for the enumerator, so the factories and Clone
  // don't call AddRef.
  LONG refs_ = 1;
};

struct PinTraits {
  static REFIID Iid() { return IID_IEnumPins; }
  static void Hold(IPin*& pin) { pin->AddRef(); }
  static void Drop(IPin*& pin) { pin->Release(); }
  // The caller gets a reference of its own and must release it.
  static IPin* Give(IPin* pin) {
    pin->AddRef();
    return pin;
  }
};

struct TypeTraits {
  static REFIID Iid() { return IID_IEnumMediaTypes; }
  static void Hold(AM_MEDIA_TYPE*& type) { type = CreateMediaType(*type); }
  static void Drop(AM_MEDIA_TYPE*& type) { DeleteMediaType(type); }
  static AM_MEDIA_TYPE* Give(AM_MEDIA_TYPE* type) { return CreateMediaType(*type); }
};

class PinEnumerator : public Enumerator<PinEnumerator, IEnumPins, IPin*, PinTraits> {
 public:
  using Enumerator::Enumerator;
  STDMETHODIMP Next(ULONG count, IPin** out, ULONG* fetched) override { return NextItems(count, out, fetched); }
};

class TypeEnumerator : public Enumerator<TypeEnumerator, IEnumMediaTypes, AM_MEDIA_TYPE*, TypeTraits> {
 public:
  using Enumerator::Enumerator;
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    return NextItems(count, out, fetched);
  }
};

}  // namespace

HRESULT MakePinEnumerator(const std::vector<IPin*>& pins, IEnumPins** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) PinEnumerator(pins, 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT MakeTypeEnumerator(const std::vector<const AM_MEDIA_TYPE*>& types, IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  std::vector<AM_MEDIA_TYPE*> items;
  // The const is cast away only to fit the item type; Hold reads through the pointer to make its
  // copy and never writes to the original.
  for (const AM_MEDIA_TYPE* type : types) items.push_back(const_cast<AM_MEDIA_TYPE*>(type));
  *out = new (std::nothrow) TypeEnumerator(items, 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace standins
