// The graph's IBasicAudio and IVideoWindow: calls pass to the filters in the graph that offer the
// interface. Audio settings reach every audio renderer; window settings reach the first video window.
// The filters journal their own calls.
#pragma once

#include "platform/graph/filter_graph_members.h"

namespace platform {

// Turns one interface call on the graph into calls on the filters currently in it. Each forwarding
// method hands a member pointer and its arguments to ToEach or ToFirst, which walk the graph's
// member list in order and ask Offered whether a filter supports the interface. The call then runs
// on the filter's own implementation, whose HRESULT goes back to the caller. Nothing found is kept
// between calls, so filters added or removed later are taken into account by the next call.
template <class I>
class ForwardingFacet : public DispatchFacet<I> {
 public:
  // Both members and iid are kept as references, so what they name must outlive the facet; a
  // temporary IID would leave iid_ dangling.
  ForwardingFacet(IUnknown& owner, const GraphMembers& members, REFIID iid)
      : DispatchFacet<I>(owner), members_(members), iid_(iid) {}

 protected:
  // Calls every filter that offers I, in graph order; the last answer counts, E_NOTIMPL when none.
  template <class... Params, class... Args>
  HRESULT ToEach(HRESULT (I::*method)(Params...), Args... args) const {
    // Survives only when no filter offers the interface. With answers E_FAIL, not offered and
    // S_OK, hr goes from E_NOTIMPL to E_FAIL, stays there, and ends as S_OK.
    HRESULT hr = E_NOTIMPL;
    for (const GraphMember& member : members_) {
      Ref<I> target = Offered(member);
      // A failure does not end the loop, so one renderer that refuses a setting does not keep it
      // from the next. The list must not change during the call, because that would invalidate the
      // loop's iterators.
      if (target) hr = (target.Get()->*method)(args...);
    }
    return hr;
  }

  // Calls the first filter, in graph order, that offers I; E_NOINTERFACE when none.
  template <class... Params, class... Args>
  HRESULT ToFirst(HRESULT (I::*method)(Params...), Args... args) const {
    for (const GraphMember& member : members_) {
      Ref<I> target = Offered(member);
      if (target) return (target.Get()->*method)(args...);
    }
    // Differs from ToEach's E_NOTIMPL, so callers testing for a missing target need the code that
    // belongs to the interface.
    return E_NOINTERFACE;
  }

 private:
  Ref<I> Offered(const GraphMember& member) const {
    I* target = nullptr;
    // Any answer other than S_OK counts as not offering the interface, and the empty Ref makes
    // both loops skip the filter.
    if (member.filter->QueryInterface(iid_, reinterpret_cast<void**>(&target)) != S_OK) return {};
    // QueryInterface has already counted this reference, so it is adopted; the Ref releases it
    // once the caller's loop step is over.
    return Ref<I>::Adopt(target);
  }

  // The graph's live list, not a copy. FilterGraphManager declares its list ahead of its facets,
  // so the list is destroyed after them.
  const GraphMembers& members_;
  const IID& iid_;
};

class GraphBasicAudio final : public ForwardingFacet<IBasicAudio> {
 public:
  GraphBasicAudio(IUnknown& owner, const GraphMembers& members) : ForwardingFacet(owner, members, IID_IBasicAudio) {}

  STDMETHOD(put_Volume)(LONG volume) override { return ToEach(&IBasicAudio::put_Volume, volume); }
  // Every renderer gets the same pointer, so later ones overwrite earlier ones: if two succeed
  // with -600 and then 0, the caller reads 0.
  STDMETHOD(get_Volume)(LONG* volume) override { return ToEach(&IBasicAudio::get_Volume, volume); }
  STDMETHOD(put_Balance)(LONG balance) override { return ToEach(&IBasicAudio::put_Balance, balance); }
  STDMETHOD(get_Balance)(LONG* balance) override { return ToEach(&IBasicAudio::get_Balance, balance); }
};

// A setter and its getter reach the same filter as long as the first member offering IVideoWindow
// stays the same. A second video window in the graph gets none of these calls.
class GraphVideoWindow final : public ForwardingFacet<IVideoWindow> {
 public:
  GraphVideoWindow(IUnknown& owner, const GraphMembers& members) : ForwardingFacet(owner, members, IID_IVideoWindow) {}

