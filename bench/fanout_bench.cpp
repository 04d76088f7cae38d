// A key check whose Quillets fan out: F1 .. F15, each testing the next one's
// key ten times over, the last one rule (a). Run naively that is 10^14
// nested checks; one outermost check runs each Quillet once, so the row costs
// about fifteen short checks.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "compiler/compiler.h"
#include "evaluator/evaluator.h"

namespace {

constexpr int kFanOut = 10;
constexpr int kAllocProbeChecks = 100;

// The directory of the chain of `levels` Quillets, and their paths.
std::vector<std::string> FanoutFiles(int levels) {
  const std::string dir = BenchTempDir() + "/fanout" + std::to_string(levels);
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int level = 1; level <= levels; ++level) {
    std::string text = kShortRule;
    if (level < levels) {
      text.clear();
      for (int i = 0; i < kFanOut; ++i)
        text += (i == 0 ? "$KEY_" : " OR $KEY_") + std::string(kKeyPrefix) + "F" +
                std::to_string(level + 1);
    }
    paths.push_back(dir + "/f" + std::to_string(level) + ".mac");
    BenchWriteFile(paths.back(), text);
  }
  return paths;
}

void CheckFanout(benchmark::State& state, int levels) {
  const std::vector<std::string> paths = FanoutFiles(levels);
  BenchStartOver(std::filesystem::path(paths.front()).parent_path().string(), paths);
  const int16_t user = Users.passer;
  HostSetCurrentUser(user);
  const std::string key = std::string(kKeyPrefix) + "F1";
  if (_QL_PSUEDOKEY(user, key.c_str()) != 1 || !HostAuditLog().empty()) {
    state.SkipWithError("unexpected answer or audit entry for the fan-out chain");
    return;
  }
  for (auto _ : state) {
    int16_t answer = _QL_PSUEDOKEY(user, key.c_str());
    benchmark::DoNotOptimize(answer);
  }
  state.counters["quillets"] = levels;
  state.counters["allocs_per_check"] = AllocationsPerCheck(user, key.c_str(), kAllocProbeChecks);
}

const auto* const kFanoutRow = benchmark::RegisterBenchmark("check_fanout/15", CheckFanout, 15);

}  // namespace
