#pragma once

// The command line of one design command, read the way getopt_long reads
// one: -f 1k, -f1k, --freq 1k, --freq=1k, flags, -- before operands.

#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "report/quantity.hpp"

namespace design::cli {

// Arguments that cannot be used: the message names the argument and what
// was expected, and `options` the long names of the options it is about
// (none for one about operands or about no option), so that the page marks
// their fields. The one exception of the design mode; exit status 2.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message, const std::vector<std::string_view>& options = {});
  const std::vector<std::string>& options() const { return options_; }

 private:
  std::vector<std::string> options_;
};

class Arguments {
 public:
  // Throws InputError for an unknown option or a missing value.
  Arguments(std::span<const std::string_view> args, std::span<const Option> options);

  bool has(std::string_view name) const { return values_.contains(name); }
  std::optional<std::string> text(std::string_view name) const;  // the last given
  std::vector<std::string> texts(std::string_view name) const;   // every one, in order
  const std::vector<std::string>& operands() const { return operands_; }

  // A quantity above zero, or `fallback` when the option is not given.
  double positive(std::string_view name, report::Unit unit, double fallback) const;
  std::optional<double> positive(std::string_view name, report::Unit unit) const;

  // How the option was written, for messages: "--r1 '0'".
  std::string quoted(std::string_view name) const;
  // Its name as typed: "-b" or "--octaves" ("--" and the long name if absent).
  std::string spelled(std::string_view name) const;

  // Of `names`, the one given last on the command line; empty for none.
  std::string_view lastOf(std::initializer_list<std::string_view> names) const;

 private:
  std::map<std::string_view, std::string, std::less<>> values_;            // by long name; "" for a flag
  std::map<std::string_view, std::string, std::less<>> spelled_;           // the name as typed: "-f" or "--freq"
  std::map<std::string_view, std::size_t, std::less<>> place_;             // where it was last given
  std::map<std::string_view, std::vector<std::string>, std::less<>> all_;  // every value, for repeated options
  std::vector<std::string> operands_;
};

// A quantity above zero read from `text`; `what` names it in the message,
// `option` the option it is the value of, if any.
double positiveQuantity(std::string_view text, report::Unit unit, std::string_view what, std::string_view option = {});

}  // namespace design::cli
