// The benchmark program: runs every benchmark, then prints the targets with
// the ratios measured in this run and whether each is met.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_world.h"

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

struct Result {
  double ns;  // real time of one iteration
  std::map<std::string, double> counters;
};

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  explicit CollectingReporter(OutputOptions options) : ConsoleReporter(options) {}
  std::map<std::string, Result> results;
  std::set<std::string> medians;

  // Keeps the median of repeated runs, or the single run when there is no
  // repetition.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = run.run_name.str();
      if (!median && medians.count(name) != 0) continue;
      Result result;
      result.ns = run.GetAdjustedRealTime() * NanosecondsPer(run.time_unit);
      for (const auto& [counterName, counter] : run.counters) result.counters[counterName] = counter.value;
      results[name] = result;
      if (median) medians.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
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

// ---- The targets --------------------------------------------------------------

struct Target {
  std::string what;                  // the figure, as the table shows it
  std::vector<std::string> needs;    // benchmarks the figure is made from
  std::function<double()> measure;   // the figure
  double limit;                      // met when figure <= limit
  const char* unit;                  // "x", "ns", "MB", "allocs"
};

void PrintSummary(const std::map<std::string, Result>& results) {
  auto ns = [&](const std::string& name) { return results.at(name).ns; };
  auto counter = [&](const std::string& name, const std::string& key) {
    const auto& counters = results.at(name).counters;
    auto found = counters.find(key);
    return found != counters.end() ? found->second : -1.0;
  };
  auto ratio = [&](const std::string& a, const std::string& b) {
    return Target{a + " / " + b, {a, b}, [=] { return ns(a) / ns(b); }, 0, "x"};
  };
  auto limited = [](Target target, double limit) {
    target.limit = limit;
    return target;
  };

  std::vector<Target> targets = {
      limited(ratio("check/short", "native_facts/short"), 15),
      limited(ratio("check/long", "native_facts/long"), 25),
      limited(ratio("check/short", "native_host/short"), 1.5),
      limited(ratio("check/short_lock", "native_host/short"), 1.5),
      limited(ratio("check/long", "native_host/long"), 1.5),
      limited(ratio("check/long_lock", "native_host/long"), 1.5),
      limited(ratio("check_registry/10000", "check_registry/10"), 1.2),
      {"(check_length/256 - check_length/4) / 252, in native_facts/short",
       {"check_length/256", "check_length/4", "native_facts/short"},
       [=] { return (ns("check_length/256") - ns("check_length/4")) / 252 / ns("native_facts/short"); },
       1, "x"},
      limited(ratio("compile/long", "check/long"), 10),
      limited(ratio("startup/10000", "readfiles/10000"), 3),
      {"module memory with 10,000 Quillets (startup/10000)", {"startup/10000"},
       [=] { return counter("startup/10000", "module_bytes") / (1024.0 * 1024.0); }, 2, "MB"},
  };
  for (const char* check : {"check/short", "check/short_lock", "check/long", "check/long_lock",
                            "check_registry/10000"})
    targets.push_back({std::string("heap allocations per key check (") + check + ")",
                       {check},
                       [=] { return counter(check, "allocs_per_check"); },
                       0,
                       "allocs"});

  std::printf("\nTargets, from the figures of this run (medians of repeated runs):\n\n");
  std::printf("| %-68s | %12s | %12s | %-4s |\n", "figure", "measured", "target", "met");
  std::printf("|%s|%s|%s|%s|\n", std::string(70, '-').c_str(), std::string(14, '-').c_str(),
              std::string(14, '-').c_str(), std::string(6, '-').c_str());
  int met = 0;
  int missed = 0;
  int absent = 0;
  for (const Target& target : targets) {
    bool present = true;
    for (const std::string& name : target.needs) present = present && results.count(name) != 0;
    char measured[32] = "not run";
    const char* verdict = "-";
    if (present) {
      const double value = target.measure();
      std::snprintf(measured, sizeof measured, "%.2f %s", value, target.unit);
      const bool ok = value >= 0 && value <= target.limit;
      verdict = ok ? "yes" : "NO";
      ++(ok ? met : missed);
    } else {
      ++absent;
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "<= %g %s", target.limit, target.unit);
    std::printf("| %-68s | %12s | %12s | %-4s |\n", target.what.c_str(), measured, limit, verdict);
  }
  std::printf("\n%d targets met, %d missed, %d not run.\n", met, missed, absent);
}

}  // namespace

int main(int argc, char** argv) {
  // Five runs of each benchmark and their median, unless the command line
  // asks for something else: the machine may be busy with other work.
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i)
    repetitionsGiven = repetitionsGiven || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  if (!repetitionsGiven) args.insert(args.begin() + 1, {repetitions, aggregatesOnly});
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  argc = count;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterNativeBenchmarks();
  RegisterCheckBenchmarks();
  RegisterCompileBenchmarks();
  RegisterStartupBenchmarks();
  CollectingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                    : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter.results);
  benchmark::Shutdown();
  return 0;
}
