// analyze, when and diff: what a Quillet can answer for every possible user
// and moment, decided by the analysis (app/analysis) over the code words the
// module holds. Every example the analysis gives is checked through the
// module before it is shown; a disagreement is our bug, said loudly, exit 3.
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/analysis/host_user.h"
#include "app/common/format.h"
#include "app/common/program.h"
#include "app/workbench/board_analysis.h"
#include "app/workbench/clock.h"
#include "app/workbench/commands.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/keys.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "app/workbench/problems.h"
#include "app/workbench/records.h"
#include "app/workbench/text.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "compiler/settings.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

namespace an = analysis;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int EXIT_DISAGREE = 3;

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool Faulty(const Load& load) {
  if (!load.opened) return true;
  for (const Problem& p : load.problems)
    if (!p.warning) return true;
  return false;
}

}  // namespace

// ---- The board and the host, for the analysis -------------------------------------

// The board of a dump: a Quillet's last load among later (else at start-up)
// tells whether it compiled.
void BoardOfDump(const ModuleDump& dump, const std::vector<Load>& later, an::Board* board) {
  board->prefix = Program.keyPrefix;
  board->nopgdef = SameIgnoringCase(Option(OPTION_NOPGDEF), PASS_WORD) ? 1 : 0;
  board->noppdef = SameIgnoringCase(Option(OPTION_NOPPDEF), PASS_WORD) ? 1 : 0;
  board->strings = dump.strings;
  board->quillets.clear();
  std::unordered_map<std::string, const Load*> last;
  for (const Load& l : StartupLoads.loads)
    if (!l.quillet.empty()) last[UpperCased(l.quillet)] = &l;
  for (const Load& l : later)
    if (!l.quillet.empty()) last[UpperCased(l.quillet)] = &l;
  for (const CompiledQuillet& q : dump.quillets) {
    an::BoardQuillet b{q.name, q.code, false};
    const auto found = last.find(UpperCased(q.name));
    if (found != last.end()) b.faulty = Faulty(*found->second);
    board->quillets.push_back(std::move(b));
  }
}

bool ReadBoard(an::Board* board, std::string* error, const std::vector<Load>& later) {
  ModuleDump dump;
  if (!ReadDump(&dump, error)) return false;
  BoardOfDump(dump, later, board);
  return true;
}

an::Moment HostMomentNow() {
  const std::tm t = HostClockMoment();
  return an::Moment{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
}

std::string MomentWords(const an::Moment& m) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d (%s)", m.year, m.month, m.day, m.hour, m.minute,
                kDayNames[an::Weekday(m.year, m.month, m.day)]);
  return text;
}

an::User UserOf(int16_t number) {
  const HostUser* u = HostUserByNumber(number);
  an::User user;
  auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
  user.cls = text(u->account.usrclass, sizeof u->account.usrclass);
  user.sex = u->account.sex != '\0' ? std::string(1, u->account.sex) : "";
  user.birthdate = text(u->account.birthdate, sizeof u->account.birthdate);
  user.page = text(u->page.name, sizeof u->page.name);
  user.parentPage = text(u->page.parent, sizeof u->page.parent);
  user.credits = u->account.credits;
  user.days = u->account.days;
  user.baud = u->connection.baud;
  user.channel = u->channel;
  user.group = u->group;
  user.exempt = (u->flagsRecord.flags & HOST_FLAG_EXEMPT) != 0;
  user.ansi = u->connection.ansi != 0;
  user.csgui = u->connection.csgui != 0;
  user.terminal = u->connection.terminal != 0;
  user.aa = u->connection.aa != 0;
  user.cs = u->connection.cs != 0;
  user.keys = u->keys;
  return user;
}

// The users.json fields of a user that differ from the defaults.
json UserJson(const an::User& u) {
  json j = json::object();
  if (!u.cls.empty()) j["class"] = u.cls;
  if (!u.sex.empty()) j["sex"] = u.sex;
  if (!u.birthdate.empty()) j["birthdate"] = u.birthdate;
  if (u.credits != 0) j["credits"] = u.credits;
  if (u.days != 0) j["days"] = u.days;
  if (u.baud != 0) j["baud"] = u.baud;
  if (u.exempt) j["exempt"] = true;
  if (u.channel != 0) j["channel"] = u.channel;
  if (u.group != 0) j["group"] = u.group;
  if (!u.page.empty()) j["page"] = u.page;
  if (!u.parentPage.empty()) j["parent_page"] = u.parentPage;
  if (!u.keys.empty()) j["keys"] = u.keys;
  if (u.ansi) j["ansi"] = true;
  if (u.csgui) j["csgui"] = true;
  if (u.terminal) j["terminal"] = true;
  if (u.aa) j["aa"] = true;
  if (u.cs) j["cs"] = true;
  return j;
}

// The module's answer for the user at the moment: the user is added to the
// host for the check (after the board's own users), and the clock set.
bool ModuleAnswer(const an::User& u, const an::Moment& m, const std::string& key) {
  HostUser user = an::HostUserOf(u);
  std::snprintf(user.account.userid, sizeof user.account.userid, "(example)");
  // One user of the host, added at the first example, holds every example.
  static int16_t number = -1;
  if (number < 0 || HostUserByNumber(number) == nullptr) number = HostAddUser(user);
  else HostReplaceUser(number, user);
  HostSetClock(HostMoment(m.year, m.month, m.day, m.hour, m.minute));
  bool answer = false;
  Record(true, [&] { answer = HostCheckKey(number, key.c_str()) != 0; });
  RestoreHostMoment();
  return answer;
}

