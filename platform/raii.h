// Owners for automation resources: each releases what it holds exactly once.
#pragma once

#include <utility>

#include "automation.h"

namespace platform {

// A VARIANT that is cleared when it goes out of scope.
class unique_variant {
public:
    unique_variant() { VariantInit(&v_); }
    ~unique_variant() { VariantClear(&v_); }
    unique_variant(const unique_variant&) = delete;
    unique_variant& operator=(const unique_variant&) = delete;
    unique_variant(unique_variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    unique_variant& operator=(unique_variant&& other) noexcept {
        if (this != &other) {
            VariantClear(&v_);
            v_ = other.v_;
            VariantInit(&other.v_);
        }
        return *this;
    }

    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARIANT* operator->() { return &v_; }
    const VARIANT* operator->() const { return &v_; }
    // For out parameters: clears the old value first.
    VARIANT* put() {
        VariantClear(&v_);
        return &v_;
    }
    // Hands the value to the caller, leaving this empty.
    VARIANT release() {
        VARIANT out = v_;
        VariantInit(&v_);
        return out;
    }
    void reset() { VariantClear(&v_); }

private:
    VARIANT v_;
};

// A BSTR that is freed when it goes out of scope.
class unique_bstr {
public:
    unique_bstr() = default;
    explicit unique_bstr(BSTR s) : s_(s) {}
    ~unique_bstr() { SysFreeString(s_); }
    unique_bstr(const unique_bstr&) = delete;
    unique_bstr& operator=(const unique_bstr&) = delete;
    unique_bstr(unique_bstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    unique_bstr& operator=(unique_bstr&& other) noexcept {
        reset(std::exchange(other.s_, nullptr));
        return *this;
    }

    BSTR get() const { return s_; }
    BSTR* put() {
        reset();
        return &s_;
    }
    BSTR release() { return std::exchange(s_, nullptr); }
    void reset(BSTR s = nullptr) {
        if (s_ != s) SysFreeString(s_);
        s_ = s;
    }
    explicit operator bool() const { return s_ != nullptr; }

private:
    BSTR s_ = nullptr;
};

// A SAFEARRAY that is destroyed when it goes out of scope.
class unique_safearray {
public:
    unique_safearray() = default;
    explicit unique_safearray(SAFEARRAY* a) : a_(a) {}
    ~unique_safearray() { reset(); }
    unique_safearray(const unique_safearray&) = delete;
    unique_safearray& operator=(const unique_safearray&) = delete;
    unique_safearray(unique_safearray&& other) noexcept : a_(std::exchange(other.a_, nullptr)) {}
    unique_safearray& operator=(unique_safearray&& other) noexcept {
        reset(std::exchange(other.a_, nullptr));
        return *this;
    }

    SAFEARRAY* get() const { return a_; }
    SAFEARRAY** put() {
        reset();
        return &a_;
    }
    SAFEARRAY* release() { return std::exchange(a_, nullptr); }
    void reset(SAFEARRAY* a = nullptr) {
        if (a_ && a_ != a) SafeArrayDestroy(a_);
        a_ = a;
    }
    explicit operator bool() const { return a_ != nullptr; }

private:
    SAFEARRAY* a_ = nullptr;
};

// A counted interface reference.
template <class T>
class com_ptr {
public:
    com_ptr() = default;
    com_ptr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    static com_ptr attach(T* p) {
        com_ptr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static com_ptr copy(T* p) {
        if (p) p->AddRef();
        return attach(p);
    }
    ~com_ptr() { reset(); }
    com_ptr(const com_ptr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    com_ptr& operator=(const com_ptr& other) {
        if (this != &other) {
            if (other.p_) other.p_->AddRef();
            reset();
            p_ = other.p_;
        }
        return *this;
    }
    com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    com_ptr& operator=(com_ptr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    T* detach() { return std::exchange(p_, nullptr); }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

#ifdef _WIN32
// An open registry key, closed when it goes out of scope. The predefined
// roots (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER) are never held: they are not
// ours to close.
class unique_hkey {
public:
    unique_hkey() = default;
    explicit unique_hkey(HKEY k) : k_(k) {}
    ~unique_hkey() { reset(); }
    unique_hkey(const unique_hkey&) = delete;
    unique_hkey& operator=(const unique_hkey&) = delete;
    unique_hkey(unique_hkey&& other) noexcept : k_(std::exchange(other.k_, nullptr)) {}
    unique_hkey& operator=(unique_hkey&& other) noexcept {
        reset(std::exchange(other.k_, nullptr));
        return *this;
    }

    HKEY get() const { return k_; }
    // For out parameters: closes the old key first.
    HKEY* put() {
        reset();
        return &k_;
    }
    HKEY release() { return std::exchange(k_, nullptr); }
    void reset(HKEY k = nullptr) {
        if (k_ && k_ != k) RegCloseKey(k_);
        k_ = k;
    }
    explicit operator bool() const { return k_ != nullptr; }

private:
    HKEY k_ = nullptr;
};

// What a type library or a type description lends out (TLIBATTR, TYPEATTR,
// FUNCDESC), given back to its owner when it goes out of scope. The owner
// is not held: it must outlive the holder.
template <class Owner, class Attributes, void (STDMETHODCALLTYPE Owner::*Give)(Attributes*)>
class unique_lent {
public:
    explicit unique_lent(Owner* owner) : owner_(owner) {}
    ~unique_lent() { reset(); }
    unique_lent(const unique_lent&) = delete;
    unique_lent& operator=(const unique_lent&) = delete;

    const Attributes* get() const { return p_; }
    const Attributes* operator->() const { return p_; }
    const Attributes& operator*() const { return *p_; }
    // For out parameters: gives the old one back first.
    Attributes** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) (owner_->*Give)(p_);
        p_ = nullptr;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    Owner* owner_;
    Attributes* p_ = nullptr;
};

using unique_tlibattr = unique_lent<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>;
using unique_typeattr = unique_lent<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using unique_funcdesc = unique_lent<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
#endif

}  // namespace platform
