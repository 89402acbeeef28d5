#pragma once

namespace calculator {

// The calculator screen's one assumption about the circuit: the gyrator's
// reactance at the centre frequency is X = 1000·Q ohms, with R1 and R2 ideal.
// The design mode (design/circuit.cpp) names the Q that this rule takes a set
// of parts for, beside the Q they really give.
inline constexpr double reactanceOhmsPerQ = 1000;

}  // namespace calculator
