// The board behind the language server: its files compiled and checked
// through the workbench, as lint, analyze, fmt and convert do, over the
// module the host loaded. The unsaved text of an open file is written to a
// scratch file of the same name and loaded in place of the file's own, so
// that every other Quillet that tests it sees the text being edited.
#include "app/lsp/board.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/board_names.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/expression.h"
#include "app/workbench/keys.h"
#include "app/workbench/lint.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/quillet_analysis.h"
#include "app/workbench/records.h"
#include "app/workbench/results.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"
#include "refhost/host_state.h"

namespace lsp {

namespace fs = std::filesystem;
namespace wb = workbench;

Place PlaceOf(const std::string& text, size_t offset) {
  Place p;
  offset = std::min(offset, text.size());
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.character = 0;
    } else {
      ++p.character;
    }
  }
  return p;
}

size_t OffsetOf(const std::string& text, const Place& place) {
  size_t at = 0;
  for (int line = 0; line < place.line && at < text.size(); ++at)
    if (text[at] == '\n') ++line;
  for (int c = 0; c < place.character && at < text.size() && text[at] != '\n'; ++c) ++at;
  return at;
}

namespace {

constexpr const char* kTermQuillet = "lspterm.mac";  // the scratch Quillet a hovered term is checked as

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '#' ||
         c == '?' || c == '-';
}
bool IsSymbolCharacter(char c) {
  return c == '=' || c == '!' || c == '<' || c == '>' || c == '&' || c == '|' || c == '.';
}

// The token that begins at offset: a word (with its '$') or a run of
// operator symbols; its end.
size_t TokenEnd(const std::string& text, size_t at) {
  if (at >= text.size()) return at;
  if (IsSymbolCharacter(text[at])) {
    while (at < text.size() && IsSymbolCharacter(text[at])) ++at;
    return at;
  }
  if (text[at] == '$') ++at;
  while (at < text.size() && IsWordCharacter(text[at])) ++at;
  return at;
}

// The token around offset: its start and end.
void TokenAround(const std::string& text, size_t offset, size_t* start, size_t* end) {
  size_t s = std::min(offset, text.size());
  if (s < text.size() && IsSymbolCharacter(text[s])) {
    while (s > 0 && IsSymbolCharacter(text[s - 1])) --s;
  } else {
    while (s > 0 && IsWordCharacter(text[s - 1])) --s;
    if (s > 0 && text[s - 1] == '$') --s;
  }
  *start = s;
  *end = TokenEnd(text, s);
}

// The spelling a token is, or begins with for a name test; null for none.
const SpellingInfo* SpellingOf(const std::string& token) {
  const std::string upper = UpperCased(token);
  const SpellingInfo* best = nullptr;
  for (const SpellingInfo& row : kSpellings) {
    const std::string s = row.text;
    const bool named = RoleOf(row.code) == ROLE_NAMED_FACT;
    const bool fits = named ? upper.rfind(s, 0) == 0 : upper == s;
    if (fits && (best == nullptr || s.size() > std::string(best->text).size())) best = &row;
  }
  return best;
}

std::string QuilletOfPath(const std::string& path) { return UpperCased(HostBaseName(path.c_str())); }

// The Quillet a key names, when the key has the prefix and names one.
std::string QuilletOfKey(const wb::Session& session, const std::string& key, const wb::ModuleDump& dump) {
  const std::string& prefix = session.setup.keyPrefix;
  if (prefix.empty() || key.size() <= prefix.size() || !StartsWithIgnoringCase(key, prefix)) return "";
  const wb::CompiledQuillet* q = dump.Find(key.substr(prefix.size()));
  return q != nullptr ? q->name : "";
}

