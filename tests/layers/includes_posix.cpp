// A core file that includes a POSIX header.
#include <string>
#include <unistd.h>