namespace {

// ---- Examples -------------------------------------------------------------------------

struct Example {
  an::User user;
  an::Moment moment;
  bool expected = false;  // the analysis' answer
  bool module = false;    // the module's
};

Example MakeExample(const an::World& world, bool expected, const std::string& key) {
  Example e;
  an::Concrete(world, HostMomentNow(), &e.user, &e.moment);
  e.expected = expected;
  e.module = ModuleAnswer(e.user, e.moment, key);
  return e;
}

std::string ExampleText(const Example& e) {
  return "user " + UserJson(e.user).dump() + " at " + MomentWords(e.moment) + ": the module answers " +
         (e.module ? "PASS" : "LOCK");
}

json ExampleJson(const Example& e) {
  char moment[24];
  std::snprintf(moment, sizeof moment, "%04d-%02d-%02d %02d:%02d", e.moment.year, e.moment.month, e.moment.day,
                e.moment.hour, e.moment.minute);
  return {{"user", UserJson(e.user)}, {"moment", moment}, {"expected", e.expected ? "PASS" : "LOCK"},
          {"module", e.module ? "PASS" : "LOCK"}};
}

// Said on standard error whenever the module and the analysis disagree.
void Disagreement(const std::string& key, const Example& e) {
  std::fprintf(stderr,
               "quillets: BUG: the analysis says %s %s for user %s at %s, but the module answers %s; "
               "please report this with the macro file\n",
               key.c_str(), e.expected ? "PASS" : "LOCK", UserJson(e.user).dump().c_str(),
               MomentWords(e.moment).c_str(), e.module ? "PASS" : "LOCK");
}

// ---- Places of terms in the text ----------------------------------------------------------

// The character of text at i, upper-cased; '\0' past the end.
char UpperAt(const std::string& text, size_t i) {
  return i < text.size() ? UpperCasedLetter(text[i]) : '\0';
}

// Where the fact or name test that starts with the '$' at i ends: the word,
// and for a name test its blanks and name.
size_t FactWordEnd(const std::string& text, size_t i) {
  auto isName = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '=' || c == '#' || c == '_' || c == '?'; };
  ++i;
  while (UpperAt(text, i) >= 'A' && UpperAt(text, i) <= 'Z') ++i;
  if (UpperAt(text, i) == '_') {
    ++i;
    while (UpperAt(text, i) == ' ' || UpperAt(text, i) == '\t') ++i;
    while (isName(UpperAt(text, i))) ++i;
  }
  return i;
}

// The offset in the text of each operand the code words push (a literal, a
// fact, a name test), in the order of the code words.
std::vector<size_t> OperandOffsets(const std::string& text) {
  std::vector<size_t> out;
  if (IsRpnText(text)) {
    for (const RpnToken& t : RpnTokens(text)) out.push_back(t.offset);
    return out;
  }
  auto upper = [&](size_t i) { return UpperAt(text, i); };
  for (size_t i = 0; i < text.size();) {
    const char c = upper(i);
    if (c == '$') {
      out.push_back(i);
      i = FactWordEnd(text, i);
    } else if ((c >= '0' && c <= '9') || (c == '-' && upper(i + 1) >= '0' && upper(i + 1) <= '9')) {
      out.push_back(i);
      ++i;
      while ((upper(i) >= '0' && upper(i) <= '9') || (upper(i) >= 'A' && upper(i) <= 'Z')) ++i;
    } else if (c >= 'A' && c <= 'Z') {
      while (upper(i) >= 'A' && upper(i) <= 'Z') ++i;
    } else {
      ++i;
    }
  }
  return out;
}

// The offset of the code word at index at: the operand or operator token it came from.
size_t CodeOffset(const std::string& text, const std::vector<int32_t>& code, size_t at) {
  const std::vector<size_t> offsets = OperandOffsets(text);
  const bool rpn = IsRpnText(text);
  size_t unit = 0;
  for (size_t i = 0; i < code.size() && i < at; ++i) {
    const int32_t w = code[i];
    if (w == OP_PUSHSTR) {
      ++i;
      if (i + 1 < code.size() && IsNameTest(code[i + 1])) ++i;
      if (i >= at) break;
    } else if (w == OP_PUSHNUM) {
      ++i;
    } else if (!rpn && !IsFact(w)) {
      continue;  // infix operators are not counted among the operands
    }
    ++unit;
  }
  return unit < offsets.size() ? offsets[unit] : std::string::npos;
}

// Where the token at offset ends.
size_t TokenEnd(const std::string& text, size_t i, bool rpn) {
  auto upper = [&](size_t k) { return UpperAt(text, k); };
  if (rpn) {
    while (i < text.size() && (text[i] == '\0' || std::strchr(RPN_DELIMITERS, text[i]) == nullptr)) ++i;
    return i;
  }
  if (upper(i) == '$') return FactWordEnd(text, i);
  ++i;
  while ((upper(i) >= '0' && upper(i) <= '9') || (upper(i) >= 'A' && upper(i) <= 'Z')) ++i;
  return i;
}

// The text of a term as the sysop wrote it, from its first word to its last,
// with parentheses that open or close outside it left out; "" when unknown.
std::string TermSource(const std::string& text, const std::vector<int32_t>& code, size_t first, size_t last) {
  const bool rpn = IsRpnText(text);
  size_t lastWord = first;
  for (size_t i = first; i <= last && i < code.size(); ++i) {
    const int32_t w = code[i];
    if (w == OP_PUSHSTR || w == OP_PUSHNUM) {
      lastWord = i;
      ++i;
      if (w == OP_PUSHSTR && i + 1 < code.size() && IsNameTest(code[i + 1])) ++i;
    } else if (rpn || IsFact(w)) {
      lastWord = i;
    }
  }
  const size_t start = CodeOffset(text, code, first), end = CodeOffset(text, code, lastWord);
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  const std::string raw = text.substr(start, TokenEnd(text, end, rpn) - start);
  std::string out;
  std::vector<size_t> open;
  std::vector<bool> keep(raw.size(), true);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '(') open.push_back(i);
    if (raw[i] == ')') {
      if (open.empty()) keep[i] = false;
      else open.pop_back();
    }
  }
  for (size_t i : open) keep[i] = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (!keep[i]) continue;
    const bool blank = std::string(" \t\r\n\f\v").find(raw[i]) != std::string::npos;
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : raw[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// ---- The analysis of one Quillet ----------------------------------------------------------------

struct DeadTerm {
  std::string text;
  int replacedBy = 0;
  size_t offset = std::string::npos;
};

struct Verdict {
  std::string name, key, file, text;
  std::string verdict;  // "can pass and can lock", "never passes", "always passes", "unknown"
  std::string reason;
  std::vector<Example> examples;
  std::vector<DeadTerm> dead;
  std::string deadUnknown;  // why the dead terms are not all known
  bool disagree = false;
};

const char* kCanBoth = "can pass and can lock";
const char* kNever = "never passes";
const char* kAlways = "always passes";
const char* kUnknown = "unknown";

}  // namespace

