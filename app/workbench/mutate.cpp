// test --mutate. The fixed table, on the rule read back from its code words:
// a comparison turned to its neighbour (>= and >, = and <>, < and <=), a
// literal one up and one down (a range's ends among them), AND and OR
// swapped, each term replaced by 1 and by 0, NOT put before each term (a
// $KEY_ test negated) and each NOT taken away. Each mutant is written as
// infix text, loaded through the module in place of the rule from a scratch
// directory, and the cases that reach the rule are run again. The rule is
// first loaded from its own text read back the same way, and mutated only
// when that gives its code words again. One mutant is held at a time.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/common/format.h"
#include "app/common/common.h"
#include "app/workbench/clock.h"
#include "app/workbench/coverage.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/found_case.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/mutate.h"
#include "app/workbench/quillet_analysis.h"
#include "app/workbench/records.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

namespace an = analysis;
namespace fs = std::filesystem;
using nlohmann::json;

int QuilletMutants::Count(Fate fate) const {
  int n = 0;
  for (const Mutant& m : mutants) n += m.fate == fate ? 1 : 0;
  return n;
}

int QuilletMutants::Counted() const {
  return static_cast<int>(mutants.size()) - Count(Fate::Equivalent) - Count(Fate::NotCompiled);
}

namespace {

// A change of the table: the rule's expression changed, and what it is.
struct Change {
  Expression e;
  std::string what;
  size_t first = 0;  // the code word the place is taken from
};

std::vector<int> Parents(const Expression& e) {
  std::vector<int> parent(e.nodes.size(), -1);
  for (size_t n = 0; n < e.nodes.size(); ++n)
    for (int kid : e.nodes[n].kids) parent[static_cast<size_t>(kid)] = static_cast<int>(n);
  return parent;
}

// Puts node by in the place of node at, below its parent or as the root.
void Substitute(Expression* e, int at, int by) {
  for (Node& n : e->nodes)
    for (int& kid : n.kids)
      if (kid == at) kid = by;
  for (int& root : e->roots)
    if (root == at) root = by;
}

// The comparison a comparison is turned to; 0 for a word that is none.
int32_t Neighbour(int32_t word) {
  if (!IsComparisonWord(word)) return 0;
  switch (word) {
    case OP_GE: return OP_GT;
    case OP_GT: return OP_GE;
    case OP_EQ: return OP_NE;
    case OP_NE: return OP_EQ;
    case OP_LT: return OP_LE;
    case OP_LE: return OP_LT;
    default: return 0;
  }
}

std::string Code(const std::string& text) { return "`" + text + "`"; }

// The code words of an expression, as the module compiles its infix text:
// operands first, then the word that takes them.
void Emit(const Expression& e, int node, std::vector<int32_t>* code) {
  const Node& n = e.nodes[static_cast<size_t>(node)];
  for (int kid : n.kids) Emit(e, kid, code);
  code->push_back(n.word);
  if (n.word == OP_PUSHNUM || n.word == OP_PUSHSTR) code->push_back(n.operand);
}

std::vector<int32_t> CodeOf(const Expression& e) {
  std::vector<int32_t> code;
  Emit(e, e.roots[0], &code);
  return code;
}

// The literal's changes: one up and one down, named by its place in a range.
void LiteralChanges(const Expression& e, const std::vector<int>& parent, const std::vector<std::string>& strings,
                    size_t i, std::vector<Change>* out) {
  const int n = static_cast<int>(i);
  const Node& node = e.nodes[i];
  const int up = parent[i];
  std::string of = "the literal";
  if (up >= 0 && e.nodes[static_cast<size_t>(up)].word == OP_INSIDE) {
    const std::vector<int>& kids = e.nodes[static_cast<size_t>(up)].kids;
    if (kids.size() == 3 && kids[1] == n) of = "the range's low end";
    if (kids.size() == 3 && kids[2] == n) of = "the range's high end";
  }
  const size_t place = up >= 0 ? FirstWord(e, up) : node.at;
  for (int delta : {1, -1}) {
    Change c{e,
             of + " " + std::to_string(node.operand) + " to " + std::to_string(node.operand + delta) +
                 (up >= 0 ? " in " + Code(Render(e, up, strings)) : ""),
             place};
    c.e.nodes[i].operand += delta;
    out->push_back(c);
  }
}

// The changes of one node's word: a comparison to its neighbour, a literal
// up and down, AND and OR swapped, a NOT taken away.
void WordChanges(const Expression& e, const std::vector<int>& parent, const std::vector<std::string>& strings, size_t i,
                 std::vector<Change>* out) {
  const int n = static_cast<int>(i);
  const Node& node = e.nodes[i];
  auto shown = [&](int at) { return Code(Render(e, at, strings)); };
  if (const int32_t to = Neighbour(node.word); to != 0) {
    Change c{e, Code(Spelling(node.word)) + " to " + Code(Spelling(to)) + " in " + shown(n), FirstWord(e, n)};
    c.e.nodes[i].word = to;
    out->push_back(c);
  }
  if (node.word == OP_PUSHNUM && node.operand > INT32_MIN && node.operand < INT32_MAX)
    LiteralChanges(e, parent, strings, i, out);
  if (node.word == OP_AND || node.word == OP_OR) {
    const int32_t to = node.word == OP_AND ? OP_OR : OP_AND;
    Change c{e, Code(Spelling(node.word)) + " to " + Code(Spelling(to)) + " in " + shown(n), FirstWord(e, n)};
    c.e.nodes[i].word = to;
    out->push_back(c);
  }
  if (node.word == OP_NOT && node.kids.size() == 1) {
    Change c{e, "NOT taken away from " + shown(n), FirstWord(e, n)};
    Substitute(&c.e, n, node.kids[0]);
    out->push_back(c);
  }
}

// The changes of one term: replaced by always true and always false (a
// literal aside), and negated.
void TermChanges(const Expression& e, const std::vector<std::string>& strings, int term, std::vector<Change>* out) {
  const Node& node = e.nodes[static_cast<size_t>(term)];
  const std::string shown = Code(Render(e, term, strings));
  if (node.word != OP_PUSHNUM)
    for (int value : {1, 0}) {
      Change c{e, shown + " replaced by " + std::to_string(value) + (value != 0 ? " (always true)" : " (always false)"),
               FirstWord(e, term)};
      Node& to = c.e.nodes[static_cast<size_t>(term)];
      to.word = OP_PUSHNUM;
      to.operand = value;
      to.kids.clear();
      out->push_back(c);
    }
  Change c{e, (node.word == SV_KEY ? shown + " negated" : "NOT put before " + shown), FirstWord(e, term)};
  Node negation;
  negation.word = OP_NOT;
  negation.at = node.at;
  negation.kids = {term};
  c.e.nodes.push_back(negation);
  const int added = static_cast<int>(c.e.nodes.size()) - 1;
  Substitute(&c.e, term, added);
  c.e.nodes[static_cast<size_t>(added)].kids = {term};  // Substitute reached the new node's own kid too
  out->push_back(c);
}

std::vector<Change> Changes(const Expression& e, const std::vector<std::string>& strings) {
  std::vector<Change> out;
  const std::vector<int> parent = Parents(e);
  for (size_t i = 0; i < e.nodes.size(); ++i) WordChanges(e, parent, strings, i, &out);
  for (int term : TermNodes(e))
    if (e.nodes[static_cast<size_t>(term)].word != 0) TermChanges(e, strings, term, &out);
  return out;
}

// The Quillets whose checks reach the named one, itself included.
std::set<std::string> Reaching(const Session& session, const ModuleDump& dump, const std::string& name) {
  std::map<std::string, std::set<std::string>> tests;  // upper-cased Quillet -> the Quillets it tests
  for (const CompiledQuillet& q : dump.quillets) {
    const std::vector<int32_t>& code = q.code;
    for (size_t i = 0; i + 2 < code.size(); ++i)
      if (code[i] == OP_PUSHSTR && code[i + 2] == SV_KEY && code[i + 1] >= 0 &&
          static_cast<size_t>(code[i + 1]) < dump.strings.size()) {
        const std::string& key = dump.strings[static_cast<size_t>(code[i + 1])];
        if (StartsWithIgnoringCase(key, session.setup.keyPrefix))
          tests[UpperCased(q.name)].insert(UpperCased(key.substr(session.setup.keyPrefix.size())));
      }
  }
  std::set<std::string> reach{UpperCased(name)};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [q, names] : tests)
      if (reach.count(q) == 0)
        for (const std::string& n : names)
          if (reach.count(n) != 0) {
            reach.insert(q);
            grew = true;
            break;
          }
  }
  return reach;
}