long long MTime(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// The users who pass a key now, of all.
int UsersPassing(int boardUsers, const std::string& key) {
  int passing = 0;
  wb::Record(true, [&] {
    for (int u = 0; u < boardUsers; ++u) passing += HostCheckKey(static_cast<int16_t>(u), key.c_str()) != 0;
  });
  return passing;
}

// "3 of 8 users".
std::string OfUsers(int boardUsers, int n) {
  return std::to_string(n) + " of " + std::to_string(boardUsers) + " users";
}

// The line of the reference for a word: its code word and what it does.
std::string WordLine(const SpellingInfo& row) {
  const OpcodeInfo* op = FindOpcode(row.code);
  std::string infix, rpn;
  for (const SpellingInfo& s : kSpellings) {
    if (s.code != row.code) continue;
    if ((s.forms & SPELLING_INFIX) != 0) infix += (infix.empty() ? "" : ", ") + std::string(s.text);
    if ((s.forms & SPELLING_RPN) != 0) rpn += (rpn.empty() ? "" : ", ") + std::string(LowerCase(s.text).text);
  }
  return "`" + std::string(row.text) + "`: `" + op->name + "` (" + std::to_string(op->code) + "), " + op->description +
         "\n\ninfix: " + (infix.empty() ? "none" : infix) + "; RPN: " + (rpn.empty() ? "none" : rpn);
}

}  // namespace

BoardSession::~BoardSession() {
  std::error_code ec;
  if (!scratch_.empty()) fs::remove_all(scratch_, ec);
}

bool BoardSession::Ready(const std::string& path, std::string* why) {
  fs::path dir = fs::path(Absolute(path)).parent_path();
  std::error_code ec;
  while (!dir.empty() && !fs::exists(dir / "VE_VO.MCV", ec)) {
    if (dir == dir.parent_path()) {
      dir.clear();
      break;
    }
    dir = dir.parent_path();
  }
  if (dir.empty()) {
    *why =
        "no VE_VO.MCV in the directory of " + path + " or any above it: the server checks the macro files of a board";
    return false;
  }
  if (dir_.empty()) {
    dir_ = dir.string();
    status_ = start_(dir_, &session_);
    if (status_ == 0 && !wb::MakeScratchDirectory("lsp", &scratch_, why)) status_ = 2;
    if (status_ == 0) {
      boardUsers_ = HostUserCount();
      stamps_.push_back({Absolute(session_.setup.usersPath), MTime(session_.setup.usersPath)});
      for (const wb::Load& l : session_.startup.loads) stamps_.push_back({Absolute(l.path), MTime(l.path)});
    }
  }
  if (status_ != 0) {
    *why = "the board in " + dir_ + " does not start (the server's log on standard error says why)";
    return false;
  }
  if (dir.string() != dir_) {
    *why = "this server serves the board in " + dir_ + "; " + path + " is of the board in " + dir.string() +
           ": each board needs a server of its own";
    return false;
  }
  return true;
}

void BoardSession::Refresh() {
  for (Stamp& s : stamps_) {
    const long long now = MTime(s.path);
    if (now == s.mtime) continue;
    s.mtime = now;
    if (&s == &stamps_.front()) {
      std::vector<HostUser> users;
      std::string error;
      if (!HostReadUsersFile(s.path, &users, &error)) {
        std::fprintf(stderr, "quillets lsp: %s; the users are kept as they were\n", error.c_str());
        continue;
      }
      // The host cannot take users away: a file with fewer users leaves the
      // last ones as they were until the server starts again.
      for (size_t u = 0; u < users.size(); ++u) {
        if (static_cast<int>(u) < HostUserCount())
          HostReplaceUser(static_cast<int16_t>(u), users[u]);
        else
          HostAddUser(users[u]);
      }
      boardUsers_ = std::max(boardUsers_, static_cast<int>(users.size()));
      wb::ForgetUserNames(session_);
    } else if (std::find(open_.begin(), open_.end(), s.path) == open_.end() && now >= 0) {
      wb::LoadOne(s.path);
    }
  }
}

std::string BoardSession::Scratch(const std::string& path, const std::string& text) {
  std::string base = HostBaseName(path.c_str());
  for (char& c : base)
    if (c == ' ' || c == '\t') c = '_';
  std::string file = (fs::path(scratch_) / base).string();
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  return file;
}

