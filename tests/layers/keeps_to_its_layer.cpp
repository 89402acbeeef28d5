// Everything here is the console's to include.
#include <optional>
#include <string_view>

#include "console/text.hpp"
#include "base/key.hpp"
