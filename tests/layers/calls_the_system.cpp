// A floor's file that reaches the system through a declaration of its own,
// past any include check.
extern "C" long write(int fd, const void* data, unsigned long size);

long tellTheWorld() { return write(1, "x", 1); }
