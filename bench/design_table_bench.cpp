// The design mode's biggest everyday answer: the 31-band third-octave table
// with both capacitors rounded to E192, as a whole process, start-up
// included, standard output to a file; beside a C++ program that prints one
// line, the floor of any process. The median of many runs is taken.
//
// Usage: design_table_bench [GYRATOR [ONE_LINE_PROGRAM [DIRECTORY]]]

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report.hpp"
#include "timed_run.hpp"

namespace {

constexpr int runs = 41;

long fileLines(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  long lines = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
  std::fclose(f);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string gyrator = argc > 1 ? argv[1] : GYRATOR_EXECUTABLE;
  const std::string oneLine = argc > 2 ? argv[2] : ONE_LINE_EXECUTABLE;
  const std::string dir = argc > 3 ? argv[3] : "/tmp";
  const std::string output = dir + "/design-table-out";
  const std::vector<std::string> table{gyrator, "bands", "third", "--series", "E192"};
  const std::vector<std::string> tableRoundingResistors{gyrator, "bands", "third", "--series", "E192", "-R"};

  std::vector<double> tableTimes;
  std::vector<double> resistorTimes;
  std::vector<double> floorTimes;
  bool allEnded = true;
  long lines = 0;
  // Its heading in four lines (wrapped to 80 columns), a blank line, the
  // column names and the 31 bands: the whole answer.
  constexpr long wholeTable = 37;
  // Interleaved, so that a busy moment of the machine hits all alike.
  for (int i = 0; i < runs; ++i) {
    const bench::TimedRun t = bench::runWith(table, "/dev/null", output);
    allEnded = allEnded && t.status == 0;
    if (i == 0) lines = fileLines(output);
    tableTimes.push_back(t.seconds);
    const bench::TimedRun r = bench::runWith(tableRoundingResistors, "/dev/null", output);
    allEnded = allEnded && r.status == 0;
    resistorTimes.push_back(r.seconds);
    floorTimes.push_back(bench::runWith({oneLine}, "/dev/null", output).seconds);
  }
  ::unlink(output.c_str());

  bench::Report report;
  const double t = bench::median(tableTimes) * 1000;
  const double r = bench::median(resistorTimes) * 1000;
  const double floor = bench::median(floorTimes) * 1000;
  std::printf("Design table: gyrator bands third --series E192, %ld lines; median of %d runs\n", lines, runs);
  report.figure("third-octave table, E192 capacitors, whole process", bench::fixed(t, 1) + " ms",
                "one-line program " + bench::fixed(floor, 1) + " ms", "<= 50 ms, exit 0, 37 lines",
                allEnded && t <= 50 && lines == wholeTable);
  report.figure("the same with R1 and R2 rounded too (-R)", bench::fixed(r, 1) + " ms",
                "one-line program " + bench::fixed(floor, 1) + " ms", "<= 50 ms, exit 0", allEnded && r <= 50);
  return report.exitStatus();
}
