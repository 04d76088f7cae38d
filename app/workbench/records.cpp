// What the module wrote around one load or one check, what "/qlload dump"
// shows, and the loads of the module's start-up placed in their files.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/common/program.h"
#include "app/workbench/board_names.h"
#include "app/workbench/dump.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "app/workbench/records.h"
#include "app/workbench/text.h"
#include "app/workbench/workbench.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

Startup StartupLoads;

namespace {

int quietDepth = 0;

}  // namespace

// The RPN tokens of a text with their offsets, lower case, the header
// dropped: the units the RPN compiler reads, in its order.
std::vector<RpnToken> RpnTokens(const std::string& text) {
  std::vector<RpnToken> tokens;
  const char* delimiters = RPN_DELIMITERS;
  size_t i = 0;
  bool header = true;
  while (i < text.size()) {
    i = text.find_first_not_of(delimiters, i);
    if (i == std::string::npos) break;
    size_t end = text.find_first_of(delimiters, i);
    if (end == std::string::npos) end = text.size();
    if (!header) {
      std::string token = text.substr(i, end - i);
      for (char& c : token)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      tokens.push_back({token, i});
    }
    header = false;
    i = end;
  }
  return tokens;
}

bool IsRpnText(const std::string& text) { return text.compare(0, RPN_HEADER_LENGTH, RPN_HEADER) == 0; }

std::vector<ModuleEntry> Record(bool quiet, const std::function<void()>& what) {
  // The outermost call turns the host's records on for its span alone and
  // forgets them after, so that a long session stays flat.
  const bool started = !HostIsRecording();
  if (started) HostStartRecording();
  const size_t audit = HostAuditLog().size();
  const size_t console = HostConsoleLog().size();
  if (quiet && quietDepth++ == 0) HostSetSinks(HostSinks{});
  what();
  if (quiet && --quietDepth == 0) HostSetSinks(Program.sinks);
  std::vector<ModuleEntry> entries = EntriesSince(audit, console);
  if (started) {
    HostStopRecording();
    HostClearRecords();
  }
  return entries;
}

std::vector<ModuleEntry> EntriesSince(size_t audit, size_t console) {
  std::vector<ModuleEntry> entries;
  const std::vector<HostAuditEntry>& log = HostAuditLog();
  for (size_t i = audit; i < log.size(); ++i)
    entries.push_back({false, log[i].summary, log[i].detail});
  const std::vector<std::string>& lines = HostConsoleLog();
  for (size_t i = console; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (!line.empty() && line.back() == '\n') line.pop_back();
    entries.push_back({true, line, ""});
  }
  return entries;
}

std::vector<std::string> SysopLine(const std::string& line) {
  std::vector<std::string> sends;
  Record(true, [&] {
    const size_t mark = HostSendLog().size();
    HostSetInputLine(line);
    HostOfferCommand(HOST_CONSOLE_USER);
    const std::vector<HostSendRecord>& log = HostSendLog();
    for (size_t i = mark; i < log.size(); ++i) sends.push_back(log[i].text);
  });
  return sends;
}

// Asked as the host's own console user. The listing is not shown: the output
// sink is off for the call, and its sends are recorded for the call alone and
// read back.
bool ListQuillets(std::vector<std::string>* names, std::string* error) {
  const bool wasRecording = HostIsRecording();
  const size_t mark = wasRecording ? HostSendLog().size() : 0;
  if (!wasRecording) {
    HostClearRecords();
    HostStartRecording();
  }
  HostSinks quiet = Program.sinks;
  quiet.output = nullptr;
  HostSetSinks(quiet);
  HostSetInputLine("/qlload list");
  const int taken = HostOfferCommand(HOST_CONSOLE_USER);
  HostSetSinks(Program.sinks);

  const std::vector<HostSendRecord>& sends = HostSendLog();
  std::vector<std::string> texts;
  for (size_t i = mark; i < sends.size(); ++i) texts.push_back(sends[i].text);
  const bool answered = taken != 0 && workbench::ReadList(texts, 0, names);
  if (!wasRecording) {
    HostStopRecording();
    HostClearRecords();
  }
  // The host's console user holds every key but the module's own: a command
  // key with the key prefix is a Quillet's, and may lock the host out.
  const std::string& commandKey = Option(OPTION_CMDKEY);
  if (!answered && HostCheckKey(HOST_CONSOLE_USER, commandKey.c_str()) == 0)
    *error = "the module refused \"/qlload list\" to the host: its command key CMDKEY " +
             commandKey + " is a Quillet's key " +
             (Program.keyPrefix.empty()
                  ? std::string("(KEYPFX is empty, so every key is one); give KEYPFX a prefix")
                  : "(it begins with KEYPFX " + Program.keyPrefix +
                        "); give CMDKEY a key without the prefix");
  else if (!answered)
    *error = "the module did not answer \"/qlload list\"; check that --module names VE_VO.so";
  return answered;
}