// The verdict of one Quillet of the board; with dead, its dead terms too.
Verdict Analyze(an::Pool& pool, const an::Board& board, const an::BoardQuillet& q, const std::string& file,
                const std::string& text, bool withDead) {
  Verdict v;
  v.name = q.name;
  v.key = board.prefix + q.name;
  v.file = file;
  v.text = text;
  const an::Check check = an::ModelCheck(pool, board, q.name);
  if (check.unknown) {
    v.verdict = kUnknown;
    v.reason = check.reason;
    return v;
  }
  an::Solver solver(pool, board);
  solver.SetHome(HostMomentNow());
  an::World pass, lock;
  std::string reason;
  const an::Answer canPass = solver.Find(check.answer, &pass, &reason);
  const an::Answer canLock = canPass == an::Answer::Unknown ? an::Answer::Unknown
                                                            : solver.Find(pool.Not(check.answer), &lock, &reason);
  if (canPass == an::Answer::Unknown || canLock == an::Answer::Unknown) {
    v.verdict = kUnknown;
    v.reason = reason;
    return v;
  }
  v.verdict = canPass == an::Answer::Yes && canLock == an::Answer::Yes ? kCanBoth
              : canPass == an::Answer::Yes                             ? kAlways
                                                                       : kNever;
  // A rule that locks because of an error says which.
  if (q.faulty) v.reason = "its last load did not compile, so every check of it locks";
  else if (check.fails) v.reason = "every check of it meets an error (quillets lint says which), so it locks";
  if (canPass == an::Answer::Yes) v.examples.push_back(MakeExample(pass, true, v.key));
  if (canLock == an::Answer::Yes) v.examples.push_back(MakeExample(lock, false, v.key));
  for (const Example& e : v.examples)
    if (e.module != e.expected) {
      v.disagree = true;
      Disagreement(v.key, e);
    }
  if (!withDead || v.verdict != kCanBoth) return v;
  std::vector<an::DeadTerm> dead;
  if (an::DeadTerms(pool, board, q.name, solver, &dead, &reason, an::Limits{20000, 20000}) == an::Answer::Unknown)
    v.deadUnknown = "not every term was tried for being dead: " + reason;
  for (const an::DeadTerm& d : dead) {
    const std::string source = TermSource(text, q.code, d.term.first, d.term.last);
    v.dead.push_back(DeadTerm{source.empty() ? pool.Text(d.term.value) : source, d.by, CodeOffset(text, q.code, d.term.first)});
  }
  return v;
}

