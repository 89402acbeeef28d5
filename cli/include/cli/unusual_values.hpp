#pragma once

// Values far from those of audio circuits: still answered, and told as
// warnings.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/command.hpp"
#include "cli/shared_options.hpp"
#include "report/quantity.hpp"

namespace design::cli {

// The values that audio equalisers use; a design beyond them is still
// answered, with a warning.
struct UsualRange {
  double low = 0;
  double high = 0;
  report::Unit unit = report::Unit::none;
  std::string_view what;  // "the capacitors of audio equalisers"
};
inline constexpr UsualRange usualFrequencies{10, 40e3, report::Unit::hertz, "the frequencies of audio equalisers"};
inline constexpr UsualRange usualQs{0.1, 20, report::Unit::none, "the Q of equaliser bands"};
inline constexpr UsualRange usualResistors{10, 10e6, report::Unit::ohm, "the resistors of audio circuits"};
inline constexpr UsualRange usualCapacitors{10e-12, 100e-6, report::Unit::farad, "the capacitors of audio equalisers"};
// Audio op-amps have a gain-bandwidth of 1 MHz (the 741, the 4558) up to
// tens of MHz; below 100 kHz not even the treble bands would stand.
inline constexpr UsualRange usualGainBandwidths{100e3, 10e9, report::Unit::hertz,
                                                "the gain-bandwidth of audio op-amps"};
// A response well beyond audio, where the model of its parts no longer holds.
inline constexpr UsualRange usualSweeps{1, 1e6, report::Unit::hertz, "the frequencies of audio responses"};

// Values noted beyond their usual range, told as warnings once the answer
// stands: for a table, one warning for each value and side, with the farthest.
class UnusualValues {
 public:
  // `name` is what the value is ("C1", "-f '1u'"); `where` the band, if any;
  // `hint` a clause told after the warning.
  void note(const std::string& name, double value, const UsualRange& range, const std::string& where = "",
            const std::string& hint = "");
  // The resistors as given, with the hint that m is milli where one was written so.
  void noteResistors(const Arguments& args, const Resistors& r);
  void noteResistor(const Arguments& args, std::string_view name, double value);
  void tell(Warnings& warnings) const;
  // Whether any value was noted: then what follows from it goes without saying.
  bool any() const { return !tallies_.empty(); }

 private:
  struct Tally {
    std::string name;
    bool above = false;
    const UsualRange* range = nullptr;
    std::size_t count = 0;
    double farthest = 0;
    std::string where;
    std::string hint;
  };
  std::vector<Tally> tallies_;
};

// The Q asked for, when it was asked for (a default is usual).
void noteUnusualQ(UnusualValues& unusual, const QChoice& q);

}  // namespace design::cli
