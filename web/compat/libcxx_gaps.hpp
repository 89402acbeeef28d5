#pragma once

// Included first in every file of the page (web/CMakeLists.txt): the pieces
// of C++20 that the libc++ of Debian's emscripten lacks and the shared
// sources use. Each stands in only where the library has none of its own.

#include <charconv>
#include <functional>
#include <memory>
#include <type_traits>

#include "double_chars.hpp"

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
#endif

inline to_chars_result to_chars(char* first, char* last, double value) {
  return gyrator_compat::toCharsShortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
  if (format != chars_format::scientific) return {last, errc::not_supported};
  return gyrator_compat::toCharsShortestScientific(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
  if (format != chars_format::scientific) return {last, errc::not_supported};
  return gyrator_compat::toCharsScientific(first, last, value, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return gyrator_compat::fromChars(first, last, value);
}

#if !defined(__cpp_lib_ranges)
namespace ranges {
template <class Range, class Predicate>
constexpr bool any_of(Range&& range, Predicate predicate) {
  for (auto&& item : range)
    if (std::invoke(predicate, item)) return true;
  return false;
}
template <class Range, class Predicate>
constexpr bool none_of(Range&& range, Predicate predicate) {
  return !any_of(std::forward<Range>(range), std::move(predicate));
}
}  // namespace ranges
#endif

}  // namespace std