namespace {

std::string Place(const Verdict& v, const DeadTerm& d) {
  if (d.offset == std::string::npos || v.file.empty()) return v.file.empty() ? v.key : v.file;
  int line = 0, column = 0;
  LineColumn(v.text, d.offset, &line, &column);
  return v.file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string DeadWords(const DeadTerm& d) {
  return "the term `" + d.text + "` is dead: with it replaced by " + std::to_string(d.replacedBy) +
         " every user gets the same answer at every moment";
}

// The Quillets a command names: files are loaded (as /qlload does), keys and
// names are looked up.
bool Targets(const std::vector<std::string>& words, std::vector<std::string>* names,
             std::vector<Load>* loads, std::string* error) {
  ModuleDump dump;
  if (!ReadDump(&dump, error)) return false;
  if (words.empty()) {
    for (const CompiledQuillet& q : dump.quillets) names->push_back(q.name);
    return true;
  }
  for (const std::string& word : words) {
    std::error_code ec;
    if (fs::is_regular_file(word, ec)) {
      if (word.find_first_of(" \t") != std::string::npos) {
        *error = "cannot analyze \"" + word + "\": /qlload takes no path with blanks; rename the file";
        return false;
      }
      Load load = LoadOne(word);
      if (load.quillet.empty()) {
        *error = "\"" + word + "\" was not loaded: " +
                 (load.problems.empty() ? std::string("the module made no Quillet of it") : load.problems[0].message);
        return false;
      }
      names->push_back(UpperCased(load.quillet));
      loads->push_back(std::move(load));
      continue;
    }
    const std::string key = KeyFor(word, dump);
    const std::string name = key.substr(std::min(key.size(), Program.keyPrefix.size()));
    if (dump.Find(name) == nullptr) {
      std::vector<std::string> known;
      for (const CompiledQuillet& q : dump.quillets) known.push_back(q.name);
      const std::string close = Closest(name, known);
      *error = "\"" + word + "\" is neither a macro file nor a Quillet's key" +
               (close.empty() ? std::string("; quillets command Sysop /qlload list shows the Quillets")
                              : "; did you mean " + Program.keyPrefix + close + "?");
      return false;
    }
    names->push_back(dump.Find(name)->name);
  }
  return true;
}

}  // namespace

// ---- For lint ------------------------------------------------------------------------------------------

namespace {

uint32_t ClockFacts() {
  uint32_t mask = 0;
  for (int32_t w = SV_NOW; w <= SV_DAY; ++w) mask |= an::FactBit(w);
  return mask;
}

// Who a statement about facts of the mask is about.
std::string Nobody(uint32_t facts) {
  if ((facts & ~ClockFacts()) == 0) return "no moment has";
  if ((facts & ClockFacts()) == 0) return "no user has";
  return "no user at any moment has";
}

std::string Quoted(an::Pool& pool, const an::Term& t) { return "`" + pool.Text(t.value) + "`"; }

// Why a rule never passes: a term of its top AND that never holds, or two that never hold together.
std::string NeverCause(an::Pool& pool, an::Solver& solver, const an::Check& check, size_t* at) {
  an::World ignored;
  std::string reason;
  const std::vector<an::Term>& terms = check.conjuncts;
  if (terms.size() <= 24) {
    for (const an::Term& t : terms)
      if (solver.Find(t.value, &ignored, &reason) == an::Answer::No) {
        *at = t.first;
        return Nobody(pool.at(t.value).facts) + " " + Quoted(pool, t);
      }
    for (size_t i = 0; i < terms.size(); ++i)
      for (size_t j = i + 1; j < terms.size(); ++j)
        if (solver.Find(pool.And(terms[i].value, terms[j].value), &ignored, &reason) == an::Answer::No) {
          *at = terms[i].first;
          const uint32_t facts = pool.at(terms[i].value).facts | pool.at(terms[j].value).facts;
          uint32_t day = 0;
          for (int32_t w : {SV_NOW, SV_TIME, SV_HOUR, SV_MINUTE}) day |= an::FactBit(w);
          return Nobody(facts) + " " + Quoted(pool, terms[i]) + " and " + Quoted(pool, terms[j]) +
                 ((facts & ~day) == 0 ? "; a window across midnight needs OR" : "");
        }
  }
  return "no user passes it at any moment";
}

// Why a rule always passes: a term of its top OR that always holds, or two that together always do.
std::string AlwaysCause(an::Pool& pool, an::Solver& solver, const an::Check& check, size_t* at) {
  an::World ignored;
  std::string reason;
  const std::vector<an::Term>& terms = check.disjuncts;
  if (terms.size() <= 24) {
    for (const an::Term& t : terms)
      if (solver.Find(pool.Not(t.value), &ignored, &reason) == an::Answer::No) {
        *at = t.first;
        return Quoted(pool, t) + " holds for every user at every moment";
      }
    for (size_t i = 0; i < terms.size(); ++i)
      for (size_t j = i + 1; j < terms.size(); ++j)
        if (solver.Find(pool.Not(pool.Or(terms[i].value, terms[j].value)), &ignored, &reason) == an::Answer::No) {
          *at = terms[i].first;
          return Quoted(pool, terms[i]) + " or " + Quoted(pool, terms[j]) + " holds for every user at every moment";
        }
  }
  return "`" + pool.Text(check.answer) + "` holds for every user at every moment";
}

}  // namespace

// One pool and one search for the whole board: what one Quillet's questions
// learn (the expressions, the days' classes) serves the next.
struct BoardAnalysis::Impl {
  an::Board board;
  an::Pool pool;
  std::unique_ptr<an::Solver> solver;
};

BoardAnalysis::BoardAnalysis(const ModuleDump& dump, const std::vector<Load>& loads)
    : impl_(std::make_unique<Impl>()) {
  BoardOfDump(dump, loads, &impl_->board);
  impl_->solver = std::make_unique<an::Solver>(impl_->pool, impl_->board);
}

BoardAnalysis::~BoardAnalysis() = default;

std::vector<AnalysisNote> BoardAnalysis::Notes(const std::string& quillet, const std::string& text) {
  std::vector<AnalysisNote> notes;
  const an::Board& board = impl_->board;
  const an::BoardQuillet* q = board.Find(quillet);
  if (q == nullptr || q->faulty) return notes;
  an::Pool& pool = impl_->pool;
  an::Solver& solver = *impl_->solver;
  const an::Check check = an::ModelCheck(pool, board, q->name);
  // A check that always meets an error is reported by lint's own checks.
  if (check.unknown || check.fails) return notes;
  an::World ignored;
  std::string reason;
  const an::Answer canPass = solver.Find(check.answer, &ignored, &reason);
  const an::Answer canLock = canPass == an::Answer::Unknown ? canPass : solver.Find(pool.Not(check.answer), &ignored, &reason);
  size_t at = 0;
  if (canPass == an::Answer::No) {
    const std::string cause = NeverCause(pool, solver, check, &at);
    notes.push_back({CodeOffset(text, q->code, at), "never passes: " + cause});
  } else if (canLock == an::Answer::No) {
    const std::string cause = AlwaysCause(pool, solver, check, &at);
    notes.push_back({CodeOffset(text, q->code, at), "always passes: " + cause});
  } else if (canPass == an::Answer::Yes && canLock == an::Answer::Yes) {
    std::vector<an::DeadTerm> dead;
    an::DeadTerms(pool, board, q->name, solver, &dead, &reason, an::Limits{2000, 20000});
    for (const an::DeadTerm& d : dead) {
      const std::string source = TermSource(text, q->code, d.term.first, d.term.last);
      notes.push_back({CodeOffset(text, q->code, d.term.first),
                       DeadWords(DeadTerm{source.empty() ? pool.Text(d.term.value) : source, d.by, std::string::npos})});
    }
  }
  return notes;
}

// ---- analyze --------------------------------------------------------------------------------------

int RunAnalyze(const std::vector<std::string>& words, const Options& options) {
  std::vector<std::string> names;
  std::vector<Load> loads;
  std::string error;
  if (!Targets(words, &names, &loads, &error)) return ReportError(error);
  an::Board board;
  if (!ReadBoard(&board, &error, loads)) return ReportError(error);
  an::Pool pool;
  std::vector<Verdict> verdicts;
  bool disagree = false;
  for (const std::string& name : names) {
    const an::BoardQuillet* q = board.Find(name);
    if (q == nullptr) continue;
    const Load* load = nullptr;
    for (const Load& l : loads)
      if (SameIgnoringCase(l.quillet, name)) load = &l;
    if (load == nullptr) load = StartupLoads.LoadOf(name);
    verdicts.push_back(Analyze(pool, board, *q, load != nullptr ? load->path : "", load != nullptr ? TextOf(*load) : std::string(), true));
    disagree = disagree || verdicts.back().disagree;
  }
  if (options.format == OutputFormat::Json) {
    json list = json::array();
    for (const Verdict& v : verdicts) {
      json item{{"name", v.name}, {"key", v.key}, {"file", v.file}, {"verdict", v.verdict}};
      if (!v.reason.empty()) item["reason"] = v.reason;
      json examples = json::array();
      for (const Example& e : v.examples) examples.push_back(ExampleJson(e));
      item["examples"] = examples;
      json dead = json::array();
      for (const DeadTerm& d : v.dead) {
        int line = 0, column = 0;
        if (d.offset != std::string::npos) LineColumn(v.text, d.offset, &line, &column);
        dead.push_back({{"term", d.text}, {"replaced_by", d.replacedBy}, {"file", v.file}, {"line", line}, {"column", column}});
      }
      item["dead_terms"] = dead;
      if (!v.deadUnknown.empty()) item["dead_terms_unknown"] = v.deadUnknown;
      item["replayed"] = !v.disagree;
      list.push_back(item);
    }
    std::printf("%s\n", json{{"quillets", list}}.dump(2).c_str());
  } else {
    for (const Verdict& v : verdicts) {
      std::printf("%s%s: %s%s\n", v.key.c_str(), v.file.empty() ? "" : (" (" + HostEscapeText(v.file) + ")").c_str(),
                  v.verdict.c_str(), v.reason.empty() ? "" : (": " + v.reason).c_str());
      for (const Example& e : v.examples)
        std::printf("  %s e.g. %s\n", e.expected ? "passes" : "locks", HostEscapeText(ExampleText(e)).c_str());
      for (const DeadTerm& d : v.dead) std::printf("  %s: %s\n", HostEscapeText(Place(v, d)).c_str(), HostEscapeText(DeadWords(d)).c_str());
      if (!v.deadUnknown.empty()) std::printf("  %s\n", v.deadUnknown.c_str());
    }
  }
  std::fflush(stdout);
  return disagree ? EXIT_DISAGREE : 0;
}

// ---- when ----------------------------------------------------------------------------------------

namespace {

bool ParseDay(const std::string& text, int* index, std::string* error) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || text.size() != 10 ||
      (*index = an::DayIndex(y, m, d)) < 0) {
    *error = "\"" + text + "\" is no day: give \"YYYY-MM-DD\" from 1980 to 2107, e.g. 1995-03-15";
    return false;
  }
  return true;
}

