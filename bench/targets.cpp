// The targets, one list for both kinds of figures: the ratios hold for times
// and for instruction counts alike; a limit in nanoseconds, megabytes or
// allocations only for a timed run, a limit in instructions only for counts.
#include "bench/targets.h"

#include <functional>
#include <string>
#include <vector>

namespace {

struct Target {
  std::string what;                 // the figure, as the table shows it
  std::vector<std::string> needs;   // benchmarks the figure is made from
  std::function<double()> measure;  // the figure
  double limit;                     // met when 0 <= figure <= limit
  const char* unit;                 // "x", "ns", "Ir", "MB", "allocs"
};

std::vector<Target> Targets(const Figures& figures) {
  const bool timed = figures.kind == Figures::kTime;
  auto value = [&figures](const std::string& name) { return figures.values.at(name).value; };
  auto counter = [&figures](const std::string& name, const std::string& key) {
    const auto& counters = figures.values.at(name).counters;
    const auto found = counters.find(key);
    return found != counters.end() ? found->second : -1.0;
  };
  auto ratio = [=](const std::string& a, const std::string& b, double limit) {
    return Target{a + " / " + b, {a, b}, [=] { return value(a) / value(b); }, limit, "x"};
  };
  auto most = [=](const std::string& name, double limit, const char* unit) {
    return Target{name, {name}, [=] { return value(name); }, limit, unit};
  };

  std::vector<Target> targets = {
      ratio("check/short", "native_facts/short", 15),
      ratio("check/long", "native_facts/long", 25),
      ratio("check/short", "native_host/short", 1.3),
      ratio("check/short_lock", "native_host/short", 1.3),
      ratio("check/long", "native_host/long", 1.3),
      ratio("check/long_lock", "native_host/long", 1.3),
      ratio("check/short", "lua/short", 1),
      ratio("check/long", "lua/long", 1),
      ratio("check_registry/10000", "check_registry/10", 1.2),
      {"(check_length/256 - check_length/4) / 252, in native_facts/short",
       {"check_length/256", "check_length/4", "native_facts/short"},
       [=] { return (value("check_length/256") - value("check_length/4")) / 252 / value("native_facts/short"); },
       1,
       "x"},
      ratio("compile/long", "check/long", 10),
  };
  if (timed) {
    targets.push_back(most("check_fanout/15", 1000, "ns"));
    // The widest boards: no check of any board takes more than 10 ms.
    for (const char* wide : {"check_budget", "check_names"})
      targets.push_back({wide, {wide}, [=] { return value(wide) / 1e6; }, 10, "ms"});
    // The files' reading is mostly the kernel's work, which callgrind does not count.
    targets.push_back(ratio("startup/10000", "readfiles/10000", 3));
    targets.push_back({"module memory with 10,000 Quillets (startup/10000)",
                       {"startup/10000"},
                       [=] { return counter("startup/10000", "module_bytes") / (1024.0 * 1024.0); },
                       2,
                       "MB"});
    for (const char* check :
         {"check/short", "check/short_lock", "check/long", "check/long_lock", "check_registry/10000"})
      targets.push_back({std::string("heap allocations per key check (") + check + ")",
                         {check},
                         [=] { return counter(check, "allocs_per_check"); },
                         0,
                         "allocs"});
  } else {
    // 1.3 x the hand-written check over the host's services (185 and 354),
    // as a count of its own: the ratio above is the target, this the figure
    // it gives.
    targets.push_back(most("check/short", 240, "Ir"));
    targets.push_back(most("check/long", 460, "Ir"));
    // 140 nested checks, each through the host's key check: about 185 a check.
    targets.push_back(most("check_fanout/15", 26000, "Ir"));
    // No more than 2% over what the compilers took before the key checks
    // were made faster the third time (3,110 and 10,200).
    targets.push_back(most("compile/short", 3172, "Ir"));
    targets.push_back(most("compile/long", 10404, "Ir"));
  }
  return targets;
}

}  // namespace

void PrintTargets(const Figures& figures, FILE* out) {
  const bool timed = figures.kind == Figures::kTime;
  std::fprintf(out, "\nTargets, from the %s of this run:\n\n",
               timed ? "times (medians of repeated runs)" : "instructions per call (callgrind)");
  std::fprintf(out, "| %-68s | %14s | %14s | %-4s |\n", "figure", "measured", "target", "met");
  std::fprintf(out, "|%s|%s|%s|%s|\n", std::string(70, '-').c_str(), std::string(16, '-').c_str(),
               std::string(16, '-').c_str(), std::string(6, '-').c_str());
  int met = 0;
  int missed = 0;
  int absent = 0;
  for (const Target& target : Targets(figures)) {
    bool present = true;
    for (const std::string& name : target.needs) present = present && figures.values.count(name) != 0;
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
    std::fprintf(out, "| %-68s | %14s | %14s | %-4s |\n", target.what.c_str(), measured, limit, verdict);
  }
  std::fprintf(out, "\n%d targets met, %d missed, %d not run.\n", met, missed, absent);
}
