// Owning wrappers for Win32 handle kinds: one type per kind, declared from its close
// function, so that every path releases what it obtained.
#pragma once

#include <windows.h>

#include <utility>

namespace tarnik {

// Owns one handle of type T and closes it with Close. Movable, not copyable.
template <typename T, auto Close>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(T handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  T get() const { return handle_; }
  explicit operator bool() const { return handle_ != T{}; }
  T release() { return std::exchange(handle_, T{}); }
  void reset(T handle = T{}) {
    if (handle_ != T{}) Close(handle_);
    handle_ = handle;
  }
  // Address for an out-parameter; releases the current handle first.
  T* put() {
    reset();
    return &handle_;
  }

 private:
  T handle_{};
};

using UniqueModule = UniqueHandle<HMODULE, &::FreeLibrary>;
using UniqueFileHandle = UniqueHandle<HANDLE, &::CloseHandle>;
using UniqueFindHandle = UniqueHandle<HANDLE, &::FindClose>;

}  // namespace tarnik
