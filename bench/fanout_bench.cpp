// A key check whose Quillets fan out: F1 .. F15, each testing the next one's
// key ten times over, the last one rule (a). Run naively that is 10^14
// nested checks; one outermost check runs each Quillet once, so the row costs
// about fifteen short checks.
//
// And two boards as wide as a board can be. check_flood: a root OR-ing 104
// middle Quillets, each OR-ing 157 of 16,200 leaves, each leaf an RPN text
// of 2,047 bytes whose every word pops from the empty stack; the first error
// ends the check. check_budget: the same shape with 2,355 leaves that run
// cleanly, 453 code words each; the check is refused when it has run its
// budget of code words. check_names: 8,000 leaves that each test a key of
// 2,000 bytes through the host, under 55 middles of 146, for a user holding
// 8 keys of the same length that differ only in the last byte: each key test
// makes the host compare the name with every held key to its end, and the
// check is refused when the bytes of the names tested have spent its budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "tests/support/wide_board.h"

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
        text += (i == 0 ? "$KEY_" : " OR $KEY_") + std::string(kKeyPrefix) + "F" + std::to_string(level + 1);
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

using wide_board::kLeavesPerMiddle;
using wide_board::Name;
using wide_board::OrOfKeys;
using wide_board::RepeatedRpn;

// The board of `leaves` leaves of the text `leaf` under middles of
// perMiddle and one root; gives the paths, the root's first.
std::vector<std::string> WideBoard(const std::string& name, int leaves, const std::string& leaf, int perMiddle) {
  const std::string dir = BenchTempDir() + "/" + name;
  std::filesystem::create_directories(dir);
  const int middles = (leaves + perMiddle - 1) / perMiddle;
  std::vector<std::string> paths{dir + "/root.mac"};
  BenchWriteFile(paths.back(), OrOfKeys(kKeyPrefix, 'M', 0, middles));
  for (int m = 0; m < middles; ++m) {
    paths.push_back(dir + "/" + Name('M', m) + ".mac");
    const int first = m * perMiddle;
    BenchWriteFile(paths.back(), OrOfKeys(kKeyPrefix, 'L', first, std::min(perMiddle, leaves - first)));
  }
  for (int l = 0; l < leaves; ++l) {
    paths.push_back(dir + "/" + Name('L', l) + ".mac");
    BenchWriteFile(paths.back(), leaf);
  }
  return paths;
}

// A board's shape and the user its root is checked for.
struct WideShape {
  int leaves;
  std::string leaf;
  int perMiddle = kLeavesPerMiddle;
  std::vector<std::string> keys{};  // the user's keys; none given: the passer's own
};

// Times the check of the root, which locks with exactly one error entry that
// ends as `error` does. The audit trail is recorded for the first check only.
void CheckWide(benchmark::State& state, const std::string& name, const WideShape& shape, const std::string& error) {
  const std::vector<std::string> paths = WideBoard(name, shape.leaves, shape.leaf, shape.perMiddle);
  BenchStartOver(std::filesystem::path(paths.front()).parent_path().string(), paths);
  if (Model.KeyRegistry == nullptr || Model.KeyRegistry->count != static_cast<int>(paths.size())) {
    state.SkipWithError("the registry does not hold every Quillet of the board");
    return;
  }
  const int16_t user = Users.passer;
  if (!shape.keys.empty()) {
    HostUser holder = *HostUserByNumber(user);
    holder.keys = shape.keys;
    HostReplaceUser(user, holder);
  }
  HostSetCurrentUser(user);
  const std::string key = std::string(kKeyPrefix) + "ROOT";
  const int answer = _QL_PSUEDOKEY(user, key.c_str());
  const auto& log = HostAuditLog();
  if (answer != 0 || log.size() != 1 || log[0].detail.size() < error.size() ||
      log[0].detail.compare(log[0].detail.size() - error.size(), error.size(), error) != 0) {
    state.SkipWithError(("the root did not lock with one entry ending in \"" + error + "\"").c_str());
    return;
  }
  HostStopRecording();
  for (auto _ : state) {
    int16_t result = _QL_PSUEDOKEY(user, key.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.counters["quillets"] = static_cast<double>(paths.size());
  state.counters["allocs_per_check"] = AllocationsPerCheck(user, key.c_str(), kAllocProbeChecks);
  HostStartRecording();
}

const std::string kBudgetError =
    " refused: the key check has run its budget of " + std::to_string(CHECK_BUDGET) + " code words and key-name bytes";

const auto* const kFloodRow = benchmark::RegisterBenchmark(
    "check_flood", CheckWide, "flood", WideShape{16200, RepeatedRpn("", " ..")}, " attempt to pop from empty stack");
const auto* const kBudgetRow =
    benchmark::RegisterBenchmark("check_budget", CheckWide, "budget",
                                 WideShape{15 * kLeavesPerMiddle, RepeatedRpn(" $days", " $days or")}, kBudgetError);

// Names of 2,000 bytes: 1,999 A and a last letter.
std::string LongName(char last) { return std::string(1999, 'A') + last; }
const auto* const kNamesRow =
    benchmark::RegisterBenchmark("check_names", CheckWide, "names",
                                 WideShape{8000,
                                           "$KEY_" + LongName('Z'),
                                           146,
                                           {LongName('B'), LongName('C'), LongName('D'), LongName('E'), LongName('F'),
                                            LongName('G'), LongName('H'), LongName('I')}},
                                 kBudgetError);

}  // namespace
