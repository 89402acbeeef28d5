/*
 * Builds bounded texts from string views: cuts, trims and runs of blanks. The functions that copy
 * from a view share one length check, made on the result before it is copied, so an overlong input
 * is accepted when the part kept fits.
 */
#include "console/text.hpp"

#include "console/error_trap.hpp"

namespace console {

namespace {

// The text helpers report from the number-text service's segment, after its
// parsing steps: the places a fatal report names stay where they are.
constexpr Location leftCharsNegative{segment::numberText, 0x0004};
constexpr Location leftCharsNoSpace{segment::numberText, 0x0005};
constexpr Location trimLeadingNoSpace{segment::numberText, 0x0006};
constexpr Location trimTrailingNoSpace{segment::numberText, 0x0007};
constexpr Location blanksNegative{segment::numberText, 0x0008};
constexpr Location blanksNoSpace{segment::numberText, 0x0009};

// A result of exactly maxTextLength passes; one byte more raises at where, before any copy is
// made.
Text checkedText(std::string_view s, Location where) {
  if (s.size() > maxTextLength) raiseError(error::outOfStringSpace, where);
  return Text(s);
}

}  // namespace

Text leftChars(std::string_view s, int n) {
  if (n < 0) raiseError(error::illegalFunctionCall, leftCharsNegative);
  // substr stops at the end of s, so an n beyond its length gives the whole of s.
  return checkedText(s.substr(0, static_cast<std::size_t>(n)), leftCharsNoSpace);
}

Text trimLeading(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  // A text of blanks alone has no first character to keep; substr at npos would throw, so it
  // becomes the empty view.
  return checkedText(first == std::string_view::npos ? std::string_view{} : s.substr(first), trimLeadingNoSpace);
}

Text trimTrailing(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return checkedText(last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1), trimTrailingNoSpace);
}

Text blanks(int n) {
  if (n < 0) raiseError(error::illegalFunctionCall, blanksNegative);
  // The sign has to be tested first: cast to size_t, a negative n would look like a huge length
  // and raise the other error.
  if (static_cast<std::size_t>(n) > maxTextLength) raiseError(error::outOfStringSpace, blanksNoSpace);
  return Text(static_cast<std::size_t>(n), ' ');
}

}  // namespace console