struct Scratch {
  fs::path dir;
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// The rule's place in the scratch directory, loaded with text; the load.
Load LoadText(const Scratch& scratch, const std::string& name, const std::string& text) {
  const std::string file = (scratch.dir / (name + ".mac")).string();
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  return LoadOne(file);
}

bool Clean(const Load& load) {
  for (const Problem& p : load.problems)
    if (!p.warning) return false;
  return true;
}

std::string FirstProblem(const Load& load) {
  for (const Problem& p : load.problems)
    if (!p.warning) return p.message;
  return "";
}

// The module's answer for the board's user at the moment, as the module is now.
bool AnswerNow(const Session& session, int16_t user, const an::Moment& moment, const std::string& key) {
  std::string error;
  SetMoment(MomentText(moment), &error);
  int answer = 0;
  Record(true, [&] { answer = HostCheckKey(user, key.c_str()); });
  RestoreHostMoment(session.setup);
  return answer != 0;
}

// What the analysis of one Quillet's mutants shares: the board as it was,
// one pool and one search (what one question learns serves the next).
struct Analysis {
  const an::Board& original;
  an::Pool pool;
  std::unique_ptr<an::Solver> solver;
  an::Check rule;
};

// The board with the Quillet's program replaced by code: the mutant's names
// are the rule's, at the same places on the string stack.
an::Board WithCode(const an::Board& original, const std::string& name, const std::vector<int32_t>& code) {
  an::Board board;
  board.prefix = original.prefix;
  board.nopgdef = original.nopgdef;
  board.noppdef = original.noppdef;
  board.strings = original.strings;
  board.quillets = original.quillets;
  for (an::BoardQuillet& q : board.quillets)
    if (SameIgnoringCase(q.name, name)) q.code = code;
  return board;
}

// Whether the module holds the mutant as its code words say: the program it
// compiled reads as the same rule.
bool ModuleHolds(const Session& session, const std::string& name, const Expression& mutant,
                 const std::vector<std::string>& strings) {
  ModuleDump now;
  std::string error;
  if (!ReadDump(session.setup, &now, &error) || now.Find(name) == nullptr) return false;
  return RenderAll(Rebuild(now.Find(name)->code), now.strings) == RenderAll(mutant, strings);
}

// A surviving mutant, loaded now, decided by the analysis against the rule.
void Decide(const Session& session, Analysis& an, const std::string& name, const Expression& mutant,
            const std::vector<std::string>& strings, const CaseRun& near, Mutant* m) {
  const an::Board mutated = WithCode(an.original, name, CodeOf(mutant));
  an::Pool& pool = an.pool;
  const an::Check& a = an.rule;
  const an::Check b = an::ModelCheck(pool, mutated, name);
  if (a.unknown || b.unknown) {
    m->fate = Fate::Unknown;
    m->reason = a.unknown ? a.reason : b.reason;
    return;
  }
  an::Solver& solver = *an.solver;
  const an::Id differ = pool.Differ(a.answer, b.answer);
  const an::Moment home = MomentOf(near.moment);
  solver.SetHome(home);
  an::World world;
  std::string reason;
  const an::Answer answer = solver.Find(differ, &world, &reason);
  if (answer == an::Answer::No) {
    // Equivalent is claimed only of the program the module holds.
    m->fate = ModuleHolds(session, name, mutant, strings) ? Fate::Equivalent : Fate::Unknown;
    if (m->fate == Fate::Unknown) m->reason = "the module's program is not the mutant as the analysis read it";
    return;
  }
  if (answer == an::Answer::Unknown) {
    m->fate = Fate::Unknown;
    m->reason = reason;
    return;
  }
  m->fate = Fate::Live;
  Found f;
  const std::string key = session.setup.keyPrefix + name;
  const an::Board& original = an.original;
  if (BoardUserFor(pool, mutated, solver, differ, near.user, home, &f)) {
    const bool rule = pool.Value(a.answer, an::WorldOf(f.fields, f.moment), original.nopgdef, original.noppdef) != 0;
    if (AnswerNow(session, f.user, f.moment, key) == rule) {
      m->fate = Fate::Unknown;
      m->reason = "the analysis and the module disagree on " + UserName(f.user) + " at " + MomentText(f.moment);
      return;
    }
    m->caseLine = name + " " + QuotedName(UserName(f.user)) + " " + MomentText(f.moment) + " " + AnswerWord(rule) +
                  "  # kills the mutant: " + m->what;
    return;
  }
  const bool unsure = f.unsure;
  if (AnyUserFor(solver, differ, home, &f, &reason)) {
    const bool rule = pool.Value(a.answer, an::WorldOf(f.fields, f.moment), original.nopgdef, original.noppdef) != 0;
    m->missing = std::string(unsure ? "no user of the board was found that tells it from the rule: "
                                    : "no user of the board tells it from the rule: ") +
                 WhoWords(f.words) + " would, e.g. " + UserJson(f.fields).dump() + " at " + MomentText(f.moment) +
                 " (the rule answers " + AnswerWord(rule) + ", the mutant " + AnswerWord(!rule) + ")";
  }
}

// The passing cases of the Quillets that reach the Quillet: those that may
// kill its mutants.
std::vector<size_t> KillingCases(const Session& session, const ModuleDump& dump, const std::string& name,
                                 const std::vector<CaseRun>& runs, const std::vector<bool>& passed) {
  const std::set<std::string> reach = Reaching(session, dump, name);
  std::vector<size_t> cases;
  for (size_t r = 0; r < runs.size(); ++r)
    if (passed[r] && reach.count(UpperCased(runs[r].quillet)) != 0) cases.push_back(r);
  return cases;
}

// Whether the rule read back, as the module compiles it, is the same rule as
// the Quillet's code words.
bool ReadsBackSame(const Session& session, const CompiledQuillet& q, const Expression& e, const ModuleDump& dump,
                   const std::string& readBack) {
  CompiledText back;
  std::string error;
  return CodeOf(e) == q.code && CompileText(session.setup, readBack, &back, &error) && !back.faulty &&
         Rebuild(back.code).nodes.size() == e.nodes.size() &&
         RenderAll(Rebuild(back.code), back.strings) == RenderAll(e, dump.strings);
}

// What a Quillet's mutants are tried with: its text, the cases that may
// kill them, and the analysis that decides the survivors.
struct Trial {
  const CompiledQuillet& q;
  const std::vector<std::string>& strings;
  const Scratch& scratch;
  const std::string& text;
  const std::vector<size_t>& cases;
  const CaseRun& near;
  const std::function<bool(size_t)>& passes;
  Analysis& analysis;
};

// One mutant loaded and run: not compiled, killed by a case, or decided by
// the analysis.
void TryMutant(const Session& session, Trial& t, const Change& change, Mutant* m) {
  if (!t.text.empty()) {
    const size_t offset = CodeOffset(session.setup, t.text, t.q.code, change.first);
    if (offset != std::string::npos) LineColumn(t.text, offset, &m->line, &m->column);
  }
  const Load load = LoadText(t.scratch, t.q.name, m->text);
  if (!Clean(load)) {
    m->fate = Fate::NotCompiled;
    m->reason = FirstProblem(load);
    return;
  }
  for (size_t r : t.cases)
    if (!t.passes(r)) {
      m->fate = Fate::Killed;
      m->killedBy = r;
      return;
    }
  Analysis& analysis = t.analysis;
  if (analysis.solver == nullptr) {
    analysis.rule = an::ModelCheck(analysis.pool, analysis.original, t.q.name);
    analysis.solver = std::make_unique<an::Solver>(analysis.pool, analysis.original);
  }
  Decide(session, analysis, t.q.name, change.e, t.strings, t.near, m);
}

// The mutants of one Quillet, each loaded, run and decided; the rule loaded
// again after.
QuilletMutants MutateOne(const Session& session, const CompiledQuillet& q, const ModuleDump& dump,
                         const Scratch& scratch, const std::vector<CaseRun>& runs, const std::vector<bool>& passed,
                         const std::function<bool(size_t)>& passes) {
  QuilletMutants out;
  out.quillet = q.name;
  out.file = session.startup.FileOf(q.name);
  const Load* own = session.startup.LoadOf(q.name);
  const std::string text = own != nullptr ? TextOf(*own) : "";
  const Expression e = Rebuild(q.code);
  if (e.roots.size() != 1 || e.missing != 0 || !e.underflows.empty() || !e.strays.empty()) {
    out.note = "its program does not leave one value: every check of it fails, and no mutant is made";
    return out;
  }
  const std::vector<size_t> cases = KillingCases(session, dump, q.name, runs, passed);
  if (cases.empty()) {
    out.note = "no case of it passes: there is nothing to kill a mutant";
    return out;
  }
  an::Board original;
  BoardOfDump(session, dump, &original);
  Analysis analysis{original, {}, nullptr, {}};
  // The rule read back must load as the same code words.
  const std::string readBack = Render(e, e.roots[0], dump.strings) + "\n";
  if (!ReadsBackSame(session, q, e, dump, readBack)) {
    out.note = "its program does not read back as the same rule, so no mutant is made";
    LoadText(scratch, q.name, text.empty() ? readBack : text);
    return out;
  }
  Trial trial{q, dump.strings, scratch, text, cases, runs[cases.front()], passes, analysis};
  std::set<std::string> made{readBack};
  for (const Change& change : Changes(e, dump.strings)) {
    Mutant m;
    m.what = change.what;
    m.text = Render(change.e, change.e.roots[0], dump.strings) + "\n";
    if (!made.insert(m.text).second) continue;
    TryMutant(session, trial, change, &m);
    out.mutants.push_back(m);
  }
  LoadText(scratch, q.name, text.empty() ? readBack : text);
  return out;
}

const char* FateName(Fate fate) {
  switch (fate) {
    case Fate::Killed: return "killed";
    case Fate::Equivalent: return "equivalent";
    case Fate::Live: return "live";
    case Fate::Unknown: return "unknown";
    case Fate::NotCompiled: return "not compiled";
  }
  return "";
}

}  // namespace