  STDMETHOD(put_Caption)(BSTR v) override { return ToFirst(&IVideoWindow::put_Caption, v); }
  // The string comes straight from the filter, and by COM convention the caller frees it with
  // SysFreeString.
  STDMETHOD(get_Caption)(BSTR* v) override { return ToFirst(&IVideoWindow::get_Caption, v); }
  STDMETHOD(put_WindowStyle)(LONG v) override { return ToFirst(&IVideoWindow::put_WindowStyle, v); }
  STDMETHOD(get_WindowStyle)(LONG* v) override { return ToFirst(&IVideoWindow::get_WindowStyle, v); }
  STDMETHOD(put_WindowStyleEx)(LONG v) override { return ToFirst(&IVideoWindow::put_WindowStyleEx, v); }
  STDMETHOD(get_WindowStyleEx)(LONG* v) override { return ToFirst(&IVideoWindow::get_WindowStyleEx, v); }
  STDMETHOD(put_AutoShow)(LONG v) override { return ToFirst(&IVideoWindow::put_AutoShow, v); }
  STDMETHOD(get_AutoShow)(LONG* v) override { return ToFirst(&IVideoWindow::get_AutoShow, v); }
  STDMETHOD(put_WindowState)(LONG v) override { return ToFirst(&IVideoWindow::put_WindowState, v); }
  STDMETHOD(get_WindowState)(LONG* v) override { return ToFirst(&IVideoWindow::get_WindowState, v); }
  STDMETHOD(put_BackgroundPalette)(LONG v) override { return ToFirst(&IVideoWindow::put_BackgroundPalette, v); }
  STDMETHOD(get_BackgroundPalette)(LONG* v) override { return ToFirst(&IVideoWindow::get_BackgroundPalette, v); }
  STDMETHOD(put_Visible)(LONG v) override { return ToFirst(&IVideoWindow::put_Visible, v); }
  STDMETHOD(get_Visible)(LONG* v) override { return ToFirst(&IVideoWindow::get_Visible, v); }
  STDMETHOD(put_Left)(LONG v) override { return ToFirst(&IVideoWindow::put_Left, v); }
  STDMETHOD(get_Left)(LONG* v) override { return ToFirst(&IVideoWindow::get_Left, v); }
  STDMETHOD(put_Width)(LONG v) override { return ToFirst(&IVideoWindow::put_Width, v); }
  STDMETHOD(get_Width)(LONG* v) override { return ToFirst(&IVideoWindow::get_Width, v); }
  STDMETHOD(put_Top)(LONG v) override { return ToFirst(&IVideoWindow::put_Top, v); }
  STDMETHOD(get_Top)(LONG* v) override { return ToFirst(&IVideoWindow::get_Top, v); }
  STDMETHOD(put_Height)(LONG v) override { return ToFirst(&IVideoWindow::put_Height, v); }
  STDMETHOD(get_Height)(LONG* v) override { return ToFirst(&IVideoWindow::get_Height, v); }
  // OAHWND is as wide as a pointer, so the window handle passes through without being cut to a
  // LONG.
  STDMETHOD(put_Owner)(OAHWND v) override { return ToFirst(&IVideoWindow::put_Owner, v); }
  STDMETHOD(get_Owner)(OAHWND* v) override { return ToFirst(&IVideoWindow::get_Owner, v); }
  STDMETHOD(put_MessageDrain)(OAHWND v) override { return ToFirst(&IVideoWindow::put_MessageDrain, v); }
  STDMETHOD(get_MessageDrain)(OAHWND* v) override { return ToFirst(&IVideoWindow::get_MessageDrain, v); }
  STDMETHOD(get_BorderColor)(LONG* v) override { return ToFirst(&IVideoWindow::get_BorderColor, v); }
  STDMETHOD(put_BorderColor)(LONG v) override { return ToFirst(&IVideoWindow::put_BorderColor, v); }
  STDMETHOD(get_FullScreenMode)(LONG* v) override { return ToFirst(&IVideoWindow::get_FullScreenMode, v); }
  STDMETHOD(put_FullScreenMode)(LONG v) override { return ToFirst(&IVideoWindow::put_FullScreenMode, v); }
  STDMETHOD(SetWindowForeground)(LONG v) override { return ToFirst(&IVideoWindow::SetWindowForeground, v); }
  STDMETHOD(NotifyOwnerMessage)(OAHWND hwnd, LONG msg, LONG_PTR wparam, LONG_PTR lparam) override {
    return ToFirst(&IVideoWindow::NotifyOwnerMessage, hwnd, msg, wparam, lparam);
  }
  STDMETHOD(SetWindowPosition)(LONG left, LONG top, LONG width, LONG height) override {
    return ToFirst(&IVideoWindow::SetWindowPosition, left, top, width, height);
  }
  // The pointers go to the filter unchecked. Without a video window nothing is written through
  // them, so the HRESULT has to be tested before the values are read.
  STDMETHOD(GetWindowPosition)(LONG* left, LONG* top, LONG* width, LONG* height) override {
    return ToFirst(&IVideoWindow::GetWindowPosition, left, top, width, height);
  }
  STDMETHOD(GetMinIdealImageSize)(LONG* width, LONG* height) override {
    return ToFirst(&IVideoWindow::GetMinIdealImageSize, width, height);
  }
  STDMETHOD(GetMaxIdealImageSize)(LONG* width, LONG* height) override {
    return ToFirst(&IVideoWindow::GetMaxIdealImageSize, width, height);
  }
  STDMETHOD(GetRestorePosition)(LONG* left, LONG* top, LONG* width, LONG* height) override {
    return ToFirst(&IVideoWindow::GetRestorePosition, left, top, width, height);
  }
  STDMETHOD(HideCursor)(LONG v) override { return ToFirst(&IVideoWindow::HideCursor, v); }
  STDMETHOD(IsCursorHidden)(LONG* v) override { return ToFirst(&IVideoWindow::IsCursorHidden, v); }
};

}  // namespace platform
