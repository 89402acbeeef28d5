#include <unistd.h>

#include <exception>
#include <new>
#include <string_view>

#include "calculator/app.hpp"

int main() {
  try {
    return calculator::runCalculator(STDIN_FILENO, STDOUT_FILENO);
  } catch (const std::bad_alloc&) {
    constexpr std::string_view report = "\r\nOut of memory\r\n";
    (void)!::write(STDOUT_FILENO, report.data(), report.size());
    return 1;
  } catch (const std::exception&) {
    // A failure before the calculator could start: its text alone.
    constexpr std::string_view report = "\r\nError during run-time initialization\r\n";
    (void)!::write(STDOUT_FILENO, report.data(), report.size());
    return 1;
  }
}
