// Hand-written checks of the two rules, the yardsticks of the key check:
// native_facts over a struct of facts already at hand (the physical limit),
// native_host over the same host services the module calls.
#include <benchmark/benchmark.h>
#include <strings.h>

#include "bench/bench_world.h"
#include "host/host.h"

namespace {

// The facts of one user and one moment, decoded.
struct UserFacts {
  int age;
  char sex;
  // 22:59 becomes 2259, so the long rule's bounds of 100 and 2259 admit 01:00 through 22:59, both
  // included.
  int now;            // hour * 100 + minute
  char usrclass[16];  // class name
  bool keyA;
  bool keyB;
};

__attribute__((noinline)) int FactsShort(const UserFacts* f) { return f->age >= 18 && f->keyA; }

// The class is compared before keyA is read, so a LEVEL50 user passes that clause without the key;
// keyB refuses either way.
__attribute__((noinline)) int FactsLong(const UserFacts* f) {
  return f->age >= 18 && f->age <= 64 && f->sex == 'F' && f->now >= 100 && f->now <= 2259 &&
         (strcasecmp(f->usrclass, "LEVEL50") == 0 || f->keyA) && !f->keyB;
}

__attribute__((noinline)) int HostShort() { return AgeFromHost() >= 18 && HostHasKey("A"); }

// Applies FactsLong's rule, but each early return spares the host calls behind it: a user of 17
// costs one age lookup and no key check.
__attribute__((noinline)) int HostLong() {
  const int age = AgeFromHost();
  if (age < 18 || age > 64) return 0;
  const HostAccount* account = HostUserAccount();
  if (account->sex != 'F') return 0;
  const int now = NowFromHost();
  if (now < 100 || now > 2259) return 0;
  if (!HostSameText(HostClassName(account->usrclass), "LEVEL50") && !HostHasKey("A")) return 0;
  return !HostHasKey("B");
}

// The host must be started and the user set before any fact is read. The copy is made once, so the
// timed loop over it calls no host service.
UserFacts PasserFacts() {
  BenchStartHost("");
  HostSetCurrentUser(Users.passer);
  UserFacts facts{};
  facts.age = AgeFromHost();
  facts.sex = HostUserAccount()->sex;
  facts.now = NowFromHost();
  std::snprintf(facts.usrclass, sizeof facts.usrclass, "%s", HostUserAccount()->usrclass);
  facts.keyA = HostHasKey("A") != 0;
  facts.keyB = HostHasKey("B") != 0;
  return facts;
}

void NativeFacts(benchmark::State& state, int (*check)(const UserFacts*)) {
  UserFacts facts = PasserFacts();
  const UserFacts* input = &facts;
  if (check(input) != 1) state.SkipWithError("the passing user does not pass");
  for (auto _ : state) {
    // Makes the compiler treat the pointer and the facts behind it as used here, so the check
    // cannot be worked out once and moved out of the loop.
    benchmark::DoNotOptimize(input);
    int answer = check(input);
    benchmark::DoNotOptimize(answer);
  }
}

void NativeHost(benchmark::State& state, int (*check)()) {
  BenchStartHost("");
  HostSetCurrentUser(Users.passer);
  // Once an error is set, the loop below runs no iterations, so a wrong answer yields no timing.
  if (check() != 1) state.SkipWithError("the passing user does not pass");
  for (auto _ : state) {
    int answer = check();
    benchmark::DoNotOptimize(answer);
  }
}

}  // namespace

void RegisterNativeBenchmarks() {
  // PrintTargets looks figures up by these exact names; a renamed benchmark leaves its ratios "not
  // run".
  benchmark::RegisterBenchmark("native_facts/short", NativeFacts, FactsShort);
  benchmark::RegisterBenchmark("native_facts/long", NativeFacts, FactsLong);
  benchmark::RegisterBenchmark("native_host/short", NativeHost, HostShort);
  benchmark::RegisterBenchmark("native_host/long", NativeHost, HostLong);
}
