/*
 * Checks the texts and reports made for run-time errors, and the state machine that decides
 * whether an error goes to a handler or ends the program. An offer is accepted when the trap is
 * armed, idle and not terminating. Accepting makes it active, and endHandler() returns it to armed
 * and idle.
 */
#include "console/error_trap.hpp"

#include <gtest/gtest.h>

#include <array>

namespace console {
namespace {

TEST(ErrorText, EveryCodeOfTheTableAndTheRest) {
  struct Case {
    ErrorCode code;
    std::string_view text;
  };
  constexpr std::array cases{
      Case{5, "Illegal function call"}, Case{6, "Overflow"},
      Case{11, "Division by zero"},     Case{13, "Type mismatch"},
      Case{14, "Out of string space"},  Case{62, "Input past end of file"},
      Case{0, "Unprintable error"},     Case{1, "Unprintable error"},
      Case{255, "Unprintable error"},   Case{error::breakKey, "Unprintable error"},
  };
  // The code is streamed into the message because several rows share the same fallback text.
  for (const auto& c : cases) EXPECT_EQ(errorText(c.code), c.text) << c.code;
}

TEST(FatalReport, PiecesInOrder) {
  const RunError error(error::overflow, Location{0x0300, 0x001A});
  EXPECT_EQ(fatalReport(error), "\r\nOverflow in line No line number in module GYRATOR  at address 0300:001A\r\n");
}

TEST(FatalReport, LocationIsFourHexDigitsColonFourHexDigits) {
  EXPECT_EQ(formatLocation({0, 0}), "0000:0000");
  EXPECT_EQ(formatLocation({0xABCD, 0xEF01}), "ABCD:EF01");
}

TEST(RaiseError, ThrowsTheCodeAndPlace) {
  try {
    raiseError(error::typeMismatch, {0x0300, 7});
    FAIL() << "raiseError returned";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), error::typeMismatch);
    EXPECT_EQ(e.location(), (Location{0x0300, 7}));
  }
}

// The offer and the state transitions of the trap.
TEST(ErrorTrap, DisarmedDeclinesEverything) {
  ErrorTrap trap;
  EXPECT_FALSE(trap.offer(RunError(11, {})));
  EXPECT_FALSE(trap.active());
}

TEST(ErrorTrap, ArmedTakesCodesOneTo255Only) {
  struct Case {
    ErrorCode code;
    bool taken;
  };
  constexpr std::array cases{Case{0, false},  Case{1, true},    Case{11, true},
                             Case{255, true}, Case{256, false}, Case{error::breakKey, false}};
  // Each row needs its own trap: an accepted offer leaves it active, and it would decline the next
  // code whatever its value.
  for (const auto& c : cases) {
    ErrorTrap trap;
    trap.armHandler();
    EXPECT_EQ(trap.offer(RunError(c.code, {})), c.taken) << c.code;
    EXPECT_EQ(trap.active(), c.taken) << c.code;
  }
}

TEST(ErrorTrap, ActiveHandlerMakesTheNextErrorFatalUntilEndHandler) {
  ErrorTrap trap;
  trap.armHandler();
  // Fatal on failure, since the steps below presuppose an active handler.
  ASSERT_TRUE(trap.offer(RunError(11, {})));
  trap.armHandler();  // re-arming leaves it active
  EXPECT_TRUE(trap.active());
  EXPECT_FALSE(trap.offer(RunError(11, {})));
  trap.endHandler();
  EXPECT_FALSE(trap.active());
  // No armHandler() in the loop: ending a handler must leave the trap armed, so each round is
  // accepted again.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(trap.offer(RunError(6, {})));
    trap.endHandler();
  }
}

TEST(ErrorTrap, NothingIsTrappedOnceTerminationBegan) {
  ErrorTrap trap;
  trap.armHandler();
  trap.beginTermination();
  EXPECT_FALSE(trap.offer(RunError(11, {})));
  // Ending the handler must not undo termination, although it normally makes the trap ready again.
  trap.endHandler();
  EXPECT_FALSE(trap.offer(RunError(11, {})));
}

}  // namespace
}  // namespace console
