// The world the benchmarks run in: a fresh host with three users and a fixed
// clock, the module started over a directory of macro files, and the figures
// each run leaves for the summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "refhost/host_state.h"

// The two rules every comparison is made on.
inline constexpr const char* kShortRule = "$AGE >= 18 AND $KEY_A";
inline constexpr const char* kLongRule =
    "$AGE .. 18 64 AND $FEMALE AND $NOW .. 100 2259 AND ($CLASS_LEVEL50 OR $KEY_A) AND NOT $KEY_B";

inline constexpr const char* kKeyPrefix = "QL_";

// User numbers, in the order BenchStartHost adds them.
struct BenchUsers {
  int16_t passer;     // passes both rules
  int16_t shortLock;  // of age, but without the key A: fails rule (a)
  int16_t longLock;   // holds A and B: fails rule (b) only at its last term
};
extern BenchUsers Users;

// Forgets host and module, then sets up the users, the fixed clock
// (1995-03-15 12:30, a Wednesday) and the options with KEYFILES = spec.
void BenchStartHost(const std::string& keyfiles);
// BenchStartHost, then the module's start-up over spec.
void BenchStartModule(const std::string& keyfiles);
// The module started over the files of dir; those its start-up did not
// load (paths in name order) are loaded one by one, as its search would.
void BenchStartOver(const std::string& dir, const std::vector<std::string>& paths);
// BenchStartOver the rule directory: SHORT, LONG and LEN4 ... LEN256.
void BenchStartRules();

// A directory made for this run; removed when the program ends.
std::string BenchTempDir();
void BenchWriteFile(const std::string& path, const std::string& text);

// The directory that holds short.mac, long.mac and the check_length programs.
const std::string& RuleDir();
// A directory of n macro files q00000.mac ...; the first holds rule (a), the
// others programs of about 12 code words.
const std::string& RegistryDir(int n);
// The paths of RegistryDir(n)'s files, in name order.
std::vector<std::string> RegistryPaths(int n);

// The facts of the two rules, as a host author writes them over the host
// services; inline, so that each hand-written check compiles them in.
// Age in whole years from the account's birth date and the host's date.
inline int AgeFromHost() {
  int month = 0;
  int day = 0;
  int year = 0;
  HostScanDate(HostUserAccount()->birthdate, &month, &day, &year);
  const uint16_t today = HostToday();
  const int thisMonth = (today / 32) % 16;
  const int thisDay = today % 32;
  int age = 1980 + today / 512 - (year + 1900) - 1;
  if (thisMonth > month || (thisMonth == month && thisDay >= day)) ++age;
  return age;
}

// The time of day as hour * 100 + minute.
inline int NowFromHost() {
  const uint16_t now = HostNow();
  return now / 2048 * 100 + (now / 32) % 64;
}

// Heap allocations (operator new) made by this program so far.
long BenchNewCount();

// Host-allocator calls and operator-new calls during n key checks of key for
// user, divided by n.
double AllocationsPerCheck(int16_t user, const char* key, int n);

void RegisterNativeBenchmarks();
void RegisterCheckBenchmarks();
void RegisterCompileBenchmarks();
void RegisterStartupBenchmarks();
void RegisterLuaBenchmarks();  // built only where Lua 5.4 was found
