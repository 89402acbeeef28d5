// A path that climbs out of the include root names any folder it likes.
#include "console/../../../posix/include/posix/terminal.hpp"
