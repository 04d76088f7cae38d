// Key checks through the module's entry point: the two rules for users who
// pass and who fail, the cost of the registry's size, and of program length.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_world.h"
#include "compiler/compiler.h"
#include "evaluator/evaluator.h"

namespace {

// Times key checks through _QL_PSUEDOKEY. CheckRule, CheckRegistry and CheckLength each start the
// world afresh, the last two confirm that it has the size their row claims, and all hand over to
// TimeCheck. A wrong set-up or answer skips the row with an error, so no time is reported for the
// wrong work.
constexpr int kAllocProbeChecks = 1000;

// Times _QL_PSUEDOKEY(user, key); the answer must be `expected` and the
// check must write nothing on the audit trail.
void TimeCheck(benchmark::State& state, int16_t user, const std::string& key, int expected) {
  HostSetCurrentUser(user);
  const char* name = key.c_str();
  // One check ahead of the loop proves the answer, so the timed loop needs no test of its own.
  if (_QL_PSUEDOKEY(user, name) != expected || !HostAuditLog().empty()) {
    state.SkipWithError(("unexpected answer or audit entry for " + key).c_str());
    return;
  }
  for (auto _ : state) {
    int16_t answer = _QL_PSUEDOKEY(user, name);
    benchmark::DoNotOptimize(answer);
  }
  // Counted after the loop, so these extra checks do not enter the measured time.
  state.counters["allocs_per_check"] = AllocationsPerCheck(user, name, kAllocProbeChecks);
  HostSetCurrentUser(user);
}

// The user comes as a pointer to member because rows are registered before the host has users; the
// number is read only after BenchStartRules has filled Users.
void CheckRule(benchmark::State& state, const char* key, int16_t BenchUsers::*user, int expected) {
  BenchStartRules();
  TimeCheck(state, Users.*user, key, expected);
}

void CheckRegistry(benchmark::State& state, int quillets) {
  BenchStartOver(RegistryDir(quillets), RegistryPaths(quillets));
  if (Model.KeyRegistry == nullptr || Model.KeyRegistry->count != quillets) {
    state.SkipWithError("the registry does not hold every Quillet");
    return;
  }
  state.counters["quillets"] = quillets;
  // Q00000 holds the short rule at every registry size, so the rows differ in the Quillets around
  // it, not in the program run.
  TimeCheck(state, Users.passer, std::string(kKeyPrefix) + "Q00000", 1);
}

void CheckLength(benchmark::State& state, int words) {
  BenchStartRules();
  const std::string name = "LEN" + std::to_string(words);
  KeyProgram* key = FindKeyProgram(name.c_str());
  if (key == nullptr || key->count != words) {
    state.SkipWithError(("program " + name + " does not have the words it should").c_str());
    return;
  }
  state.counters["words"] = words;
  TimeCheck(state, Users.passer, kKeyPrefix + name, 1);
}

}  // namespace

void RegisterCheckBenchmarks() {
  benchmark::RegisterBenchmark("check/short", CheckRule, "QL_SHORT", &BenchUsers::passer, 1);
  benchmark::RegisterBenchmark("check/short_lock", CheckRule, "QL_SHORT", &BenchUsers::shortLock, 0);
  benchmark::RegisterBenchmark("check/long", CheckRule, "QL_LONG", &BenchUsers::passer, 1);
  benchmark::RegisterBenchmark("check/long_lock", CheckRule, "QL_LONG", &BenchUsers::longLock, 0);
  benchmark::RegisterBenchmark("check_registry/10", CheckRegistry, 10);
  benchmark::RegisterBenchmark("check_registry/10000", CheckRegistry, 10000);
  for (int words : {4, 16, 64, 256})
    benchmark::RegisterBenchmark(("check_length/" + std::to_string(words)).c_str(), CheckLength, words);
}
