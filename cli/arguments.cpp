/*
 * Sorts the words of a command line into operands and options and answers questions about them.
 * The constructor files each option under its declared name: its value, its spelling and its
 * place. The lookups read these maps, and the number readers build on the text lookups. Whatever
 * cannot be used is thrown as InputError, with the option it concerns where there is one.
 */
#include "cli/arguments.hpp"

namespace design::cli {

namespace {

// Completes the "expected ..." message of positiveQuantity.
std::string_view expectation(report::Unit unit) {
  switch (unit) {
    case report::Unit::hertz: return "a frequency above zero, such as 1k, 31.5 or 1kHz";
    case report::Unit::farad: return "a capacitance above zero, such as 56n, 4.7nF or 4n7";
    case report::Unit::ohm: return "a resistance above zero, such as 1k, 2k2, 100k or 1M";
    case report::Unit::henry: return "an inductance above zero, such as 470m";
    case report::Unit::none: break;
  }
  return "a number above zero";
}

}  // namespace

InputError::InputError(const std::string& message, const std::vector<std::string_view>& options)
    : std::runtime_error(message) {
  // Empty names are dropped, so a caller without an option to blame can pass an empty one.
  for (const std::string_view option : options)
    if (!option.empty()) options_.emplace_back(option);
}

Arguments::Arguments(std::span<const std::string_view> args, std::span<const Option> options) {
  for (const Word& word : readWords(args, options)) {
    switch (word.kind) {
      case Word::Kind::operand: operands_.emplace_back(word.text); break;
      case Word::Kind::optionsEnd: break;
      case Word::Kind::unknown: throw InputError("unknown option '" + word.spelled + "'");
      case Word::Kind::valueMissing:
        throw InputError("option '" + word.spelled + "' needs a value", {word.option->name});
      case Word::Kind::valueUnwanted:
        throw InputError("option '" + word.spelled + "' takes no value", {word.option->name});
      case Word::Kind::option: {
        const std::string_view name = word.option->name;
        // A repeated option overwrites its value, spelling and place, so the last one wins; all_
        // keeps every value in order. Given 3 and then 8, text() answers 8 and texts() both.
        values_[name] = word.value;
        all_[name].push_back(word.value);
        spelled_[name] = word.spelled;
        place_[name] = word.at;
        break;
      }
    }
  }
}

std::optional<std::string> Arguments::text(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Arguments::texts(std::string_view name) const {
  const auto it = all_.find(name);
  return it == all_.end() ? std::vector<std::string>{} : it->second;
}

// For error messages: the option as the user spelled it with its value, or its declared name
// behind two dashes when it was not given.
std::string Arguments::quoted(std::string_view name) const {
  const auto value = values_.find(name);
  if (value == values_.end()) return "--" + std::string(name);
  return spelled(name) + " '" + value->second + "'";
}

std::string Arguments::spelled(std::string_view name) const {
  const auto it = spelled_.find(name);
  return it == spelled_.end() ? "--" + std::string(name) : it->second;
}

std::string_view Arguments::lastOf(std::initializer_list<std::string_view> names) const {
  std::string_view last;
  std::size_t lastPlace = 0;
  for (const std::string_view name : names) {
    const auto it = place_.find(name);
    // The empty test admits the first option found even at place 0, which is not greater than the
    // starting lastPlace.
    if (it != place_.end() && (last.empty() || it->second > lastPlace)) {
      last = name;
      lastPlace = it->second;
    }
  }
  return last;
}

std::optional<double> Arguments::positive(std::string_view name, report::Unit unit) const {
  const std::optional<std::string> value = text(name);
  if (!value) return std::nullopt;
  return positiveQuantity(*value, unit, quoted(name), name);
}

// The fallback stands in for an absent option only; a malformed value still throws.
double Arguments::positive(std::string_view name, report::Unit unit, double fallback) const {
  return positive(name, unit).value_or(fallback);
}

double positiveQuantity(std::string_view text, report::Unit unit, std::string_view what, std::string_view option) {
  const std::optional<double> value = report::parseQuantity(text, unit);
  // Asked first, so that a number out of range gets its own message instead of the general one
  // below.
  if (report::beyondRange(text, unit)) {
    throw InputError(std::string(what) + ": the number is beyond the range of the arithmetic (about 1e\u00b1308)",
                     {option});
  }
  // Negated rather than written as <= 0, so that a NaN is refused too.
  if (!value || !(*value > 0))
    throw InputError(std::string(what) + ": expected " + std::string(expectation(unit)), {option});
  return *value;
}

}  // namespace design::cli
