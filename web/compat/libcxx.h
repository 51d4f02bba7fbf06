// What the C++20 sources use and the libc++ of Debian's emscripten (3.1.6) lacks; included
// ahead of every source of the WebAssembly build.
#pragma once

#include <memory>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {  // NOLINT(cert-dcl58-cpp): only where the library has none
template <typename T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t size) {
  return unique_ptr<T>(new remove_extent_t<T>[size]);
}
}  // namespace std
#endif
