// Everything here is the console's to include.
#include <optional>
#include <string_view>

#include "base/key.hpp"
#include "console/text.hpp"
