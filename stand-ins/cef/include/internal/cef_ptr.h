// Counted references to the runtime's objects, as CEF's wrapper layer has them.
#pragma once

#include <cassert>
#include <utility>

// A new reference is taken on every non-null pointer stored and released when it is replaced or
// the holder is destroyed; a null pointer is held without any call on it.
template <class T>
class CefRefPtr {
public:
    typedef T element_type;

    CefRefPtr() : ptr_(nullptr) {}
    CefRefPtr(T* p) : ptr_(p) {
        if (ptr_) {
            ptr_->AddRef();
        }
    }
    CefRefPtr(const CefRefPtr<T>& r) : CefRefPtr(r.ptr_) {}
    template <typename U>
    CefRefPtr(const CefRefPtr<U>& r) : CefRefPtr(r.get()) {}
    // Move takes over the source's reference without AddRef and leaves the source null, so the
    // count does not change.
    CefRefPtr(CefRefPtr<T>&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
    ~CefRefPtr() {
        if (ptr_) {
            ptr_->Release();
        }
    }

    T* get() const { return ptr_; }
    operator T*() const { return ptr_; }
    T& operator*() const {
        assert(ptr_);
        return *ptr_;
    }
    T* operator->() const {
        assert(ptr_);
        return ptr_;
    }

    CefRefPtr<T>& operator=(T* p) {
        // AddRef on the new object comes before Release of the old one, so assigning the pointer
        // already held never lets its count reach zero in between.
        if (p) {
            p->AddRef();
        }
        T* old = ptr_;
        ptr_ = p;
        if (old) {
            old->Release();
        }
        return *this;
    }
    CefRefPtr<T>& operator=(const CefRefPtr<T>& r) { return *this = r.ptr_; }
    template <typename U>
    CefRefPtr<T>& operator=(const CefRefPtr<U>& r) {
        return *this = r.get();
    }
    CefRefPtr<T>& operator=(CefRefPtr<T>&& r) noexcept {
        // The temporary takes r's reference and, after the swap, carries the old one away and
        // releases it when it is destroyed.
        CefRefPtr<T>(std::move(r)).swap(*this);
        return *this;
    }

    void swap(CefRefPtr<T>& r) { std::swap(ptr_, r.ptr_); }

private:
    T* ptr_;
};
