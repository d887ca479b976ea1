/*
 * Answers WM_GETOBJECT for the client area with an accessible object that wraps the system's
 * standard one. LabelAccessibility::Answer loads oleacc, builds the wrapper once and hands it out
 * through LresultFromObject. Questions about the client area itself mostly go on to the standard
 * object, while those about a numbered child are answered from the window's labels. Clients may
 * keep references after the window is gone, so the owner detaches the wrapper before giving up its
 * own reference.
 */
#include "ui/win32/accessible_labels.h"

#include <ole2.h>
#include <oleacc.h>

namespace ui::win32 {
namespace {

// oleacc and the COM libraries it stands on, loaded when a client first
// asks: most players never run one, and the window starts without them.
struct Oleacc {
  LRESULT(WINAPI* lresult_from_object)(REFIID, WPARAM, LPUNKNOWN) = nullptr;
  HRESULT(WINAPI* create_std_accessible_object)(HWND, LONG, REFIID, void**) = nullptr;
  BSTR(WINAPI* sys_alloc_string)(const OLECHAR*) = nullptr;

  // An early return leaves the three pointers null, which loaded() reports as failure. The modules
  // are not freed, since the pointers lead into them.
  Oleacc() {
    // The object is marshalled to the client through COM, in this thread's
    // apartment, whose calls come in through the message loop.
    HMODULE ole32 = LoadLibraryW(L"ole32.dll");
    const auto co_initialize_ex = reinterpret_cast<HRESULT(WINAPI*)(void*, DWORD)>(
        reinterpret_cast<void*>(ole32 ? GetProcAddress(ole32, "CoInitializeEx") : nullptr));
    HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
    // FAILED lets S_FALSE through, so a thread already in a single-threaded apartment is accepted;
    // one in a multithreaded apartment is not.
    if (!co_initialize_ex || !oleacc || !oleaut32 ||
        FAILED(co_initialize_ex(nullptr, COINIT_APARTMENTTHREADED))) {
      return;
    }
    lresult_from_object = reinterpret_cast<decltype(lresult_from_object)>(
        reinterpret_cast<void*>(GetProcAddress(oleacc, "LresultFromObject")));
    create_std_accessible_object = reinterpret_cast<decltype(create_std_accessible_object)>(
        reinterpret_cast<void*>(GetProcAddress(oleacc, "CreateStdAccessibleObject")));
    sys_alloc_string = reinterpret_cast<decltype(sys_alloc_string)>(
        reinterpret_cast<void*>(GetProcAddress(oleaut32, "SysAllocString")));
  }
  // Any of the lookups can come back null by itself, so all three are tested. get_accName calls
  // sys_alloc_string unchecked because no wrapper is made until this holds.
  bool loaded() const {
    return lresult_from_object && create_std_accessible_object && sys_alloc_string;
  }
};

// Built on the first call and kept, so a failed load is not tried again. That first call also
// picks the thread whose apartment is initialised, which must be the window's.
const Oleacc& LoadOleacc() {
  static const Oleacc oleacc;
  return oleacc;
}

// Overwrites without VariantClear: the callers pass out parameters, whose old contents may be
// uninitialised.
void SetI4(VARIANT* variant, LONG value) {
  variant->vt = VT_I4;
  variant->lVal = value;
}

}  // namespace

// The client area as the system's own object has it (name, role, state,
// place, parent, focus), with the labels as its children: simple elements
// numbered from 1 in layout order.
class AccessibleLabels final : public IAccessible {
 public:
  // Takes over the caller's reference to standard, without an AddRef; Detach releases it.
  AccessibleLabels(HWND window, std::span<const PaintedLabel> labels, IAccessible* standard)
      : window_(window), labels_(labels), standard_(standard) {}

