// The least a full-screen program does for a key: the terminal in raw mode,
// each byte read written straight back. gyrator's key-to-echo time is
// measured against it on the same kind of pseudo-terminal. Ends at 'q'.
#include <termios.h>
#include <unistd.h>

int main() {
  termios saved{};
  if (::tcgetattr(0, &saved) != 0) return 1;
  termios raw = saved;
  ::cfmakeraw(&raw);
  ::tcsetattr(0, TCSANOW, &raw);
  char byte = 0;
  while (::read(0, &byte, 1) == 1 && byte != 'q') {
    if (::write(1, &byte, 1) != 1) break;
  }
  ::tcsetattr(0, TCSANOW, &saved);
}
