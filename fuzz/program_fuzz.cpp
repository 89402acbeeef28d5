// The whole calculator driven by input bytes: whatever arrives, the run ends
// in one of its normal ways (the answer N, a fatal error, the break key).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "calculator/session.hpp"
#include "console/redirected_output.hpp"
#include "console/text_screen.hpp"
#include "support/script_keyboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks which of standard input and output are the console.
  const console::ConsoleFlags flags{(data[0] & 1) != 0, (data[0] & 2) != 0};
  ++data;
  --size;
  console::RedirectedOutput output;
  console::TextScreen screen(1, 1, flags.outputIsConsole ? nullptr : &output);
  // The bytes as keys, like a redirected standard input; a console keyboard
  // also says whether more keys wait (so typed-ahead groups are exercised).
  testing_support::ScriptKeyboard keyboard(
      testing_support::keysOf(std::string_view(reinterpret_cast<const char*>(data), size)),
      testing_support::ScriptKeyboard::Typing::typedAhead);
  // The run as the program puts it together; the key prompt, where it is
  // due, finds the script used up and ends at once.
  const int status = calculator::runSession(screen, calculator::Edge{keyboard, flags, {}, calculator::noPause});
  if (status != 0 && status != 1 && status != 130) std::abort();
  // The print position never leaves the screen.
  if (screen.printRow() < 1 || screen.printRow() > 25 || screen.printColumn() < 1 || screen.printColumn() > 81)
    std::abort();
  return 0;
}
