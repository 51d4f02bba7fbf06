// vosk: converts Korvo BASIC program images to listings and back.
#include <cstdlib>
#include <new>

#include "driver/command_line.h"

// Every allocation that may fail is made with new (std::nothrow) and checked where it is made.
// The C++ library's own nothrow new calls the throwing one and catches what it throws; with no
// memory left for the exception either (the reserve for it is allocated at start-up, and may
// have found none), that ends the program instead of giving null. These give null. The whole
// family is given, the deletes too, so that every block is freed by the allocator that gave it.
namespace {
void* allocate_or_throw(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

// Windows passes the arguments in UTF-16 (wmain, linked with -municode). They go on in UTF-8,
// which holds every character of a file name, where the char arguments of main would hold only
// those of the ANSI code page; platform/file_stream.cpp opens the files by their UTF-16 names.
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    if (size > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], -1, arg.data(), size, nullptr, nullptr);
    }
    arg.pop_back();  // the terminating zero
    args.push_back(std::move(arg));
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return run_command_line(argc, argv.data());
}
#else
int main(int argc, char** argv) { return run_command_line(argc, argv); }
#endif