std::string DayText(int index) {
  int y, m, d;
  an::DayOfIndex(index, &y, &m, &d);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

std::string ClockText(int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
  return text;
}

// A key check of a board user at a moment, through the module.
bool ModuleAnswerOf(int16_t user, const an::Moment& m, const std::string& key) {
  HostSetClock(HostMoment(m.year, m.month, m.day, m.hour, m.minute));
  bool answer = false;
  Record(true, [&] { answer = HostCheckKey(user, key.c_str()) != 0; });
  RestoreHostMoment();
  return answer;
}

// One user's answers, minute by minute, day by day.
class Calendar {
 public:
  Calendar(an::Pool& pool, const an::Board& board, const an::User& user, an::Id answer)
      : pool_(pool), board_(board), user_(user) {
    an::World w = an::WorldOf(user, an::Moment{});
    static const int32_t kClock[] = {SV_AGE, SV_NOW, SV_TIME, SV_HOUR, SV_MINUTE, SV_TODAY, SV_YEAR, SV_MONTH, SV_DATE, SV_DAY};
    for (int32_t word : kClock) w.known &= ~an::FactBit(word);
    answer_ = pool.Put(answer, w, board.nopgdef, board.noppdef);
  }
  int32_t Age(int day) const {
    int y, m, d;
    an::DayOfIndex(day, &y, &m, &d);
    return an::AgeOn(user_.birthdate, y, m, d);
  }
  // The 1440 answers of a day.
  const std::vector<bool>& Day(int day) {
    int y, m, d;
    an::DayOfIndex(day, &y, &m, &d);
    an::World w;
    an::SetMoment(&w, an::Moment{y, m, d, 0, 0});
    w.known &= ~(an::FactBit(SV_NOW) | an::FactBit(SV_TIME) | an::FactBit(SV_HOUR) | an::FactBit(SV_MINUTE));
    w.Set(SV_AGE, Age(day));
    const an::Id rest = pool_.Put(answer_, w, board_.nopgdef, board_.noppdef);
    auto [it, added] = minutes_.emplace(rest, std::vector<bool>());
    if (added) {
      for (int minute = 0; minute < 24 * 60; ++minute) {
        an::World mw;
        an::SetMoment(&mw, an::Moment{y, m, d, minute / 60, minute % 60});
        it->second.push_back(pool_.Value(rest, mw, board_.nopgdef, board_.noppdef) != 0);
      }
    }
    return it->second;
  }

 private:
  an::Pool& pool_;
  const an::Board& board_;
  an::User user_;
  an::Id answer_;
  std::map<an::Id, std::vector<bool>> minutes_;
};

std::vector<std::pair<int, int>> Spans(const std::vector<bool>& minutes) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < static_cast<int>(minutes.size());) {
    if (!minutes[static_cast<size_t>(i)]) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < static_cast<int>(minutes.size()) && minutes[static_cast<size_t>(j) + 1]) ++j;
    out.push_back({i, j});
    i = j + 1;
  }
  return out;
}

std::string SpansText(const std::vector<bool>& minutes) {
  const auto spans = Spans(minutes);
  if (spans.empty()) return "locked all day";
  std::string text;
  for (const auto& [a, b] : spans) text += (text.empty() ? "" : ", ") + ClockText(a) + "\u2013" + ClockText(b);
  return text;
}

an::Moment MomentOf(int day, int minute) {
  an::Moment m;
  an::DayOfIndex(day, &m.year, &m.month, &m.day);
  m.hour = minute / 60;
  m.minute = minute % 60;
  return m;
}

// The days --from and --to give (the host's day and six days after it by
// default), at most kMaxDays of them.
bool ReadDayRange(const std::string& fromText, const std::string& toText, const an::Moment& now, int* from,
                  int* to, std::string* error) {
  *from = an::DayIndex(now.year, now.month, now.day);
  *to = -1;
  if (!fromText.empty() && !ParseDay(fromText, from, error)) {
    *error = "bad --from " + *error;
    return false;
  }
  if (!toText.empty() && !ParseDay(toText, to, error)) {
    *error = "bad --to " + *error;
    return false;
  }
  if (*to < 0) *to = std::min(*from + 6, an::DayCount() - 1);
  if (*to < *from) {
    *error = "--to " + DayText(*to) + " is before --from " + DayText(*from);
    return false;
  }
  constexpr int kMaxDays = 3660;
  if (*to - *from + 1 > kMaxDays) {
    *error = "--from to --to spans " + std::to_string(*to - *from + 1) + " days; give at most " +
             std::to_string(kMaxDays);
    return false;
  }
  return true;
}

// What when prints: the answer by day, by weekday, now and at its next change.
struct WhenReport {
  std::string key, userName;
  int from = 0, to = 0;
  json days = json::array();         // each day with its spans
  std::vector<std::string> lines;    // each run of alike days
  json weekdays = json::array();     // each run of alike weekdays, Monday first
  std::vector<std::string> byWeekday;
  bool answerNow = false;
  int changeDay = -1, changeMinute = 0;  // the next change; changeDay -1: none up to the last day
  bool disagree = false;                 // the module answered otherwise
};

// The first minute after the host's moment at which the answer changes.
void FindNextChange(Calendar& calendar, const an::Moment& now, WhenReport* report) {
  const int today = an::DayIndex(now.year, now.month, now.day);
  const int nowMinute = now.hour * 60 + now.minute;
  report->answerNow = calendar.Day(today)[static_cast<size_t>(nowMinute)];
  for (int day = today, minute = nowMinute + 1; day < an::DayCount() && report->changeDay < 0; ++day, minute = 0) {
    const std::vector<bool>& minutes = calendar.Day(day);
    for (; minute < 24 * 60; ++minute)
      if (minutes[static_cast<size_t>(minute)] != report->answerNow) {
        report->changeDay = day;
        report->changeMinute = minute;
        break;
      }
  }
}