const CompiledQuillet* ModuleDump::Find(const std::string& name) const {
  if (indexed_ != quillets.size()) {
    index_.clear();
    for (size_t i = 0; i < quillets.size(); ++i) index_.emplace(Upper(quillets[i].name), i);
    indexed_ = quillets.size();
  }
  const auto found = index_.find(Upper(name));
  return found == index_.end() ? nullptr : &quillets[found->second];
}

std::vector<std::string> ModuleDump::Names() const {
  std::vector<std::string> names;
  names.reserve(quillets.size());
  for (const CompiledQuillet& q : quillets) names.push_back(q.name);
  return names;
}

bool BoardNames::HoldsKey(const std::string& key) const { return keySet.count(Upper(key)) != 0; }
bool BoardNames::HasClass(const std::string& name) const { return classSet.count(Upper(name)) != 0; }

const BoardNames& UserNames() {
  static BoardNames names;
  static bool gathered = false;
  if (!gathered) {
    gathered = true;
    for (int u = 0; u < HostUserCount(); ++u) {
      const HostUser* user = HostUserByNumber(static_cast<int16_t>(u));
      for (const std::string& key : user->keys)
        if (names.keySet.insert(Upper(key)).second) names.keys.push_back(key);
      if (names.classSet.insert(Upper(user->account.usrclass)).second)
        names.classes.push_back(user->account.usrclass);
    }
  }
  return names;
}

bool ReadDump(ModuleDump* dump, std::string* error) {
  if (!ReadDumpSends(SysopLine("/qlload dump"), &dump->quillets, &dump->strings)) {
    *error = "the module did not answer \"/qlload dump\"; check that --module names VE_VO.so";
    return false;
  }
  return true;
}

std::string MacroText(const std::string& path, bool* opened, size_t* fullSize) {
  // No more is read than the module reads: the file's size comes from the
  // file system, so that a huge file costs no more than a small one.
  std::string text;
  *fullSize = 0;
  FILE* file = HostOpenFile(path.c_str(), "rt");
  *opened = file != nullptr;
  if (file == nullptr) return text;
  struct stat info{};
  if (fstat(fileno(file), &info) == 0) *fullSize = static_cast<size_t>(info.st_size);
  text.resize(MACRO_TEXT_LIMIT);
  size_t got = 0;
  for (size_t n; got < text.size() && (n = HostReadFile(text.data() + got, 1, text.size() - got, file)) > 0;)
    got += n;
  HostCloseFile(file);
  text.resize(got);
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  text.shrink_to_fit();  // a short text keeps no room for the longest
  return text;
}

bool ReadAtMost(FILE* file, size_t limit, std::string* text) {
  text->clear();
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    if (text->size() + n > limit) {
      text->clear();
      return false;
    }
    text->append(buffer, n);
  }
  return true;
}

std::string SizeText(size_t bytes) {
  constexpr size_t kKiB = 1024, kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

void LineColumn(const std::string& text, size_t offset, int* line, int* column) {
  *line = 1;
  *column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++*line;
      *column = 1;
    } else {
      ++*column;
    }
  }
}

