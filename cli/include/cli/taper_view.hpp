#pragma once

// gyrator eq --show taper: which pot law spreads each band's boost and cut
// most evenly over the travel, measured on the stage as built, and why.

#include <ostream>
#include <string>
#include <vector>

#include "model/taper_advice.hpp"
#include "report/output.hpp"

namespace design::cli {

// The table of every band's steps and the advice in words, after the header.
void writeTaperText(std::ostream& out, const Stage& stage, const TaperAdvice& advice, Taper fitted);

// One record for each band and taper, the stage's own fields first.
std::vector<report::Record> taperRecords(const Stage& stage, const TaperAdvice& advice,
                                         const report::Record& stageFields);

// The advice in one sentence, for the law's note: "Most even: W (1.3 times
// the even step at worst; linear 4.1, log 3.2); --show taper tells why."
std::string taperAdviceLine(const TaperAdvice& advice);

}  // namespace design::cli