  // Afterwards the child count is 0, every child number is invalid, and questions passed to the
  // standard object give E_FAIL. A second call does nothing more, which the destructor relies on.
  void Detach() {
    window_ = nullptr;
    labels_ = {};
    if (standard_) standard_->Release();
    standard_ = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all three.
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // A plain count, not an interlocked one: calls must stay on the apartment's thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // Copied first, because the member is gone once the object deletes itself.
    const LONG left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: clients of this object call it through IAccessible.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_ ? standard_->get_accParent(parent) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(labels_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // S_FALSE with a null object marks a label as a simple element, to be asked about through this
    // object by its number. CHILDID_SELF is no label and gets E_INVALIDARG.
    return Label(child) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (IsSelf(child)) return standard_ ? standard_->get_accName(child, name) : E_FAIL;
    if (!name) return E_POINTER;
    *name = nullptr;
    const PaintedLabel* label = Label(child);
    if (!label) return E_INVALIDARG;
    *name = LoadOleacc().sys_alloc_string(label->text.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return StandardOrNone(child, value, &IAccessible::get_accValue);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return StandardOrNone(child, description, &IAccessible::get_accDescription);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (IsSelf(child)) return standard_ ? standard_->get_accRole(child, role) : E_FAIL;
    if (!role) return E_POINTER;
    // Emptied before the child is checked, so that a refused number still leaves a defined
    // VARIANT.
    role->vt = VT_EMPTY;
    if (!Label(child)) return E_INVALIDARG;
    SetI4(role, ROLE_SYSTEM_STATICTEXT);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (IsSelf(child)) return standard_ ? standard_->get_accState(child, state) : E_FAIL;
    if (!state) return E_POINTER;
    state->vt = VT_EMPTY;
    if (!Label(child)) return E_INVALIDARG;
    SetI4(state, STATE_SYSTEM_READONLY);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return StandardOrNone(child, help, &IAccessible::get_accHelp);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    if (IsSelf(child)) return standard_ ? standard_->get_accHelpTopic(file, child, topic) : E_FAIL;
    // Unlike the other getters, this one accepts null for either result.
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return Label(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return StandardOrNone(child, shortcut, &IAccessible::get_accKeyboardShortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return standard_ ? standard_->get_accFocus(focus) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_ ? standard_->get_accSelection(selection) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return StandardOrNone(child, action, &IAccessible::get_accDefaultAction);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    if (IsSelf(child)) return standard_ ? standard_->accSelect(flags, child) : E_FAIL;
    return Label(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    if (IsSelf(child)) {
      return standard_ ? standard_->accLocation(left, top, width, height, child) : E_FAIL;
    }
    if (!left || !top || !width || !height) return E_POINTER;
    const PaintedLabel* label = Label(child);
    if (!label) return E_INVALIDARG;
    // Labels are kept in client coordinates and clients expect the screen's. With the client
    // area's corner at (300, 200), a label at {10, 20, 110, 36} gives left 310, top 220, width 100
    // and height 16.
    POINT corner = {label->place.left, label->place.top};
    ClientToScreen(window_, &corner);
    *left = corner.x;
    *top = corner.y;
    *width = label->place.right - label->place.left;
    *height = label->place.bottom - label->place.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    const LONG count = static_cast<LONG>(labels_.size());
    // 0 means no target. With two labels, next from 1 gives 2, while next from 2 gives 3, past the
    // count, and so S_FALSE. Left and right from a label keep the 0 and end the same way, as do
    // first and last child when there are no labels.
    LONG to = 0;
    if (IsSelf(start)) {
      if (direction == NAVDIR_FIRSTCHILD) to = 1;
      else if (direction == NAVDIR_LASTCHILD) to = count;
      else return standard_ ? standard_->accNavigate(direction, start, end) : E_FAIL;
    } else {
      if (!Label(start)) return E_INVALIDARG;
      if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) to = start.lVal + 1;
      else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) to = start.lVal - 1;
    }
    end->vt = VT_EMPTY;
    if (to < 1 || to > count) return S_FALSE;
    SetI4(end, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    if (!child) return E_POINTER;
    // Tested before the conversion, since a detached object has no window to convert for.
    if (!standard_) return E_FAIL;
    POINT point = {x, y};
    ScreenToClient(window_, &point);
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      // The first label containing the point wins; its right and bottom edges lie outside. Points
      // on no label go to the standard object.
      if (PtInRect(&labels_[i].place, point)) {
        SetI4(child, static_cast<LONG>(i + 1));
        return S_OK;
      }
    }
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (IsSelf(child)) return standard_ ? standard_->accDoDefaultAction(child) : E_FAIL;
    return Label(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // Private, so the object must live on the heap and end through Release.
  ~AccessibleLabels() { Detach(); }

  static bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
  }
  // Numbers start at 1 and the span at 0: with two labels, 1 and 2 give indexes 0 and 1, while 0
  // and 3 give null. The lower bound matters because 0 less one would wrap to a huge index.
  const PaintedLabel* Label(const VARIANT& child) const {
    if (child.vt != VT_I4 || child.lVal < 1 ||
        static_cast<std::size_t>(child.lVal) > labels_.size()) {
      return nullptr;
    }
    return &labels_[static_cast<std::size_t>(child.lVal) - 1];
  }
  // A text the client area has from the system and a label has not.
  HRESULT StandardOrNone(const VARIANT& child, BSTR* text,
                         HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
    // The getter is virtual, so calling it through the member pointer reaches the standard
    // object's own version.
    if (IsSelf(child)) return standard_ ? (standard_->*get)(child, text) : E_FAIL;
    if (!text) return E_POINTER;
    *text = nullptr;
    return Label(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
  }

  // The first reference belongs to LabelAccessibility, which gives it up in its destructor.
  LONG references_ = 1;
  HWND window_;
  // A view of the window's labels, so a new place after a DPI change is seen at once. The array
  // must outlive the object or its Detach.
  std::span<const PaintedLabel> labels_;
  IAccessible* standard_;
};

LabelAccessibility::~LabelAccessibility() {
  if (object_) {
    // Detach comes first: Release may delete the object, and if a client still holds it, it must
    // no longer reach the window or its labels.
    object_->Detach();
    object_->Release();
  }
}

LRESULT LabelAccessibility::Answer(WPARAM wparam, LPARAM lparam) {
  // The object id is the low 32 bits. OBJID_CLIENT is -4, which may arrive in a 64-bit lparam as
  // 0xFFFFFFFC or sign-extended; cutting it to 32 bits makes both match.
  if (static_cast<LONG>(static_cast<DWORD>(lparam)) != OBJID_CLIENT) return 0;
  const Oleacc& oleacc = LoadOleacc();
  if (!oleacc.loaded()) return 0;
  // Later asks share this object. If the standard one cannot be made, object_ stays null and the
  // next ask tries again.
  if (!object_) {
    IAccessible* standard = nullptr;
    if (FAILED(oleacc.create_std_accessible_object(window_, OBJID_CLIENT, __uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&standard)))) {
      return 0;
    }
    object_ = new AccessibleLabels(window_, labels_, standard);
  }
  // The wparam goes through as WM_GETOBJECT brought it, and the owner's own reference stays with
  // object_.
  return oleacc.lresult_from_object(__uuidof(IAccessible), wparam, object_);
}

}  // namespace ui::win32
