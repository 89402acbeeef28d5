#pragma once

// The one stand-in for a keyboard, shared by the tests, the tools, the fuzz
// targets and the benchmarks: it hands out a script of keys.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/key.hpp"
#include "console/keyboard.hpp"

namespace testing_support {

// Each byte as the key of its code, as a redirected standard input gives them.
inline std::vector<base::Key> keysOf(std::string_view bytes) {
  std::vector<base::Key> keys;
  keys.reserve(bytes.size());
  for (const char c : bytes) keys.push_back(base::Key::character(static_cast<std::uint8_t>(c)));
  return keys;
}

class ScriptKeyboard : public console::Keyboard {
 public:
  // byHand: no key ever waits when asked; typedAhead: the rest of the script does.
  enum class Typing { byHand, typedAhead };
  // endOfInput: after the last key the input ends (nextKey gives nullopt);
  // stop: the wait after the last key throws Stopped, so that the caller
  // sees the program exactly as it waits there.
  enum class AtEnd { endOfInput, stop };
  struct Stopped {};

  explicit ScriptKeyboard(std::vector<base::Key> keys, Typing typing = Typing::byHand, AtEnd atEnd = AtEnd::endOfInput)
      : keys_(std::move(keys)), typedAhead_(typing == Typing::typedAhead), stopAtEnd_(atEnd == AtEnd::stop) {}

  // Runs at every wait for a key, before the key is handed out (the wait
  // after the last key included).
  void onWait(std::function<void()> hook) { onWait_ = std::move(hook); }
  // Runs whenever the program asks whether a key is waiting.
  void onAskedWaiting(std::function<void()> hook) { onAskedWaiting_ = std::move(hook); }

  std::optional<base::Key> nextKey() override {
    if (onWait_) onWait_();
    if (next_ < keys_.size()) return keys_[next_++];
    if (stopAtEnd_) throw Stopped{};
    return std::nullopt;
  }
  bool keyWaiting() override {
    if (onAskedWaiting_) onAskedWaiting_();
    return typedAhead_ && next_ < keys_.size();
  }
  // Keys typed ahead are the rest of the script.
  void discardTypeAhead() override { next_ = keys_.size(); }

  bool exhausted() const { return next_ == keys_.size(); }

 private:
  std::vector<base::Key> keys_;
  bool typedAhead_;
  bool stopAtEnd_;
  std::size_t next_ = 0;
  std::function<void()> onWait_;
  std::function<void()> onAskedWaiting_;
};

}  // namespace testing_support