std::vector<Load> SplitLoads(const std::vector<ModuleEntry>& entries,
                             const std::vector<std::string>& paths) {
  std::vector<Load> loads;
  bool reloadAwaitsOpen = false;
  for (const ModuleEntry& entry : entries) {
    if (entry.console) continue;
    std::string quillet, path;
    const LoadEntry kind = ReadLoadEntry(entry, &quillet, &path);
    const bool reload = kind == LoadEntry::reload;
    const bool openFailed = kind == LoadEntry::openFailed;
    // A new Quillet refused before its file is opened (the registry is full).
    const bool refused = kind == LoadEntry::refused;
    // A reload names its Quillet before it opens the file: a failed open
    // right after it, of its own file, is the same load.
    const bool reloadFailed = openFailed && reloadAwaitsOpen && !loads.empty() &&
                              loads.size() <= paths.size() && path == paths[loads.size() - 1];
    if (reload || kind == LoadEntry::fresh || (openFailed && !reloadFailed) || refused) {
      Load load;
      if (!openFailed && !refused) load.quillet = quillet;
      loads.push_back(std::move(load));
    }
    reloadAwaitsOpen = reload;
    if (loads.empty()) continue;
    Load& load = loads.back();
    load.entries.push_back(entry);
    if (openFailed || refused) load.opened = false;
    // A reload whose file did not open keeps the Quillet, and names it.
    if (kind == LoadEntry::kept) load.quillet = quillet;
    if (IsModuleError(entry)) load.problems.push_back({entry.detail, "", 0, 0, std::string::npos, false});
  }
  // A text is read only for a load that reported a problem: start-up costs
  // no second read of every file, and holds no copy of every text.
  const auto readText = [&](Load& load) {
    if (load.textRead) return;
    bool opened = false;
    size_t size = 0;
    load.problemText = MacroText(load.path, &opened, &size);
    load.textRead = true;
  };
  for (size_t k = 0; k < loads.size() && k < paths.size(); ++k) {
    Load& load = loads[k];
    load.path = paths[k];
    if (!load.problems.empty()) readText(load);
    for (Problem& problem : load.problems) {
      const unsigned n = CharacterOf(problem.message);
      if (n == 0) continue;
      problem.offset = n - 1;
      LineColumn(load.problemText, n - 1, &problem.line, &problem.column);
    }
  }

  // The RPN compiler's console lines, each placed at the next token of its
  // text among the loads: a token is compiled the same wherever it stands, so
  // the lines come in the order of those tokens. The tokens of a text are
  // made when the search reaches it and dropped when it has passed it.
  size_t load = 0, token = 0;
  std::vector<RpnToken> tokens;  // of loads[load]
  bool tokenized = false;
  const auto tokenize = [&](size_t k) {
    tokens.clear();
    tokenized = true;
    if (k >= paths.size()) return;
    const bool hadText = loads[k].textRead;
    readText(loads[k]);
    if (IsRpnText(loads[k].problemText)) tokens = RpnTokens(loads[k].problemText);
    if (!hadText && tokens.empty()) {  // no line of this text to place: forgotten again
      loads[k].problemText.clear();
      loads[k].textRead = false;
    }
  };
  for (const ModuleEntry& entry : entries) {
    ConsoleToken line;
    if (!entry.console || !ReadConsoleToken(entry.summary, &line)) continue;
    const std::string& text = line.token;
    // The next token of this text, from where the last line was placed.
    const size_t placedLoad = load, placedToken = token;
    bool found = false;
    while (load < loads.size() && !found) {
      if (!tokenized) tokenize(load);
      for (; token < tokens.size() && !found; ++token) found = tokens[token].text == text;
      if (!found) {
        ++load;
        token = 0;
        tokenized = false;
      }
    }
    if (!found) {  // the text has changed since: the next line is sought from the same place
      load = placedLoad;
      token = placedToken;
      tokenized = false;
      continue;
    }
    const size_t t = token - 1;
    Problem problem{line.words, text, 0, 0, tokens[t].offset, line.warning};
    LineColumn(loads[load].problemText, tokens[t].offset, &problem.line, &problem.column);
    loads[load].problems.push_back(problem);
    loads[load].entries.push_back(entry);
  }
  // A text read only for its tokens, in which no line was placed, is not kept.
  for (Load& each : loads)
    if (each.textRead && each.problems.empty()) {
      each.problemText.clear();
      each.textRead = false;
    }
  return loads;
}

std::string TextOf(const Load& load) {
  if (load.textRead) return load.problemText;
  bool opened = false;
  size_t size = 0;
  return MacroText(load.path, &opened, &size);
}

Load LoadOne(const std::string& path) {
  const std::vector<ModuleEntry> entries =
      Record(true, [&] { SysopLine("/qlload " + path); });
  std::vector<Load> loads = SplitLoads(entries, {path});
  if (loads.empty()) {
    Load load;
    load.path = path;
    return load;
  }
  return loads.front();
}

std::vector<std::string> KeyFiles() {
  // Searched once, as start-up searched them: a command serves one board, and
  // a search of a large directory costs a pass over it and a sort.
  static std::vector<std::string> files;
  static bool searched = false;
  if (searched) return files;
  searched = true;
  const std::string& spec = Option(OPTION_KEYFILES);
  const std::string dir = KeyFileDirectory();
  HostFindRecord record{};
  for (int found = HostFindFirst(&record, spec.c_str(), 0); found != 0;
       found = HostFindNext(&record))
    files.push_back(dir + record.name);
  return files;
}

std::string Startup::FileOf(const std::string& quillet) const {
  const Load* load = LoadOf(quillet);
  return load != nullptr ? load->path : "";
}

const Load* Startup::LoadOf(const std::string& quillet) const {
  if (indexed_ != loads.size()) {
    last_.clear();
    for (size_t k = 0; k < loads.size(); ++k) last_[Upper(loads[k].quillet)] = k;
    indexed_ = loads.size();
  }
  const auto found = last_.find(Upper(quillet));
  return found == last_.end() ? nullptr : &loads[found->second];
}

}  // namespace workbench
