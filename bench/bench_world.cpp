// Set-up shared by the benchmarks: host, users, clock, options, macro files.
#include "bench/bench_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "shell/shell.h"

// Builds the state the benchmarks measure against: macro files in a temporary directory, a reset
// host with three users, and a module started over those files. BenchStartRules goes through
// BenchStartOver and BenchStartModule down to BenchStartHost, so each start forgets the one before
// and fills Users anew. The rule and registry directories are written on first use and kept for
// later benchmarks of the same run.
BenchUsers Users;

namespace {

// The users differ only in name, birth date and keys. The shared facts matter to the rules: sex F
// meets $FEMALE, and 500 credits make $CREDITS nonzero.
HostUser MakeUser(const char* name, const char* birthdate, std::vector<std::string> keys) {
  HostUser user;
  std::snprintf(user.account.userid, sizeof user.account.userid, "%s", name);
  std::snprintf(user.account.usrclass, sizeof user.account.usrclass, "%s", "LEVEL10");
  std::snprintf(user.account.birthdate, sizeof user.account.birthdate, "%s", birthdate);
  user.account.sex = 'F';
  user.account.credits = 500;
  user.account.days = 40;
  user.connection.baud = 14400;
  user.channel = 3;
  user.keys = std::move(keys);
  std::snprintf(user.page.name, sizeof user.page.name, "%s", "MAIN");
  return user;
}

// Removes the run's directory when the program ends.
struct TempDirOwner {
  std::string path;
  ~TempDirOwner() {
    // The path stays empty when BenchTempDir was never called or could not make its directory.
    if (path.empty()) return;
    std::error_code ignored;
    // The error_code form reports a failed removal through its argument; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path, ignored);
  }
};
TempDirOwner tempDir;

// One of four programs of 11 to 13 code words, for Quillet number i.
std::string FillerRule(int i) {
  char text[128];
  switch (i % 4) {
    case 0: std::snprintf(text, sizeof text, "$AGE >= 21 AND $KEY_K%d AND $CREDITS > 100", i); break;
    case 1: std::snprintf(text, sizeof text, "%s", "$AGE .. 18 64 AND $MALE AND $BAUD >= 2400"); break;
    case 2: std::snprintf(text, sizeof text, "%s", "$NOW .. 800 1800 AND NOT $KEY_GUEST"); break;
    default: std::snprintf(text, sizeof text, "%s", "$DAYS > 30 OR $EXEMPT AND $CHANNEL < 8"); break;
  }
  return text;
}

std::string RegistryFile(const std::string& dir, int i) {
  char name[32];
  // Padding to five digits keeps name order equal to number order: q00009 sorts before q00010,
  // where q9 would sort after q10.
  std::snprintf(name, sizeof name, "q%05d.mac", i);
  return dir + "/" + name;
}

}  // namespace

std::string BenchTempDir() {
  if (tempDir.path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillets-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(2);
    }
    tempDir.path = pattern;
  }
  return tempDir.path;
}

void BenchWriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    std::perror(path.c_str());
    std::exit(2);
  }
  std::fclose(file);
}

void BenchStartHost(const std::string& keyfiles) {
  ResetModule();
  HostReset();
  HostStartRecording();  // the checks below read the audit trail back
  Users.passer = HostAddUser(MakeUser("Passer", "03/15/60", {"FORUM", "VIP", "A"}));
  Users.shortLock = HostAddUser(MakeUser("NoKeyA", "07/04/70", {"FORUM", "VIP"}));
  Users.longLock = HostAddUser(MakeUser("KeyB", "03/15/60", {"FORUM", "A", "B"}));
  // At 12:30 NowFromHost gives 1230, inside the long rule's 100 to 2259. A user born 03/15/60
  // turns 35 on this very day, inside its 18 to 64.
  HostSetClock(HostMoment(1995, 3, 15, 12, 30));
  HostSetOptions({"placeholder", "SYSOP", "placeholder", kKeyPrefix, keyfiles, "LOCK", "PASS"});
}

void BenchStartModule(const std::string& keyfiles) {
  BenchStartHost(keyfiles);
  _INIT__QL();
  // Clears what start-up recorded, since the benchmarks take an empty audit trail as the sign of a
  // clean check.
  HostClearRecords();
}

void BenchStartOver(const std::string& dir, const std::vector<std::string>& paths) {
  BenchStartModule(dir + "/*.mac");
  if (Model.KeyRegistry != nullptr && Model.KeyRegistry->count == static_cast<int>(paths.size())) return;
  for (const std::string& path : paths) LoadMacroFile(path.c_str());
  HostClearRecords();
}

void BenchStartRules() {
  const std::string& dir = RuleDir();
  std::vector<std::string> paths;
  // Name order compares characters, not numbers, so len16 and len256 come before len4.
  for (const char* name : {"len16", "len256", "len4", "len64", "long", "short"})
    paths.push_back(dir + "/" + name + ".mac");
  BenchStartOver(dir, paths);
}

const std::string& RuleDir() {
  static std::string dir;
  if (dir.empty()) {
    dir = BenchTempDir() + "/rules";
    std::filesystem::create_directory(dir);
    BenchWriteFile(dir + "/short.mac", kShortRule);
    BenchWriteFile(dir + "/long.mac", kLongRule);
    // check_length programs: "$AGE >= 18" (4 words), then units of 4 words
    // each, alternating a key lookup with two plain facts.
    for (int words : {4, 16, 64, 256}) {
      std::string text = "$AGE >= 18";
      // For 16 words this adds (16 - 4) / 4 = 3 units: key, facts, key. For 4 words it adds none.
      // Passer meets every term, so no program ends early on a false one.
      for (int unit = 0; unit < (words - 4) / 4; ++unit)
        text += unit % 2 == 0 ? " AND $KEY_A" : " AND $FEMALE AND $CREDITS";
      BenchWriteFile(dir + "/len" + std::to_string(words) + ".mac", text);
    }
  }
  return dir;
}

const std::string& RegistryDir(int n) {
  static std::map<int, std::string> dirs;
  std::string& dir = dirs[n];
  if (dir.empty()) {
    dir = BenchTempDir() + "/registry" + std::to_string(n);
    std::filesystem::create_directory(dir);
    for (int i = 0; i < n; ++i) BenchWriteFile(RegistryFile(dir, i), i == 0 ? std::string(kShortRule) : FillerRule(i));
  }
  return dir;
}

std::vector<std::string> RegistryPaths(int n) {
  const std::string& dir = RegistryDir(n);
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) paths.push_back(RegistryFile(dir, i));
  return paths;
}

double AllocationsPerCheck(int16_t user, const char* key, int n) {
  HostSetCurrentUser(user);
  long hostBefore = HostAllocCount();
  long newBefore = BenchNewCount();
  for (int i = 0; i < n; ++i) _QL_PSUEDOKEY(user, key);
  // Both counters only run upward, so the differences are what the n checks made: 2000 over 1000
  // checks gives 2.0. As the divisor, n must be above zero.
  long made = (HostAllocCount() - hostBefore) + (BenchNewCount() - newBefore);
  return static_cast<double>(made) / n;
}
