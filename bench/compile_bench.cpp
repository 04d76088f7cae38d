// Compiling the two rules, and the module's start-up over 10,000 macro files
// beside a plain loop that only opens, reads and closes them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_world.h"
#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "shell/shell.h"

namespace {

constexpr int kStartupFiles = 10000;
constexpr int kCompilesPerCleanup = 4096;

// Drops the texts that compiles added to the string stack after the first
// `keep`, so that repeated compiles do not fill it.
void TrimStringStack(int32_t keep) {
  for (int32_t i = keep; i < Model.StringCount; ++i) HostRelease(Model.strings[i]);
  Model.StringCount = keep;
}

// Recompiles text into the Quillet `name` again and again, as a reload does:
// the program is emptied and its text compiled anew.
void Compile(benchmark::State& state, const char* text, const char* name) {
  BenchStartRules();
  KeyProgram* key = FindKeyProgram(name);
  if (key == nullptr) {
    state.SkipWithError("no Quillet to compile into");
    return;
  }
  Model.CurrentKey = key;
  HostClearRecords();
  const int32_t keep = Model.StringCount;
  const size_t size = std::strlen(text) + 1;
  char buffer[MACRO_BUFFER_SIZE];
  int done = 0;
  for (auto _ : state) {
    std::memcpy(buffer, text, size);
    key->count = 0;
    int16_t result = CompileMacroText(buffer);
    benchmark::DoNotOptimize(result);
    if (++done == kCompilesPerCleanup) {
      state.PauseTiming();
      TrimStringStack(keep);
      done = 0;
      state.ResumeTiming();
    }
  }
  TrimStringStack(keep);
  state.counters["words"] = key->count;
  if (!HostAuditLog().empty()) state.SkipWithError("the compile wrote to the audit trail");
}

void Startup(benchmark::State& state) {
  const std::string spec = RegistryDir(kStartupFiles) + "/*.mac";
  for (auto _ : state) {
    state.PauseTiming();
    BenchStartHost(spec);
    state.ResumeTiming();
    _INIT__QL();
  }
  const int loaded = Model.KeyRegistry != nullptr ? Model.KeyRegistry->count : 0;
  long words = 0;
  if (Model.KeyRegistry != nullptr)
    for (auto* key = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); key != nullptr;
         key = static_cast<KeyProgram*>(ListNext(key)))
      words += key->count;
  state.counters["quillets"] = loaded;
  state.counters["words_per_quillet"] = loaded > 0 ? static_cast<double>(words) / loaded : 0;
  state.counters["module_bytes"] = static_cast<double>(HostBytesHeld());
  if (loaded != kStartupFiles) state.SkipWithError("start-up did not load every file");
}

// Opens, reads and closes every file once: one iteration of readfiles, a
// function of its own so that callgrind can count it.
__attribute__((noinline)) void ReadAllFiles(const std::vector<std::string>& paths) {
  char buffer[MACRO_BUFFER_SIZE];
  for (const std::string& path : paths) {
    FILE* file = std::fopen(path.c_str(), "rt");
    if (file == nullptr) continue;
    size_t read = std::fread(buffer, 1, sizeof buffer, file);
    benchmark::DoNotOptimize(read);
    benchmark::DoNotOptimize(buffer);
    std::fclose(file);
  }
}

void ReadFiles(benchmark::State& state) {
  const std::vector<std::string> paths = RegistryPaths(kStartupFiles);
  for (auto _ : state) ReadAllFiles(paths);
  state.counters["files"] = static_cast<double>(paths.size());
}

}  // namespace

void RegisterCompileBenchmarks() {
  benchmark::RegisterBenchmark("compile/short", Compile, kShortRule, "SHORT");
  benchmark::RegisterBenchmark("compile/long", Compile, kLongRule, "LONG");
}

void RegisterStartupBenchmarks() {
  benchmark::RegisterBenchmark("startup/10000", Startup)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("readfiles/10000", ReadFiles)->Unit(benchmark::kMillisecond);
}