std::vector<QuilletMutants> Mutate(const Session& session, const ModuleDump& dump, const std::vector<CaseRun>& runs,
                                   const std::vector<bool>& passed, const std::function<bool(size_t)>& passes,
                                   std::string* error) {
  std::vector<QuilletMutants> out;
  Scratch scratch;
  std::string dir;
  if (!MakeScratchDirectory("mutate", &dir, error)) return out;
  scratch.dir = dir;
  std::set<std::string> checked;
  for (const CaseRun& r : runs)
    if (!r.quillet.empty()) checked.insert(UpperCased(r.quillet));
  for (auto q = dump.quillets.rbegin(); q != dump.quillets.rend(); ++q)
    if (checked.count(UpperCased(q->name)) != 0)
      out.push_back(MutateOne(session, *q, dump, scratch, runs, passed, passes));
  return out;
}

double MutationScore(const std::vector<QuilletMutants>& quillets) {
  int killed = 0, counted = 0;
  for (const QuilletMutants& q : quillets) {
    killed += q.Count(Fate::Killed);
    counted += q.Counted();
  }
  return Share(killed, counted);
}

std::vector<std::string> MutantLines(const std::vector<QuilletMutants>& quillets, const std::vector<CaseRun>& runs,
                                     bool verbose) {
  std::vector<std::string> lines{
      "mutants (small changes to each rule the cases test, each compiled and run "
      "against the cases):"};
  size_t width = 0;
  for (const QuilletMutants& q : quillets) width = std::max(width, q.quillet.size());
  int killed = 0, counted = 0, equivalent = 0;
  for (const QuilletMutants& q : quillets) {
    killed += q.Count(Fate::Killed);
    counted += q.Counted();
    equivalent += q.Count(Fate::Equivalent);
    std::string head = q.quillet + std::string(width - q.quillet.size(), ' ') + "  ";
    if (!q.note.empty()) {
      lines.push_back(head + "no mutants: " + q.note);
      continue;
    }
    head += std::to_string(q.Count(Fate::Killed)) + " of " + std::to_string(q.Counted()) + " killed  " +
            Percent(Share(q.Count(Fate::Killed), q.Counted()));
    if (q.Count(Fate::Equivalent) > 0) head += "  (" + std::to_string(q.Count(Fate::Equivalent)) + " equivalent)";
    lines.push_back(head);
    for (const Mutant& m : q.mutants) {
      if (!verbose && (m.fate == Fate::Killed || m.fate == Fate::Equivalent)) continue;
      std::string place = q.file.empty() ? "(no file)" : q.file;
      if (m.line > 0) place += ":" + std::to_string(m.line) + ":" + std::to_string(m.column);
      std::string line = "  " + place + ": " + m.what + ": " + FateName(m.fate);
      if (m.fate == Fate::Killed) line += " by " + CasePlace(runs[m.killedBy]);
      if (m.fate == Fate::Equivalent) line += ": the same answer for every user at every moment";
      if (m.fate == Fate::Live) line += m.caseLine.empty() ? ": " + m.missing : "; a case that kills it:";
      if (m.fate == Fate::Unknown || m.fate == Fate::NotCompiled) line += ": " + m.reason;
      lines.push_back(line);
      if (m.fate == Fate::Live && !m.caseLine.empty()) lines.push_back("    " + m.caseLine);
    }
  }
  lines.push_back("mutants: " + std::to_string(killed) + " of " + std::to_string(counted) + " killed, " +
                  Percent(Share(killed, counted)) +
                  (equivalent > 0 ? " (" + std::to_string(equivalent) + " equivalent, not counted)" : ""));
  return lines;
}