// The answer now and at the next change, both checked through the module.
void ReplayNowAndChange(int16_t number, const an::User& user, const an::Moment& now, WhenReport* report) {
  auto replay = [&](const an::Moment& m, bool expected) {
    Example e;
    e.user = user;
    e.moment = m;
    e.expected = expected;
    e.module = ModuleAnswerOf(number, m, report->key);
    if (e.module != e.expected) {
      report->disagree = true;
      Disagreement(report->key, e);
    }
  };
  replay(now, report->answerNow);
  if (report->changeDay >= 0) replay(MomentOf(report->changeDay, report->changeMinute), !report->answerNow);
}

json SpansJson(const std::vector<bool>& minutes) {
  json spans = json::array();
  for (const auto& [a, b] : Spans(minutes)) spans.push_back({ClockText(a), ClockText(b)});
  return spans;
}

const char* WeekdayNameOfDay(int day) {
  int y, m, d;
  an::DayOfIndex(day, &y, &m, &d);
  return kDayNames[an::Weekday(y, m, d)];
}

// Every day from --from to --to, and a line for each run of days alike (the
// same minutes, the same age), a birthday noted.
void ByDay(Calendar& calendar, WhenReport* report) {
  for (int day = report->from; day <= report->to;) {
    const std::vector<bool>& minutes = calendar.Day(day);
    int last = day;
    while (last + 1 <= report->to && calendar.Day(last + 1) == minutes && calendar.Age(last + 1) == calendar.Age(day))
      ++last;
    for (int d = day; d <= last; ++d)
      report->days.push_back({{"date", DayText(d)}, {"weekday", WeekdayNameOfDay(d)}, {"age", calendar.Age(d)},
                              {"passes", SpansJson(calendar.Day(d))}});
    std::string head = WeekdayNameOfDay(day) + std::string(" ") + DayText(day);
    if (last > day) head += std::string(" \u2013 ") + WeekdayNameOfDay(last) + " " + DayText(last);
    std::string line = head + "  " + SpansText(minutes);
    if (day > 0 && calendar.Age(day) != calendar.Age(day - 1))
      line += "  (birthday: age " + std::to_string(calendar.Age(day)) + " from this day)";
    report->lines.push_back(line);
    day = last + 1;
  }
}

// Over a week or less, also by weekday from Monday ("Mon–Fri 18:00–23:59"),
// when no birthday falls inside the span.
void ByWeekday(Calendar& calendar, WhenReport* report) {
  const int from = report->from, to = report->to;
  if (!(to - from < 7 && calendar.Age(from) == calendar.Age(to))) return;
  std::vector<int> dayOf(7, -1);  // weekday -> its day in the span
  for (int d = from; d <= to; ++d) {
    int y, m, dd;
    an::DayOfIndex(d, &y, &m, &dd);
    dayOf[static_cast<size_t>(an::Weekday(y, m, dd))] = d;
  }
  for (int k = 0; k < 7;) {
    const int w = (k + 1) % 7;  // Monday first
    if (dayOf[static_cast<size_t>(w)] < 0) {
      ++k;
      continue;
    }
    const std::vector<bool>& minutes = calendar.Day(dayOf[static_cast<size_t>(w)]);
    int end = k;
    while (end + 1 < 7 && dayOf[static_cast<size_t>((end + 2) % 7)] >= 0 &&
           calendar.Day(dayOf[static_cast<size_t>((end + 2) % 7)]) == minutes)
      ++end;
    const std::string days = end == k ? kDayNames[w] : std::string(kDayNames[w]) + "\u2013" + kDayNames[(end + 1) % 7];
    report->byWeekday.push_back(days + " " + SpansText(minutes));
    report->weekdays.push_back({{"days", days}, {"passes", SpansJson(minutes)}});
    k = end + 1;
  }
}

void PrintWhen(const WhenReport& r, const an::Moment& now, OutputFormat format) {
  const std::string nowText = MomentWords(now);
  const std::string changeText = r.changeDay >= 0 ? MomentWords(MomentOf(r.changeDay, r.changeMinute)) : "";
  if (format == OutputFormat::Json) {
    json out{{"user", r.userName}, {"key", r.key}, {"from", DayText(r.from)}, {"to", DayText(r.to)}, {"days", r.days},
             {"now", {{"moment", nowText}, {"answer", r.answerNow ? "PASS" : "LOCK"}}}};
    if (!r.weekdays.empty()) out["weekdays"] = r.weekdays;
    out["next_change"] = r.changeDay >= 0 ? json{{"moment", changeText}, {"answer", r.answerNow ? "LOCK" : "PASS"}} : json();
    out["replayed"] = !r.disagree;
    std::printf("%s\n", out.dump(2).c_str());
    return;
  }
  std::printf("%s for %s, %s to %s:\n", r.key.c_str(), HostEscapeText(r.userName).c_str(), DayText(r.from).c_str(),
              DayText(r.to).c_str());
  for (const std::string& line : r.lines) std::printf("  %s\n", line.c_str());
  if (!r.byWeekday.empty()) {
    std::string text;
    for (const std::string& w : r.byWeekday) text += (text.empty() ? "" : "; ") + w;
    std::printf("by weekday: %s\n", text.c_str());
  }
  std::printf("now, %s: %s\n", nowText.c_str(), r.answerNow ? "PASS" : "LOCK");
  if (r.changeDay >= 0)
    std::printf("next change: %s, to %s\n", changeText.c_str(), r.answerNow ? "LOCK" : "PASS");
  else
    std::printf("no change up to 2107-12-31 23:59\n");
}

}  // namespace

int RunWhen(const std::string& userWord, const std::string& keyWord, const std::string& fromText,
            const std::string& toText, const Options& options) {
  int16_t number = 0;
  std::string error;
  if (!FindUser(userWord, &number, &error)) return ReportError(error);
  ModuleDump dump;
  if (!ReadDump(&dump, &error)) return ReportError(error);
  WhenReport report;
  report.key = KeyFor(keyWord, dump);
  const std::string name = report.key.substr(std::min(report.key.size(), Program.keyPrefix.size()));
  if (dump.Find(name) == nullptr)
    return ReportError("\"" + keyWord + "\" names no Quillet; quillets command Sysop /qlload list shows them");
  const an::Moment now = HostMomentNow();
  if (!ReadDayRange(fromText, toText, now, &report.from, &report.to, &error)) return ReportError(error);

  an::Board board;
  if (!ReadBoard(&board, &error, {})) return ReportError(error);
  an::Pool pool;
  const an::Check check = an::ModelCheck(pool, board, dump.Find(name)->name);
  if (check.unknown) return ReportError("cannot tell when " + report.key + " passes: " + check.reason);
  const an::User user = UserOf(number);
  report.userName = UserName(number);
  Calendar calendar(pool, board, user, check.answer);
  FindNextChange(calendar, now, &report);
  ReplayNowAndChange(number, user, now, &report);
  ByDay(calendar, &report);
  ByWeekday(calendar, &report);
  PrintWhen(report, now, options.format);
  std::fflush(stdout);
  return report.disagree ? EXIT_DISAGREE : 0;
}

