// Small COM helpers of the stand-in filters: a counted reference and media-type copies.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <utility>

namespace standins {

template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p, bool add_ref = true) : p_(p) {
    if (p_ && add_ref) p_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() { Reset(); }
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

 private:
  T* p_ = nullptr;
};

template <class T>
Ref<T> QueryAs(IUnknown* object, REFIID iid) {
  Ref<T> result;
  if (object) object->QueryInterface(iid, result.PutVoid());
  return result;
}

// AM_MEDIA_TYPE with its format block in task memory, as DirectShow hands them around.
HRESULT CopyMediaType(AM_MEDIA_TYPE& to, const AM_MEDIA_TYPE& from);
void ClearMediaType(AM_MEDIA_TYPE& type);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE& from);
void DeleteMediaType(AM_MEDIA_TYPE* type);

bool IsRenderablePicture(const AM_MEDIA_TYPE& type);
bool IsPcm16(const AM_MEDIA_TYPE& type);

}  // namespace standins
