#pragma once

// The op-amps of a stage as asked for: a part by name (--opamp), a bare
// single-pole model (--gbw), or ideal ones.

#include <string>

#include "cli/arguments.hpp"
#include "model/stage.hpp"

namespace design::cli {

// Throws InputError for an unknown name, a bad --gbw, or both together.
OpAmp readOpAmp(const Arguments& args);

// "TL072, TL074, NE5532, OPA2134, LM4562 and generic"
std::string opAmpNames();

// "TL072 op-amps (3 MHz gain-bandwidth, one pole, DC gain 106 dB)", "ideal op-amps"
std::string opAmpText(const OpAmp& opAmp);

}  // namespace design::cli
