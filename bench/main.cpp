// The benchmark program: runs every benchmark through Google Benchmark (its
// own flags all apply: formats, output files, filters, repetitions), then
// prints the targets with the ratios measured in this run and whether each
// is met. With --summary_instructions=FILE it runs nothing and prints the
// targets for the instruction counts in FILE instead (scripts/bench-instructions
// writes it from callgrind).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "bench/targets.h"

// ---- Counting heap allocations ------------------------------------------------

namespace {
std::atomic<long> newCount{0};

void* CountedAllocation(size_t size) {
  newCount.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
}  // namespace

long BenchNewCount() { return newCount.load(std::memory_order_relaxed); }

void* operator new(size_t size) { return CountedAllocation(size); }
void* operator new[](size_t size) { return CountedAllocation(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace {

// ---- Collecting the results ---------------------------------------------------

// Hands every report to the display reporter that Google Benchmark's flags
// choose (console, JSON or CSV), and keeps each benchmark's figures: the
// median of repeated runs, or the single run when there is no repetition.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  CollectingReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

  Figures figures{Figures::kTime, {}};

  // Whether the display is the console's table, which the summary may follow
  // on the same stream without spoiling a machine-readable output.
  bool DisplaysConsole() const { return dynamic_cast<const benchmark::ConsoleReporter*>(display_.get()) != nullptr; }

  bool ReportContext(const Context& context) override {
    display_->SetOutputStream(&GetOutputStream());
    display_->SetErrorStream(&GetErrorStream());
    return display_->ReportContext(context);
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = run.run_name.str();
      if (!median && medians_.count(name) != 0) continue;
      Figure figure;
      figure.value = run.GetAdjustedRealTime() * NanosecondsPer(run.time_unit);
      for (const auto& [counterName, counter] : run.counters) figure.counters[counterName] = counter.value;
      figures.values[name] = figure;
      if (median) medians_.insert(name);
    }
    display_->ReportRuns(runs);
  }

  void Finalize() override { display_->Finalize(); }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  std::set<std::string> medians_;

  static double NanosecondsPer(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
    }
    return 1;
  }
};

constexpr const char* kSummaryOption = "--summary_instructions=";

// Reads "NAME INSTRUCTIONS" lines; false when the file cannot be read.
bool ReadInstructions(const char* path, Figures& figures) {
  std::ifstream in(path);
  if (!in) return false;
  std::string name;
  double value = 0;
  while (in >> name >> value) figures.values[name].value = value;
  return in.eof();
}

void PrintUsage() {
  std::printf(
      "quillets-bench: key checks, compiles and start-up of the module beside hand-written\n"
      "checks of the same rules; every Google Benchmark flag applies. Runs each benchmark\n"
      "five times and summarises medians unless --benchmark_repetitions is given.\n"
      "  %sFILE  print the targets for the instruction counts in FILE\n"
      "      (lines \"NAME INSTRUCTIONS\", as scripts/bench-instructions writes them)\n\n",
      kSummaryOption);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, kSummaryOption, std::strlen(kSummaryOption)) == 0) {
      Figures figures{Figures::kInstructions, {}};
      const char* path = arg + std::strlen(kSummaryOption);
      if (!ReadInstructions(path, figures)) {
        std::fprintf(stderr, "quillets-bench: cannot read the instruction counts in \"%s\"\n", path);
        return 2;
      }
      PrintTargets(figures, stdout);
      return 0;
    }
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) PrintUsage();
    repetitionsGiven = repetitionsGiven || std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
  }
  // Five runs of each benchmark and their median, unless the command line
  // asks for something else: the machine may be busy with other work.
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  if (!repetitionsGiven) args.insert(args.begin() + 1, {repetitions, aggregatesOnly});
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RegisterNativeBenchmarks();
  RegisterCheckBenchmarks();
  RegisterCompileBenchmarks();
  RegisterStartupBenchmarks();
#ifdef QUILLETS_BENCH_LUA
  RegisterLuaBenchmarks();
#endif
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // After a console table the summary follows it; after JSON or CSV it goes
  // to standard error, so that standard output stays one document. A listing
  // of the benchmarks runs none and has no summary.
  if (!reporter.figures.values.empty()) PrintTargets(reporter.figures, reporter.DisplaysConsole() ? stdout : stderr);
  benchmark::Shutdown();
  return 0;
}
