#include "cli/arguments.hpp"

#include <algorithm>

namespace design::cli {

namespace {

const OptionSpec* findLong(std::span<const OptionSpec> specs, std::string_view name) {
  const auto it = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
  return it == specs.end() ? nullptr : &*it;
}

const OptionSpec* findShort(std::span<const OptionSpec> specs, char letter) {
  const auto it = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.letter == letter; });
  return it == specs.end() ? nullptr : &*it;
}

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

Arguments::Arguments(std::span<const std::string_view> args, std::span<const OptionSpec> specs) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with('-') ||
        (arg.size() > 1 && (arg[1] == '.' || (arg[1] >= '0' && arg[1] <= '9')))) {
      operands_.emplace_back(arg);  // a negative number is an operand, refused where it is read
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::string spelled;
    std::optional<std::string> attached;
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      spelled = std::string(arg.substr(0, equals));
      spec = findLong(specs, arg.substr(2, equals == std::string_view::npos ? equals : equals - 2));
      if (equals != std::string_view::npos) attached = std::string(arg.substr(equals + 1));
      if (spec != nullptr && !spec->takesValue && attached)
        throw InputError("option '" + spelled + "' takes no value");
    } else {
      spelled = std::string(arg.substr(0, 2));
      spec = findShort(specs, arg[1]);
      if (spec != nullptr && arg.size() > 2) {
        if (!spec->takesValue) throw InputError("option '" + spelled + "' takes no value");
        attached = std::string(arg.substr(2));
      }
    }
    if (spec == nullptr) throw InputError("unknown option '" + spelled + "'");
    std::string value;
    if (spec->takesValue) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        value = std::string(args[++i]);
      } else {
        throw InputError("option '" + spelled + "' needs a value");
      }
    }
    values_[spec->name] = value;
    all_[spec->name].push_back(value);
    spelled_[spec->name] = spelled;
    place_[spec->name] = i;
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
  return positiveQuantity(*value, unit, quoted(name));
}

double Arguments::positive(std::string_view name, report::Unit unit, double fallback) const {
  return positive(name, unit).value_or(fallback);
}

double positiveQuantity(std::string_view text, report::Unit unit, std::string_view what) {
  const std::optional<double> value = report::parseQuantity(text, unit);
  if (!value || !(*value > 0)) throw InputError(std::string(what) + ": expected " + std::string(expectation(unit)));
  return *value;
}

}  // namespace design::cli
