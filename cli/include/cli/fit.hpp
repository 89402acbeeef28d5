#pragma once

// `gyrator eq --target T`: the slider settings that bring the equaliser
// closest to a target curve, or that flatten a measurement.

#include <ostream>
#include <vector>

#include "cli/command.hpp"

namespace design::cli {

// --target and the options of the fit, as --help tells them.
std::vector<Option> fitOptions();

// Whether any option of the fit is given: then runTargetFit answers.
bool fitAsked(const Arguments& args);

// The fit, its residual and the --set that gives it, in the view asked for;
// throws InputError for arguments that cannot be used.
int runTargetFit(const Arguments& args, std::ostream& out, Warnings& warnings, World& world);

}  // namespace design::cli
