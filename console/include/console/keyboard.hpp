#pragma once

#include <optional>

#include "base/key.hpp"

namespace console {

// Where line entry gets its key presses: the terminal's decoded keys, or the
// bytes of a standard input that is not the console.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key press, waiting for it (the screen is shown first);
  // nullopt once the input has ended.
  virtual std::optional<base::Key> nextKey() = 0;
  // Whether a key press is already waiting, without taking it.
  virtual bool keyWaiting() = 0;
  // Drops every key typed ahead.
  virtual void discardTypeAhead() = 0;
};

// Whether standard input and standard output are the console, tested once at start.
struct ConsoleFlags {
  bool inputIsConsole = true;
  bool outputIsConsole = true;
};

}  // namespace console
