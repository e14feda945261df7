// A counted reference to a COM object, and COM callbacks made from C++ functions: what WRL gives
// MSVC, which mingw-w64 lacks.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "platform/common/c_boundary.hpp"

namespace morvane::backends::win32 {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes a reference of its own.
  explicit ComRef(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  ComRef(const ComRef& other) : ComRef(other.object_) {}
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
  }
  [[nodiscard]] T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For an out-parameter that hands over a reference: what it held is released first.
  [[nodiscard]] T** put() {
    reset();
    return &object_;
  }
  // The same object through another of its interfaces; empty when it has none by that id.
  template <class U>
  [[nodiscard]] ComRef<U> as(const IID& iid) const {
    ComRef<U> other;
    if (object_ != nullptr) object_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* object_ = nullptr;
};

// COM interfaces declare no destructor: an object is deleted by its own class, in Release, and
// this base gives it a virtual one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// IUnknown for a C++ object implementing the COM interface `Base`: counted references, and
// QueryInterface for IUnknown and what `answers` names. Created with one reference.
template <class Base>
class ComObject : public Base {
 public:
  ComObject() = default;
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && !answers(iid)) return E_NOINTERFACE;
    *out = static_cast<Base*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  [[nodiscard]] virtual bool answers(REFIID iid) const = 0;

 private:
  std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

namespace detail {

template <class Method>
struct InvokeOf;
template <class Class, class... Args>
struct InvokeOf<HRESULT (Class::*)(Args...)> {
  using Signature = HRESULT(Args...);
};

template <class Interface, class Signature>
class Handler;
template <class Interface, class... Args>
class Handler<Interface, HRESULT(Args...)> final : public ComObject<Interface> {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> body)
      : iid_(iid), body_(std::move(body)) {}

  // Called from C: nothing may unwind into the web view.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    return platform::common::from_c(E_FAIL, [&] { return body_(args...); });
  }

 private:
  bool answers(REFIID iid) const override { return iid == iid_; }
  const IID iid_;
  std::function<HRESULT(Args...)> body_;
};

}  // namespace detail

// A handler of the web view's `Interface` (an event or completion handler, known by `iid`) that
// calls `body` with the handler's arguments.
template <class Interface, class Body>
[[nodiscard]] ComRef<Interface> make_handler(const IID& iid, Body&& body) {
  using Signature = typename detail::InvokeOf<decltype(&Interface::Invoke)>::Signature;
  ComRef<Interface> handler;
  *handler.put() = new detail::Handler<Interface, Signature>(iid, std::forward<Body>(body));
  return handler;
}

}  // namespace morvane::backends::win32
