// The real executable fed input no person types: whatever arrives, it ends in
// one of its own ways, soon, with output in proportion to the input.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "support/run_program.hpp"

namespace {

using testing_support::ProgramResult;
using testing_support::runBatch;

// Random bytes, the same on every run; `skip` lists bytes left out.
std::string randomBytes(std::size_t size, std::string_view skip = {}) {
  std::mt19937 random(1987);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    const auto b = static_cast<char>(random() & 0xFF);
    if (skip.find(b) == std::string_view::npos) out += b;
  }
  return out;
}

std::string repeated(std::string_view piece, std::size_t size) {
  std::string out;
  out.reserve(size + piece.size());
  while (out.size() < size) out += piece;
  return out;
}

constexpr std::string_view endOfInput = "Input past end of file";

struct HostileCase {
  const char* name;
  std::string (*input)();
  std::optional<int> status;  // none: any of the program's own statuses
};
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const HostileCase hostileCases[] = {
    {"RandomBytes", [] { return randomBytes(3'000'000); }, std::nullopt},
    // Without the break key and the N that ends the run: every byte is read.
    {"RandomBytesToTheEnd", [] { return randomBytes(3'000'000, "\x03nN"); }, 1},
    {"TenMegabyteLineWithoutEnter", [] { return std::string(10'000'000, '7'); }, 1},
    {"NulBytes", [] { return std::string(4'000'000, '\0'); }, 1},
    {"BrokenSequencesAndInvalidUtf8",
     [] { return repeated("\x1b[\xc3\xff\xfe\x1b[99999999999;R\xe2\x94\x1bO\x1b]0;\x80\xbf", 2'000'000); }, 1},
    {"EndlessFailingPasses", [] { return repeated("1e999\r1e999\r1e999\r1e999\ry\r", 200'000); }, 1},
    {"EndlessEnters", [] { return std::string(200'000, '\r'); }, 1},
};

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputTest, EndsItsOwnWayWithBoundedOutput) {
  const std::string input = GetParam().input();
  const ProgramResult result = runBatch(input, std::chrono::minutes(3));
  ASSERT_FALSE(result.timedOut);
  ASSERT_FALSE(result.signalled) << "signal " << result.signal;
  if (GetParam().status) {
    EXPECT_EQ(result.exitStatus, *GetParam().status);
  } else {
    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1 || result.exitStatus == 130) << result.exitStatus;
  }
  if (result.exitStatus == 1) {
    const std::size_t tail = std::min<std::size_t>(result.output.size(), 200);
    EXPECT_NE(result.output.substr(result.output.size() - tail).find(endOfInput), std::string::npos);
  }
  // A pass shows one screen (under 2 KB) and takes at least six bytes.
  EXPECT_LE(result.output.size(), 400 * input.size() + 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Batch, HostileInputTest, ::testing::ValuesIn(hostileCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
