#pragma once

// The model's refusals in words: which argument asked for what, and what to
// choose instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/plan.hpp"

namespace design::cli {

// "R1 1.000 kΩ and R2 100.0 kΩ", for messages.
std::string resistorsText(double r1, double r2);

// How the Q was asked for: its argument as typed ("-q '3'", "-b '1/3'"), and
// for a width in octaves the width, so that a refusal speaks of the band;
// the long name of its option, which a refusal is about.
struct QAsked {
  std::string argument;
  std::optional<double> octaves;
  std::string_view option;
};

// How a band's frequency was asked for: as messages name it ("-f '1k'",
// "band 1 kHz"), and the long name of its option where it has one.
struct FrequencyAsked {
  FrequencyAsked(std::string text, std::string_view longName = {}) : argument(std::move(text)), option(longName) {}
  std::string argument;
  std::string_view option;
};

// The message for `refusal`, naming the frequency or the Q as asked.
std::string refusalText(const PlanRefusal& refusal, const std::string& frequencyArgument, const QAsked& q);

// The long names of the options that refusalText names.
std::vector<std::string_view> refusedOptions(const PlanRefusal& refusal, const FrequencyAsked& f, const QAsked& q);

// The planner's answers, with a refusal told as an InputError in those words.
Parts idealOrRefuse(const BandPlanner& planner, double frequency, const FrequencyAsked& f, const QAsked& q);
BandPlan planOrRefuse(const BandPlanner& planner, double frequency, const FrequencyAsked& f, const QAsked& q,
                      std::uint64_t band = 0);

}  // namespace design::cli
