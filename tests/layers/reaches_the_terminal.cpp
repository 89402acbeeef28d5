// A console file that reads a descriptor itself: the console gets its bytes
// from its edge, whose headers it cannot even find.
#include "console/keyboard.hpp"
#include "posix/fd_io.hpp"
