// Shared set-up of the fuzz targets: a fresh host and module for every input,
// a fixed clock, and a few users who differ in every fact a Quillet tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "host/host.h"
#include "refhost/host_state.h"
#include "shell/shell.h"
#include "tests/support/programs.h"

namespace fuzz {

constexpr int kUsers = 3;

inline HostUser MakeUser(const char* name, const char* usrclass, char sex, const char* birthdate, int32_t credits,
                         uint16_t days, uint16_t baud, bool exempt, int16_t channel, const char* page,
                         const char* parent, std::vector<std::string> keys) {
  HostUser user;
  std::snprintf(user.account.userid, sizeof user.account.userid, "%s", name);
  std::snprintf(user.account.usrclass, sizeof user.account.usrclass, "%s", usrclass);
  user.account.sex = sex;
  std::snprintf(user.account.birthdate, sizeof user.account.birthdate, "%s", birthdate);
  user.account.credits = credits;
  user.account.days = days;
  user.connection.baud = baud;
  user.connection.ansi = exempt ? 1 : 0;
  user.connection.terminal = 1;
  user.flagsRecord.flags = exempt ? HOST_FLAG_EXEMPT : 0;
  user.channel = channel;
  user.group = static_cast<int16_t>(channel / 2);
  std::snprintf(user.page.name, sizeof user.page.name, "%s", page);
  std::snprintf(user.page.parent, sizeof user.page.parent, "%s", parent);
  user.keys = std::move(keys);
  return user;
}

// Forgets everything of the last input and sets up the users and the clock.
inline void FreshHost() {
  ResetModule();
  HostReset();
  HostSetClock(HostMoment(1995, 3, 15, 23, 59));
  HostAddUser(MakeUser("Sysop", "SYSOP", 'M', "03/15/60", 5000, 120, 14400, true, 0, "MAIN", "", {"SYSOP", "VIP"}));
  HostAddUser(MakeUser("Alice", "USER", 'F', "03/16/77", -1, 65535, 65535, false, -3, "?", "MAIN", {"VIP", "QL_FUZZ"}));
  HostAddUser(MakeUser("Guest", "GUEST", 'm', "bad", 0, 0, 300, false, 32767, "", "", {}));
}

// Starts the module with the standard options and the given file
// specification for the macro files.
inline void StartModule(const std::string& keyfiles) {
  HostSetOptions({"", "SYSOP", "", "QL_", keyfiles, "LOCK", "PASS"});
  _INIT__QL();
}

// A new Quillet compiled from a copy of text (at most 2047 characters), made
// as the loader makes one, at the front of the registry.
inline void CompileQuillet(const char* name, const uint8_t* data, size_t size) {
  char buffer[MACRO_BUFFER_SIZE] = {};
  std::memcpy(buffer, data, size < MACRO_BUFFER_SIZE - 1 ? size : MACRO_BUFFER_SIZE - 1);
  KeyProgram* key = NewKeyProgram(name);
  CompileMacroText(buffer);
  EnsureWorkStack(key->count);
  LinkKeyProgram(key);
  PrepareRunForm(key);  // as the loader does: checks without the trace run it
}

// A key check must answer 0 or 1, whatever the program.
inline void CheckAllUsers(const char* key) {
  for (int16_t user = 0; user < kUsers; ++user) {
    const int answer = HostCheckKey(user, key);
    if (answer != 0 && answer != 1) __builtin_trap();
  }
}

// Every user's answer to a check of key, and what it wrote on the audit trail.
inline std::string AnswersAndAudit(const char* key) {
  HostClearRecords();
  std::string out;
  for (int16_t user = 0; user < kUsers; ++user) out += static_cast<char>('0' + HostCheckKey(user, key));
  for (const HostAuditEntry& entry : HostAuditLog()) out += "\n" + entry.summary + "|" + entry.detail;
  return out;
}

// Checks without the trace must answer and report the same by the program's
// run form as by its code words; traps when they do not.
inline void ExpectRunFormAgrees(KeyProgram* key, const char* check) {
  if (key->runWords <= 0 || Settings.DebugTrace != 0) return;
  const bool recording = HostIsRecording();
  HostStartRecording();
  const std::string byRunForm = AnswersAndAudit(check);
  const int16_t runWords = key->runWords;
  key->runWords = 0;
  const std::string byCodeWords = AnswersAndAudit(check);
  key->runWords = runWords;
  HostClearRecords();
  if (!recording) HostStopRecording();
  if (byRunForm != byCodeWords) __builtin_trap();
}

}  // namespace fuzz
