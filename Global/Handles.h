// Owning wrappers for Win32 handle kinds: one type per kind, declared from its close
// function, so that every path releases what it obtained.
#pragma once

#include <windows.h>

#include <utility>

namespace tarnik {

// The value a handle kind uses for "no handle": null for most kinds, INVALID_HANDLE_VALUE
// for the file and find handles that CreateFile and FindFirstFile return.
template <typename T>
struct NullIsEmpty {
  static T Value() { return T{}; }
};
struct InvalidIsEmpty {
  static HANDLE Value() { return INVALID_HANDLE_VALUE; }
};

// Owns one handle of type T and closes it with Close; Empty names the kind's "no handle"
// value, so that no caller compares with it by hand. Movable, not copyable.
template <typename T, auto Close, typename Empty = NullIsEmpty<T>>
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
  explicit operator bool() const { return handle_ != Empty::Value(); }
  T release() { return std::exchange(handle_, Empty::Value()); }
  void reset(T handle = Empty::Value()) {
    if (handle_ != Empty::Value()) Close(handle_);
    handle_ = handle;
  }
  // Address for an out-parameter; releases the current handle first.
  T* put() {
    reset();
    return &handle_;
  }

 private:
  T handle_ = Empty::Value();
};

using UniqueModule = UniqueHandle<HMODULE, &::FreeLibrary>;
// Kernel objects whose opens answer null on failure: tokens, processes, threads, pipes.
using UniqueKernelHandle = UniqueHandle<HANDLE, &::CloseHandle>;
using UniqueFileHandle = UniqueHandle<HANDLE, &::CloseHandle, InvalidIsEmpty>;
using UniqueFindHandle = UniqueHandle<HANDLE, &::FindClose, InvalidIsEmpty>;
// Memory the system allocated for the caller and frees with LocalFree: texts of SIDs and
// security descriptors, messages, descriptors themselves.
template <typename T>
using UniqueLocal = UniqueHandle<T, &::LocalFree>;
// GDI: a device context made with CreateCompatibleDC, and an object (bitmap, font, brush).
using UniqueMemoryDC = UniqueHandle<HDC, &::DeleteDC>;
template <typename T>
using UniqueGdiObject = UniqueHandle<T, &::DeleteObject>;

// A window's device context from GetDC (the screen's for no window), released with ReleaseDC,
// which needs the window as well. Empty when GetDC failed.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a device context while this lives; the one it replaced is selected
// again at the end, so that the object can be deleted (a selected object cannot).
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selection() {
    if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace tarnik
