// The least a C++ program does that shows something: one line on standard
// output. Start-up time and peak memory of gyrator are measured against it.
#include <iostream>

int main() { std::cout << "A C++ program that prints one line\n"; }