// ---- diff -----------------------------------------------------------------------------------------

namespace {

struct Difference {
  std::string words;
  std::vector<Example> examples;  // the NEW board's answer, then the OLD one's
  an::World world;
};

struct Scratch {
  fs::path dir;
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

bool ReadRule(const std::string& path, std::string* text, std::string* error) {
  if (path == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  FILE* file = HostOpenFile(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read " + path + "; give a readable macro file, or - for standard input";
    return false;
  }
  char buffer[4096];
  for (size_t n; (n = HostReadFile(buffer, 1, sizeof buffer, file)) > 0;) text->append(buffer, n);
  HostCloseFile(file);
  return true;
}

std::string Admits(const std::vector<std::string>& words) {
  std::string who, when;
  for (const std::string& w : words) {
    const bool moment = w.rfind("from ", 0) == 0 || w.rfind("on ", 0) == 0 || w.rfind("in ", 0) == 0;
    std::string& text = moment ? when : who;
    text += text.empty() ? "" : ", ";
    text += moment || w.rfind("with", 0) == 0 ? w : "with " + w;
  }
  if (who.empty()) return "anyone " + (when.empty() ? std::string("at any moment") : when);
  return "users " + who + (when.empty() ? "" : ", " + when);
}

// The Quillets that test the compared one and change with it.
struct Dependent {
  std::string name;
  an::World world;
  bool now = false;  // the answer with NEW
  std::vector<Example> examples;
};

// What a diff compares and finds: the two rules as texts, each loaded as the
// same Quillet from a file of its own in a scratch directory outside the host
// directory (nothing reaches the audit trail), the boards with each, and
// where the answers differ.
struct DiffRun {
  std::string name;  // the Quillet, as the module names it
  std::string oldText, oldPath, newText, newPath;  // the paths as shown
  Scratch scratch;
  Load oldLoad, newLoad;
  an::Board oldBoard, newBoard;
  std::vector<Difference> gains, losses;
  bool moreGains = false, moreLosses = false;  // more groups than are listed
  std::vector<Dependent> dependents;
};

// OLD: a macro file, or the key or name of a Quillet loaded from one.
bool ReadOldRule(const std::string& oldRule, const ModuleDump& dump, DiffRun* run, std::string* error) {
  std::error_code ec;
  if (fs::is_regular_file(oldRule, ec)) {
    run->name = UpperCased(HostBaseName(oldRule.c_str()));
    if (!ReadRule(oldRule, &run->oldText, error)) return false;
    run->oldPath = oldRule;
  } else {
    const std::string key = KeyFor(oldRule, dump);
    const std::string name = key.substr(std::min(key.size(), Program.keyPrefix.size()));
    const Load* load = StartupLoads.LoadOf(name);
    if (dump.Find(name) == nullptr || load == nullptr) {
      *error = "\"" + oldRule + "\" is neither a macro file nor the key of a Quillet loaded from one";
      return false;
    }
    run->name = dump.Find(name)->name;
    run->oldText = TextOf(*load);
    run->oldPath = load->path;
  }
  if (run->name.empty()) {
    *error = "\"" + oldRule + "\" names no macro file; give one such as keys/adult.mac";
    return false;
  }
  return true;
}

bool MakeScratch(DiffRun* run, std::string* error) {
  std::string pattern = (fs::temp_directory_path() / "quillets-diff-XXXXXX").string();
  if (pattern.find_first_of(" \t") != std::string::npos || mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a scratch directory in " + fs::temp_directory_path().string() +
             "; set TMPDIR to a writable directory without blanks";
    return false;
  }
  run->scratch.dir = pattern;
  return true;
}

// Loads text as the Quillet from a file of its own in the scratch directory,
// its load shown under shownPath; the load in *out (null: OLD loaded again).
void LoadRule(const DiffRun& run, const std::string& text, const std::string& shownPath, Load* out) {
  std::error_code ec;
  const fs::path dir = run.scratch.dir / (out == nullptr ? "again" : shownPath == run.oldPath ? "old" : "new");
  fs::create_directories(dir, ec);
  const std::string file = (dir / (run.name + ".mac")).string();
  std::ofstream(file, std::ios::binary) << text;
  Load l = LoadOne(file);
  l.path = shownPath;
  if (out != nullptr) *out = l;
}

// OLD loaded and its board read, then NEW over it; the errors of each load
// on standard error.
bool LoadBoth(DiffRun* run, std::string* error) {
  LoadRule(*run, run->oldText, run->oldPath, &run->oldLoad);
  if (!ReadBoard(&run->oldBoard, error, {run->oldLoad})) return false;
  LoadRule(*run, run->newText, run->newPath, &run->newLoad);
  if (!ReadBoard(&run->newBoard, error, {run->oldLoad, run->newLoad})) return false;
  for (const Load* l : {&run->oldLoad, &run->newLoad})
    for (const Problem& problem : l->problems)
      if (!problem.warning)
        std::fprintf(stderr, "quillets: %s %s\n", l == &run->oldLoad ? "OLD" : "NEW",
                     HostEscapeText(ProblemLine(*l, problem)).c_str());
  return true;
}

// The groups of users and moments that NEW admits and OLD does not (gains),
// and those OLD admits and NEW does not (losses).
bool FindDifferences(an::Pool& pool, an::Solver& solver, const an::Check& oldCheck, const an::Check& newCheck,
                     DiffRun* run, std::string* error) {
  constexpr size_t kMaxRegions = 12;
  for (int side = 0; side < 2; ++side) {
    const an::Id expr = side == 0 ? pool.And(newCheck.answer, pool.Not(oldCheck.answer))
                                  : pool.And(oldCheck.answer, pool.Not(newCheck.answer));
    std::vector<an::Region> regions;
    bool& more = side == 0 ? run->moreGains : run->moreLosses;
    if (solver.Regions(expr, kMaxRegions, &regions, &more, error) == an::Answer::Unknown) return false;
    for (const an::Region& r : regions)
      (side == 0 ? run->gains : run->losses).push_back(Difference{Admits(r.words), {}, r.world});
  }
  return true;
}

// Every other Quillet whose answer changes with the compared one, each with
// a world where it does.
void FindDependents(an::Pool& pool, an::Solver& solver, DiffRun* run) {
  for (const an::BoardQuillet& q : run->oldBoard.quillets) {
    if (SameIgnoringCase(q.name, run->name)) continue;
    const an::Check a = an::ModelCheck(pool, run->oldBoard, q.name), b = an::ModelCheck(pool, run->newBoard, q.name);
    if (a.unknown || b.unknown) continue;
    an::World world;
    std::string why;
    if (solver.Find(pool.Differ(a.answer, b.answer), &world, &why) != an::Answer::Yes) continue;
    an::User user;
    an::Moment moment;
    an::Concrete(world, HostMomentNow(), &user, &moment);
    run->dependents.push_back(Dependent{q.name, world, an::ModelAnswer(pool, run->newBoard, b.answer, user, moment), {}});
  }
}

// Every example checked through the module: with NEW loaded, then with OLD
// again; whether the module disagreed with any (each disagreement printed).
bool ReplayExamples(DiffRun* run) {
  const std::string key = Program.keyPrefix + run->name;
  for (int phase = 0; phase < 2; ++phase) {
    if (phase == 1) LoadRule(*run, run->oldText, run->oldPath, nullptr);
    for (int side = 0; side < 2; ++side)
      for (Difference& d : side == 0 ? run->gains : run->losses) {
        const bool passes = (side == 0) == (phase == 0);
        d.examples.push_back(MakeExample(d.world, passes, key));
      }
    for (Dependent& d : run->dependents)
      d.examples.push_back(MakeExample(d.world, phase == 0 ? d.now : !d.now, Program.keyPrefix + d.name));
  }
  bool disagree = false;
  auto check = [&](const std::string& checked, const std::vector<Example>& examples) {
    for (const Example& e : examples)
      if (e.module != e.expected) {
        disagree = true;
        Disagreement(checked, e);
      }
  };
  for (const auto* list : {&run->gains, &run->losses})
    for (const Difference& d : *list) check(key, d.examples);
  for (const Dependent& d : run->dependents) check(Program.keyPrefix + d.name, d.examples);
  return disagree;
}

void PrintDiffJson(const DiffRun& run, bool equivalent, bool disagree) {
  auto list = [&](const std::vector<Difference>& ds) {
    json out = json::array();
    for (const Difference& d : ds)
      out.push_back({{"who", d.words}, {"example", ExampleJson(d.examples[0])},
                     {"old", d.examples[1].module ? "PASS" : "LOCK"}});
    return out;
  };
  json deps = json::array();
  for (const Dependent& d : run.dependents)
    deps.push_back({{"name", d.name}, {"key", Program.keyPrefix + d.name}, {"example", ExampleJson(d.examples[0])},
                    {"old", d.examples[1].module ? "PASS" : "LOCK"}});
  json out{{"quillet", run.name},          {"equivalent", equivalent}, {"also_admits", list(run.gains)},
           {"no_longer_admits", list(run.losses)}, {"more", run.moreGains || run.moreLosses}, {"dependents", deps},
           {"replayed", !disagree}};
  std::printf("%s\n", out.dump(2).c_str());
}

void PrintDiffText(const DiffRun& run, bool equivalent) {
  const std::string& name = run.name;
  if (equivalent) {
    std::printf("%s: OLD and NEW are equivalent: the same answer for every user at every moment\n", name.c_str());
    return;
  }
  auto exampleText = [](const std::vector<Example>& ex) {
    return "user " + UserJson(ex[0].user).dump() + " at " + MomentWords(ex[0].moment) + ": the module answers " +
           (ex[0].module ? "PASS" : "LOCK") + " with NEW, " + (ex[1].module ? "PASS" : "LOCK") + " with OLD";
  };
  for (const Difference& d : run.gains)
    std::printf("NEW also admits %s\n  e.g. %s\n", HostEscapeText(d.words).c_str(), HostEscapeText(exampleText(d.examples)).c_str());
  if (run.moreGains) std::printf("NEW also admits more users than these %zu groups\n", run.gains.size());
  for (const Difference& d : run.losses)
    std::printf("NEW no longer admits %s\n  e.g. %s\n", HostEscapeText(d.words).c_str(), HostEscapeText(exampleText(d.examples)).c_str());
  if (run.moreLosses) std::printf("NEW no longer admits more users than these %zu groups\n", run.losses.size());
  for (const Dependent& d : run.dependents)
    std::printf("%s%s tests %s%s and changes with it\n  e.g. %s\n", Program.keyPrefix.c_str(), d.name.c_str(),
                Program.keyPrefix.c_str(), name.c_str(), HostEscapeText(exampleText(d.examples)).c_str());
}

}  // namespace

int RunDiff(const std::string& oldRule, const std::string& newRule, const Options& options) {
  std::string error;
  ModuleDump dump;
  if (!ReadDump(&dump, &error)) return ReportError(error);
  DiffRun run;
  if (!ReadOldRule(oldRule, dump, &run, &error) || !ReadRule(newRule, &run.newText, &error) ||
      !MakeScratch(&run, &error))
    return ReportError(error);
  run.newPath = newRule == "-" ? "(standard input)" : newRule;
  if (!LoadBoth(&run, &error)) return ReportError(error);

  an::Pool pool;
  const an::Check oldCheck = an::ModelCheck(pool, run.oldBoard, run.name);
  const an::Check newCheck = an::ModelCheck(pool, run.newBoard, run.name);
  if (oldCheck.unknown || newCheck.unknown)
    return ReportError("cannot compare: " + (oldCheck.unknown ? oldCheck.reason : newCheck.reason));
  an::Solver solver(pool, run.newBoard);
  solver.SetHome(HostMomentNow());
  if (!FindDifferences(pool, solver, oldCheck, newCheck, &run, &error))
    return ReportError("cannot compare: " + error);
  FindDependents(pool, solver, &run);
  const bool disagree = ReplayExamples(&run);

  const bool equivalent = run.gains.empty() && run.losses.empty() && run.dependents.empty();
  if (options.format == OutputFormat::Json)
    PrintDiffJson(run, equivalent, disagree);
  else
    PrintDiffText(run, equivalent);
  std::fflush(stdout);
  if (disagree) return EXIT_DISAGREE;
  return equivalent ? 0 : 1;
}

}  // namespace workbench
