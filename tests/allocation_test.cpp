// Allocations that fail, each in turn: this test binary replaces operator new with one that can
// be told to fail its Nth call from now on, and runs the whole command line in process once for
// every allocation that a conversion makes. Each run must end with a message and status 1, or
// convert when no allocation was failed; the output file keeps its bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include "driver/command_line.h"
#include "platform/console.h"
#include "tests/support/cli.h"
#include "tests/support/run.h"

namespace {

long g_calls_left = -1;  // the call that fails when this reaches 0; -1: none fails
bool g_failed_one = false;

void* allocate(std::size_t size) noexcept {
  if (g_calls_left >= 0 && g_calls_left-- == 0) {
    g_failed_one = true;
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
  void* memory = allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

namespace {

// The console's text, kept without allocating: a sink that needed memory would fail too.
class FixedSink final : public OutputStream {
 public:
  void write(std::span<const std::uint8_t> bytes) override {
    for (const std::uint8_t b : bytes) {
      if (size_ < bytes_.size()) bytes_[size_++] = b;
    }
  }
  bool failed() const override { return false; }
  std::string text() const { return {bytes_.begin(), bytes_.begin() + size_}; }

 private:
  std::array<std::uint8_t, 4096> bytes_{};
  std::size_t size_ = 0;
};

const std::string kOld = "old contents\n";

TEST(AllocationFailure, EachAllocationOfARunInTurn) {
  const ImageBuilder small = ImageBuilder{}.line(10, "89 20 78").line(20, "83 20 0E 0A 00");
  constexpr struct {
    const char* operation;
    const char* input;
    const char* success;
  } kRuns[] = {{"b", "10 PRINT X\n20 GOTO 10\n", "Encoding sucessful! 17 bytes used.\r\n"},
               {"t", nullptr, "Decodeing sucessful!\r\n"}};
  for (const auto& run : kRuns) {
    std::set<std::string> messages;
    long allocations = 0;
    for (;; ++allocations) {
      SCOPED_TRACE(std::string(run.operation) + ", failing allocation " +
                   std::to_string(allocations));
      const TempDir dir;
      dir.write("in", run.input != nullptr ? std::string(run.input) : text_of(small.bytes()));
      dir.write("out", kOld);
      const std::string in = (dir / "in").string();
      const std::string out = (dir / "out").string();
      const char* const argv[] = {"vosk", run.operation, in.c_str(), out.c_str(), nullptr};
      FixedSink console;
      console_redirect(&console);
      g_failed_one = false;
      g_calls_left = allocations;
      const int status = run_command_line(4, argv);
      g_calls_left = -1;
      console_redirect(nullptr);
      if (!g_failed_one) {
        EXPECT_EQ(console.text(), run.success);
        EXPECT_EQ(status, 0);
        break;
      }
      const std::string text = console.text();
      messages.insert(text);
      EXPECT_TRUE(text == "Not enough memory!\r\n" ||
                  text == "Error allocating 7668 byte encoding buffer!\r\n")
          << text;
      EXPECT_EQ(status, 1);
      EXPECT_EQ(dir.read("out"), kOld);
      ASSERT_LT(allocations, 100);
    }
    EXPECT_GT(allocations, 2) << run.operation;
    EXPECT_EQ(messages.count("Not enough memory!\r\n"), 1u);
    if (std::string(run.operation) == "b") {
      EXPECT_EQ(messages.count("Error allocating 7668 byte encoding buffer!\r\n"), 1u);
    }
  }
}

}  // namespace
