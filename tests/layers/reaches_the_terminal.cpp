// A console file that reads a descriptor itself: the console gets its bytes from its edge.
#include "console/keyboard.hpp"
#include "platform/posix/fd_io.hpp"
