// Users, keys and the input line: the current user's data, the host's key
// check, and the command line offered to the module's handlers.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "host/host.h"
#include "refhost/host_state.h"
#include "refhost/state.h"

using refhost::Folded;
using refhost::HostStateRecord;
using refhost::PseudoKey;
using refhost::State;

namespace {

// Handed out when there is no current user, so that a read of the current
// user's data never reaches outside the host's records.
const HostAccount kNoAccount{};

// The text begins with the prefix, ignoring case (the text's end differs from
// every character of the prefix, so nothing past it is read).
bool StartsWithIgnoringCase(const char* text, const std::string& prefix) {
  const char* p = prefix.c_str();
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Folded(text[i]) != Folded(p[i])) return false;
  return true;
}

}  // namespace

int16_t HostCurrentUser() { return State().currentUser; }

int HostInputCount() { return static_cast<int>(State().inputWords.size()); }

const char* const* HostInputWords() { return State().inputPointers.data(); }

namespace {
// The record of the current user, kept beside the number: a key check asks
// for it several times, and the users change far less often.
HostUser* CurrentUserRecord() { return State().current; }

// Makes user the current user; called wherever the number or the user table
// changes, so that the record pointer always matches the number.
void SelectUser(int16_t user) {
  HostStateRecord& s = State();
  s.currentUser = user;
  s.current = user >= 0 && static_cast<size_t>(user) < s.users.size() ? &s.users[static_cast<size_t>(user)] : nullptr;
}

size_t TextLength(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Texts of the same length equal ignoring case.
bool SameLengthIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i] && Folded(a[i]) != Folded(b[i])) return false;
  return true;
}
}  // namespace

const HostAccount* HostUserAccount() {
  HostUser* user = CurrentUserRecord();
  return user != nullptr ? &user->account : &kNoAccount;
}

const HostConnection* HostUserConnection() {
  HostUser* user = CurrentUserRecord();
  if (user != nullptr) return &user->connection;
  HostStateRecord& s = State();
  s.noConnection = HostConnection{};
  s.noConnection.flagsRecord = &s.noFlags;
  s.noFlags = HostFlagsRecord{};
  return &s.noConnection;
}

const int16_t* HostChannelTable() { return State().channels.data(); }

const int16_t* HostGroupTable() { return State().groups.data(); }

const HostPage* HostUserPage(int16_t user) {
  HostUser* record = HostUserByNumber(user);
  return record != nullptr ? &record->page : nullptr;
}

const char* HostClassName(const char* usrclass) { return usrclass; }

int HostHasKey(const char* key) {
  HostStateRecord& s = State();
  // Only a key whose first byte starts some prefix is tested against them.
  if (s.prefixMayStart[static_cast<unsigned char>(key[0])])
    for (const PseudoKey& pseudo : s.pseudoKeys)
      if (StartsWithIgnoringCase(key, pseudo.prefix)) return pseudo.handler(s.currentUser, key);
  if (s.currentUser == HOST_CONSOLE_USER) return 1;
  HostUser* user = CurrentUserRecord();
  if (user == nullptr) return 0;
  const size_t length = TextLength(key);
  if (user->keys.size() > refhost::kKeysScanned) {
    const refhost::FoldedSet& held = s.userIndexes->keys[static_cast<size_t>(s.currentUser)];
    return held.find(std::string_view(key, length)) != held.end() ? 1 : 0;
  }
  // Texts of other lengths cannot be equal ignoring case: only held keys of
  // the key's length are compared.
  for (const std::string& held : user->keys)
    if (held.size() == length && SameLengthIgnoringCase(held.data(), key, length)) return 1;
  return 0;
}

void HostReplaceUser(int16_t number, const HostUser& user) {
  HostStateRecord& s = State();
  if (number < 0 || static_cast<size_t>(number) >= s.users.size()) return;
  const auto at = static_cast<size_t>(number);
  HostUser& replaced = s.users[at];
  const std::string name = replaced.account.userid;
  replaced = user;
  std::snprintf(replaced.account.userid, sizeof replaced.account.userid, "%s", name.c_str());
  replaced.connection.flagsRecord = &replaced.flagsRecord;
  s.channels[at] = user.channel;
  s.groups[at] = user.group;
  if (s.userIndexes != nullptr && at < s.userIndexes->keys.size()) {
    s.userIndexes->keys[at].clear();
    if (replaced.keys.size() > refhost::kKeysScanned)
      s.userIndexes->keys[at].insert(replaced.keys.begin(), replaced.keys.end());
  }
  SelectUser(s.currentUser);
}

int16_t HostAddUser(const HostUser& user) {
  HostStateRecord& s = State();
  const HostUser* before = s.users.data();
  s.users.push_back(user);
  HostUser& added = s.users.back();
  added.connection.flagsRecord = &added.flagsRecord;
  // When the table has moved, every connection record points at its own
  // flags again; otherwise only the new one needed it.
  if (s.users.data() != before)
    for (HostUser& u : s.users) u.connection.flagsRecord = &u.flagsRecord;
  s.channels.push_back(user.channel);
  s.groups.push_back(user.group);
  const auto number = static_cast<int16_t>(s.users.size() - 1);
  if (s.userIndexes == nullptr) s.userIndexes = std::make_unique<refhost::UserIndexes>();
  s.userIndexes->numbers.emplace(added.account.userid, number);  // the first of a name stays
  s.userIndexes->keys.emplace_back();
  if (added.keys.size() > refhost::kKeysScanned)
    s.userIndexes->keys.back().insert(added.keys.begin(), added.keys.end());
  SelectUser(s.currentUser);  // the table may have moved, or now holds the current user
  return number;
}

int HostUserCount() { return static_cast<int>(State().users.size()); }

HostUser* HostUserByNumber(int16_t user) {
  HostStateRecord& s = State();
  if (user < 0 || static_cast<size_t>(user) >= s.users.size()) return nullptr;
  return &s.users[static_cast<size_t>(user)];
}

int16_t HostFindUser(const std::string& nameOrNumber) {
  HostStateRecord& s = State();
  if (s.userIndexes != nullptr) {
    // Names hold no zero byte: a text with one names no user.
    const auto found = s.userIndexes->numbers.find(std::string_view(nameOrNumber.c_str()));
    if (found != s.userIndexes->numbers.end()) return found->second;
  }
  if (!nameOrNumber.empty() && nameOrNumber.size() <= 5 &&
      nameOrNumber.find_first_not_of("0123456789") == std::string::npos) {
    unsigned long n = std::strtoul(nameOrNumber.c_str(), nullptr, 10);
    if (n < s.users.size()) return static_cast<int16_t>(n);
  }
  return -1;
}

void HostSetCurrentUser(int16_t user) { SelectUser(user); }

std::vector<std::string> HostSplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

void HostSetInputLine(const std::string& line) {
  HostStateRecord& s = State();
  s.inputWords = HostSplitWords(line);
  s.inputPointers.clear();
  for (const std::string& word : s.inputWords) s.inputPointers.push_back(word.c_str());
  s.inputPointers.push_back(nullptr);
}

int HostCheckKey(int16_t user, const char* key) {
  HostStateRecord& s = State();
  int16_t saved = s.currentUser;
  SelectUser(user);
  int result = HostHasKey(key);
  SelectUser(saved);
  return result;
}

int HostOfferCommand(int16_t user) {
  HostStateRecord& s = State();
  SelectUser(user);
  for (HostCommandHandler handler : s.commands)
    if (handler() == 1) return 1;
  return 0;
}
