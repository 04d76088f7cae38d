// The two rules as a host author would write them in Lua 5.4 instead of
// Quillets: compiled Lua functions over the same host services, fetched per
// call through C functions, each check one lua_pcall.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <lua.hpp>

#include "bench/bench_world.h"
#include "host/host.h"

namespace {

// The chunk takes the facts as its arguments and gives back the rule as a
// function that holds them as upvalues: no global lookup per call.
constexpr const char* kLuaShort =
    "local age, female, now, classis, haskey = ...\n"
    "return function() return age() >= 18 and haskey('A') end\n";
constexpr const char* kLuaLong =
    "local age, female, now, classis, haskey = ...\n"
    "return function()\n"
    "  local years = age()\n"
    "  if years < 18 or years > 64 or not female() then return false end\n"
    "  local time = now()\n"
    "  return time >= 100 and time <= 2259 and (classis('LEVEL50') or haskey('A'))\n"
    "      and not haskey('B')\n"
    "end\n";

constexpr int kAllocProbeChecks = 1000;

long luaAllocations = 0;

// Lua's allocator, counting what it takes.
void* CountingAlloc(void* /*ud*/, void* block, size_t /*old*/, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  ++luaAllocations;
  return std::realloc(block, size);
}

int Age(lua_State* L) {
  lua_pushinteger(L, AgeFromHost());
  return 1;
}
int Female(lua_State* L) {
  lua_pushboolean(L, HostUserAccount()->sex == 'F');
  return 1;
}
int Now(lua_State* L) {
  lua_pushinteger(L, NowFromHost());
  return 1;
}
int ClassIs(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_pushboolean(L, HostSameText(HostClassName(HostUserAccount()->usrclass), name));
  return 1;
}
int HasKey(lua_State* L) {
  lua_pushboolean(L, HostHasKey(luaL_checkstring(L, 1)) != 0);
  return 1;
}

// A Lua state that holds one rule; closes itself.
class LuaRule {
 public:
  explicit LuaRule(const char* text) : L_(lua_newstate(CountingAlloc, nullptr)) {
    if (L_ == nullptr) return;
    luaL_openlibs(L_);
    if (luaL_loadbufferx(L_, text, std::strlen(text), "=rule", "t") != LUA_OK) return;
    for (lua_CFunction fact : {Age, Female, Now, ClassIs, HasKey}) lua_pushcfunction(L_, fact);
    if (lua_pcall(L_, 5, 1, 0) != LUA_OK || !lua_isfunction(L_, -1)) return;
    rule_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
  ~LuaRule() {
    if (L_ != nullptr) lua_close(L_);
  }
  LuaRule(const LuaRule&) = delete;
  LuaRule& operator=(const LuaRule&) = delete;

  bool ready() const { return rule_ != LUA_NOREF; }
  lua_State* state() const { return L_; }
  int rule() const { return rule_; }

 private:
  lua_State* L_;
  int rule_ = LUA_NOREF;
};

// One check: the rule's answer, or -1 when the call failed.
__attribute__((noinline)) int LuaCheck(lua_State* L, int rule) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, rule);
  if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
    lua_pop(L, 1);
    return -1;
  }
  const int answer = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return answer;
}

// One compile of a rule's chunk, dropped again; LUA_OK when it compiled.
__attribute__((noinline)) int LuaCompile(lua_State* L, const char* text, size_t length) {
  const int status = luaL_loadbufferx(L, text, length, "=rule", "t");
  lua_pop(L, 1);
  return status;
}

void TimeLuaChecks(benchmark::State& state, const char* text) {
  BenchStartHost("");
  HostSetCurrentUser(Users.passer);
  LuaRule lua(text);
  if (!lua.ready() || LuaCheck(lua.state(), lua.rule()) != 1) {
    state.SkipWithError("the Lua rule does not load, or the passing user does not pass");
    return;
  }
  for (auto _ : state) {
    int answer = LuaCheck(lua.state(), lua.rule());
    benchmark::DoNotOptimize(answer);
  }
  const long before = luaAllocations + HostAllocCount() + BenchNewCount();
  for (int i = 0; i < kAllocProbeChecks; ++i) LuaCheck(lua.state(), lua.rule());
  const long made = luaAllocations + HostAllocCount() + BenchNewCount() - before;
  state.counters["allocs_per_check"] = static_cast<double>(made) / kAllocProbeChecks;
}

void TimeLuaCompiles(benchmark::State& state, const char* text) {
  LuaRule lua("return function() end");
  const size_t length = std::strlen(text);
  if (!lua.ready() || LuaCompile(lua.state(), text, length) != LUA_OK) {
    state.SkipWithError("the Lua rule does not compile");
    return;
  }
  for (auto _ : state) {
    int status = LuaCompile(lua.state(), text, length);
    benchmark::DoNotOptimize(status);
  }
}

}  // namespace

void RegisterLuaBenchmarks() {
  benchmark::RegisterBenchmark("lua/short", TimeLuaChecks, kLuaShort);
  benchmark::RegisterBenchmark("lua/long", TimeLuaChecks, kLuaLong);
  benchmark::RegisterBenchmark("lua_compile/short", TimeLuaCompiles, kLuaShort);
  benchmark::RegisterBenchmark("lua_compile/long", TimeLuaCompiles, kLuaLong);
}