std::string MutantJson(const std::vector<QuilletMutants>& quillets, const std::vector<CaseRun>& runs, double minimum) {
  json list = json::array();
  int killed = 0, counted = 0;
  for (const QuilletMutants& q : quillets) {
    killed += q.Count(Fate::Killed);
    counted += q.Counted();
    json mutants = json::array();
    for (const Mutant& m : q.mutants) {
      json item{{"what", m.what}, {"text", m.text}, {"line", m.line}, {"column", m.column}, {"fate", FateName(m.fate)}};
      item["killed_by"] = m.fate == Fate::Killed
                              ? json{{"file", runs[m.killedBy].file}, {"line", runs[m.killedBy].line}}
                              : json(nullptr);
      item["case"] = m.caseLine.empty() ? json(nullptr) : json(m.caseLine);
      item["missing"] = m.missing.empty() ? json(nullptr) : json(m.missing);
      item["reason"] = m.reason.empty() ? json(nullptr) : json(m.reason);
      mutants.push_back(item);
    }
    list.push_back({{"quillet", q.quillet},
                    {"file", q.file.empty() ? json(nullptr) : json(q.file)},
                    {"note", q.note.empty() ? json(nullptr) : json(q.note)},
                    {"killed", q.Count(Fate::Killed)},
                    {"counted", q.Counted()},
                    {"equivalent", q.Count(Fate::Equivalent)},
                    {"score", q.note.empty() ? json(Share(q.Count(Fate::Killed), q.Counted())) : json(nullptr)},
                    {"mutants", mutants}});
  }
  json out{{"quillets", list}, {"killed", killed}, {"counted", counted}, {"score", Share(killed, counted)}};
  out["minimum"] = minimum >= 0 ? json(minimum) : json(nullptr);
  return JsonText(out);
}

}  // namespace workbench