std::vector<Diagnostic> BoardSession::Diagnose(const std::string& path, const std::string& text) {
  Refresh();
  const std::string absolute = Absolute(path);
  if (std::find(open_.begin(), open_.end(), absolute) == open_.end()) open_.push_back(absolute);
  const std::string file = Scratch(path, text);
  std::vector<wb::LintFinding> findings;
  std::string error;
  std::vector<Diagnostic> out;
  if (!wb::LintFiles(session_, {file}, &findings, &error)) {
    out.push_back({Range{}, true, error, ""});
    return out;
  }
  for (const wb::LintFinding& f : findings) {
    Diagnostic d;
    d.error = f.error;
    d.message = f.message;
    if (f.line > 0) {
      const size_t start = OffsetOf(text, Place{f.line - 1, f.column - 1});
      size_t end = TokenEnd(text, start);
      // A finding about a term covers the term, as the text has it.
      const size_t term = d.message.find("the term `");
      const size_t close = term == std::string::npos ? term : d.message.find('`', term + 10);
      if (close != std::string::npos &&
          text.compare(start, close - term - 10, d.message, term + 10, close - term - 10) == 0)
        end = start + (close - term - 10);
      d.range = Range{PlaceOf(text, start), PlaceOf(text, end)};
    }
    const size_t mean = d.message.find("did you mean ");
    if (mean != std::string::npos) {
      const size_t from = mean + 13, to = d.message.find('?', from + 1);
      if (to != std::string::npos && f.line > 0) d.fix = d.message.substr(from, to - from);
    }
    out.push_back(d);
  }
  return out;
}

namespace {

// The hover of a key that names a Quillet: the Quillet, its file and text,
// analyze's verdict and the users who pass it now.
std::string QuilletHover(const wb::Session& session, int boardUsers, const std::string& quillet) {
  const std::string key = session.setup.keyPrefix + quillet;
  const wb::Load* load = session.startup.LoadOf(quillet);
  const std::string file = session.startup.FileOf(quillet);
  std::string hover =
      "**" + key + "**: the Quillet " + quillet + (file.empty() ? "" : ", from `" + file + "`") + "\n\n";
  if (load != nullptr)
    hover += "```\n" + wb::TextOf(*load) + (wb::TextOf(*load).empty() || wb::TextOf(*load).back() != '\n' ? "\n" : "") +
             "```\n\n";
  std::vector<wb::QuilletVerdict> verdicts;
  std::string why;
  if (wb::AnalyzeQuillets(session, {quillet}, &verdicts, &why) && !verdicts.empty())
    hover += "analyze: " + verdicts[0].verdict + (verdicts[0].reason.empty() ? "" : ": " + verdicts[0].reason) + "\n\n";
  hover += "passes now for " + OfUsers(boardUsers, UsersPassing(boardUsers, key));
  return hover;
}

// The hover of a named fact's word: the word's line, and for a key or a
// class the users who hold it.
std::string NamedFactHover(int boardUsers, const SpellingInfo& row, const std::string& name) {
  std::string hover = WordLine(row);
  if (row.code != SV_KEY && row.code != SV_CLASS) return hover;
  int n = 0;
  for (int u = 0; u < boardUsers; ++u) {
    const HostUser* user = HostUserByNumber(static_cast<int16_t>(u));
    if (row.code == SV_CLASS)
      n += SameIgnoringCase(user->account.usrclass, name);
    else
      for (const std::string& k : user->keys) n += SameIgnoringCase(k, name) ? 1 : 0;
  }
  return hover + "\n\n" + OfUsers(boardUsers, n) + (row.code == SV_KEY ? " hold the key " : " have the class ") +
         UpperCased(name);
}

// The node of the term whose word begins at start in the text, or -1.
int TermNodeAt(const HostSetup& setup, const wb::Expression& e, const std::vector<int>& parent, const std::string& text,
               const std::vector<int32_t>& code, size_t start) {
  int node = -1;
  for (size_t n = 0; n < e.nodes.size() && node < 0; ++n)
    if (e.nodes[n].word != 0 && wb::CodeOffset(setup, text, code, e.nodes[n].at) == start) node = static_cast<int>(n);
  if (node >= 0 && e.nodes[static_cast<size_t>(node)].word == OP_PUSHSTR && parent[static_cast<size_t>(node)] >= 0)
    node = parent[static_cast<size_t>(node)];
  const std::vector<int> terms = wb::TermNodes(e);
  while (node >= 0 && std::find(terms.begin(), terms.end(), node) == terms.end())
    node = parent[static_cast<size_t>(node)];
  return node;
}

// The source of the term in the text whose word begins at start, or "".
std::string TermSourceAt(const HostSetup& setup, const std::string& text, const std::vector<int32_t>& code,
                         size_t start) {
  const wb::Expression e = wb::Rebuild(code);
  std::vector<int> parent(e.nodes.size(), -1);
  for (size_t n = 0; n < e.nodes.size(); ++n)
    for (int kid : e.nodes[n].kids) parent[static_cast<size_t>(kid)] = static_cast<int>(n);
  const int node = TermNodeAt(setup, e, parent, text, code, start);
  if (node < 0) return "";
  std::function<size_t(int)> first = [&](int n) {
    size_t at = e.nodes[static_cast<size_t>(n)].at;
    for (int kid : e.nodes[static_cast<size_t>(n)].kids) at = std::min(at, first(kid));
    return at;
  };
  return wb::TermSource(setup, text, code, first(node), e.nodes[static_cast<size_t>(node)].at);
}

}  // namespace

// The line of the term the word at start stands in, and for how many users
// it is true now; "" when there is none.
std::string BoardSession::TermHover(const std::string& path, const std::string& text, size_t start,
                                    const wb::ModuleDump& dump) {
  const wb::CompiledQuillet* q = dump.Find(QuilletOfPath(path));
  if (q == nullptr) return "";
  const std::string source = TermSourceAt(session_.setup, text, q->code, start);
  if (source.empty()) return "";
  const wb::Load load = wb::LoadOne(Scratch(kTermQuillet, (wb::IsRpnText(text) ? "$RPN " : "") + source));
  if (load.quillet.empty() || !load.problems.empty()) return "";
  return "`" + source + "` is true now for " +
         OfUsers(boardUsers_, UsersPassing(boardUsers_, session_.setup.keyPrefix + load.quillet));
}

std::string BoardSession::Hover(const std::string& path, const std::string& text, size_t offset) {
  size_t start = 0, end = 0;
  TokenAround(text, offset, &start, &end);
  if (start == end) return "";
  const std::string token = text.substr(start, end - start);
  wb::ModuleDump dump;
  std::string error;
  if (!wb::ReadDump(session_.setup, &dump, &error)) return "";
  const SpellingInfo* row = SpellingOf(token);
  std::string hover;
  if (row != nullptr && RoleOf(row->code) == ROLE_NAMED_FACT) {
    const std::string name = token.substr(std::string(row->text).size());
    const std::string quillet = row->code == SV_KEY ? QuilletOfKey(session_, name, dump) : "";
    if (!quillet.empty()) return QuilletHover(session_, boardUsers_, quillet);
    hover = NamedFactHover(boardUsers_, *row, name);
  } else if (row != nullptr) {
    hover = WordLine(*row);
  }
  const std::string term = TermHover(path, text, start, dump);
  if (!term.empty()) hover += std::string(hover.empty() ? "" : "\n\n") + term;
  return hover;
}

bool BoardSession::Definition(const std::string& text, size_t offset, Location* where) {
  size_t start = 0, end = 0;
  TokenAround(text, offset, &start, &end);
  const std::string token = text.substr(start, end - start);
  const SpellingInfo* row = SpellingOf(token);
  if (row == nullptr || row->code != SV_KEY) return false;
  wb::ModuleDump dump;
  std::string error;
  if (!wb::ReadDump(session_.setup, &dump, &error)) return false;
  const std::string quillet = QuilletOfKey(session_, token.substr(std::string(row->text).size()), dump);
  const std::string file = quillet.empty() ? "" : session_.startup.FileOf(quillet);
  if (file.empty()) return false;
  *where = Location{Absolute(file), Range{}};
  return true;
}

std::vector<Location> BoardSession::References(const std::string& path) {
  std::vector<Location> out;
  wb::ModuleDump dump;
  std::string error;
  if (!wb::ReadDump(session_.setup, &dump, &error)) return out;
  const wb::CompiledQuillet* self = dump.Find(QuilletOfPath(path));
  if (self == nullptr) return out;
  const std::string key = UpperCased(session_.setup.keyPrefix + self->name);
  for (const wb::CompiledQuillet& q : dump.quillets) {
    const std::vector<std::string> tested = wb::TestedQuillets(session_, q, dump);
    if (std::find_if(tested.begin(), tested.end(),
                     [&](const std::string& t) { return SameIgnoringCase(t, self->name); }) == tested.end())
      continue;
    const std::string file = session_.startup.FileOf(q.name);
    if (file.empty()) continue;
    bool opened = false;
    size_t size = 0;
    const std::string text = wb::MacroText(file, &opened, &size);
    for (size_t at = FindIgnoringCase(text, key); at != std::string::npos; at = FindIgnoringCase(text, key, at + 1))
      out.push_back({Absolute(file), Range{PlaceOf(text, at), PlaceOf(text, at + key.size())}});
  }
  return out;
}

std::vector<Completion> BoardSession::Complete(const std::string& text, size_t offset, size_t* wordStart) {
  offset = std::min(offset, text.size());
  size_t s = offset;
  while (s > 0 && IsWordCharacter(text[s - 1])) --s;
  if (s > 0 && text[s - 1] == '$') --s;
  *wordStart = s;
  const std::string word = text.substr(s, offset - s);
  const bool rpn = wb::IsRpnText(text);
  auto cased = [&](const std::string& w) { return rpn ? LowerCased(w) : w; };
  std::vector<Completion> out;
  const SpellingInfo* row = SpellingOf(word);
  if (row != nullptr && RoleOf(row->code) == ROLE_NAMED_FACT) {
    const std::string head = word.substr(0, std::string(row->text).size());
    std::set<std::string> seen;
    auto add = [&](const std::string& name, const std::string& detail, int kind) {
      if (seen.insert(UpperCased(name)).second)
        out.push_back({head + cased(rpn ? name : UpperCased(name)), detail, kind});
    };
    if (row->code == SV_KEY) {
      wb::ModuleDump dump;
      std::string error;
      if (wb::ReadDump(session_.setup, &dump, &error))
        for (const std::string& name : dump.Names())
          if (!SameIgnoringCase(name, QuilletOfPath(kTermQuillet)))
            add(session_.setup.keyPrefix + name, "the Quillet " + name, 6);
      for (const std::string& key : wb::UserNames(session_).keys) add(key, "a key users hold", 21);
    } else if (row->code == SV_CLASS) {
      for (const std::string& c : wb::UserNames(session_).classes) add(c, "a class of users", 21);
    } else {
      for (int u = 0; u < boardUsers_; ++u) {
        const HostUser* user = HostUserByNumber(static_cast<int16_t>(u));
        for (const char* page : {user->page.name, user->page.parent})
          if (page[0] != '\0' && page[0] != '?') add(page, "a page users are on", 21);
      }
    }
    return out;
  }
  const uint8_t form = rpn ? SPELLING_RPN : SPELLING_INFIX;
  for (const SpellingInfo& w : kSpellings) {
    if ((w.forms & form) == 0) continue;
    const OpcodeInfo* op = FindOpcode(w.code);
    const int kind = RoleOf(w.code) == ROLE_OPERATOR ? 24 : RoleOf(w.code) == ROLE_FACT ? 6 : 14;
    out.push_back({cased(w.text), std::string(op->name) + ": " + op->description, kind});
  }
  return out;
}

wb::Rewritten BoardSession::Rewrite(const std::string& path, const std::string& text, wb::MacroForm form,
                                    bool byAnalysis) {
  return wb::Rewrite(session_, path, text, form, byAnalysis);
}

void BoardSession::Closed(const std::string& path) {
  const std::string absolute = Absolute(path);
  open_.erase(std::remove(open_.begin(), open_.end(), absolute), open_.end());
  if (!dir_.empty() && status_ == 0 && MTime(absolute) >= 0) wb::LoadOne(absolute);
}

}  // namespace lsp
