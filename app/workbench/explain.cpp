// One key check explained: the module's events of the traced check give the
// value of every code word, laid over the Quillet's code words as the module
// holds them, the value of every term; nested checks are explained in turn.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/common/format.h"
#include "app/common/common.h"
#include "app/workbench/clock.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/expression.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "app/workbench/trace.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "evaluator/evaluator.h"
#include "refhost/host_state.h"

namespace workbench {

using nlohmann::json;

namespace {

// The problem of a load that says why its Quillet is faulty: the one of the
// row the module gives, else (no row, or none of the load's problems reads
// as it) the load's first error; null for none.
const Problem* ReasonOf(const Load& load, int row) {
  for (const Problem& problem : load.problems)
    if (row >= 0 && problem.row == row) return &problem;
  for (const Problem& problem : load.problems)
    if (!problem.warning) return &problem;
  return nullptr;
}

}  // namespace

std::string PlainError(const Session& session, const std::string& error, const std::string& quillet) {
  MessageFields fields;
  if (ReadsAs(MSG_UNKNOWN_QUILLET, error, &fields))
    return "no Quillet has the name of " + fields[0] + " (\"" + error + "\")";
  if (ReadsAs(MSG_EMPTY_POP, error, &fields))
    return fields[0] + " popped a value from an empty stack: the value was missing and counted as -99";
  if (ReadsAs(MSG_LEFTOVER, error, &fields)) return "values were left over under the answer (\"" + error + "\")";
  if (ReadsAs(MSG_SELF_REFERENCE, error, &fields))
    return "the check of " + fields[0] +
           " was refused: it is already running (Quillets that test each other in a cycle)";
  if (ReadsAs(MSG_NESTED_TOO_DEEPLY, error, &fields))
    return "the check of " + fields[0] + " was refused: checks nest at most " + std::to_string(NEST_LIMIT) + " deep";
  if (ReadsAs(MSG_TOO_LONG, error, &fields))
    return "the check of " + fields[0] + " was refused: its program does not fit the work stack";
  if (ReadsAs(MSG_BUDGET, error, &fields))
    return "the check of " + fields[0] +
           " was refused: the key check had run as many code words and key-name bytes as one check may (\"" + error +
           "\")";
  std::string text = "\"" + error + "\"";
  // A Quillet whose last load failed: name the load's own error, the one the
  // module says made it faulty.
  const Load* load = session.startup.LoadOf(quillet);
  const Problem* problem = nullptr;
  if (load != nullptr && !quillet.empty() && error.find(quillet) != std::string::npos)
    problem = ReasonOf(*load, FaultRowOf(session.setup, quillet));
  if (problem != nullptr)
    text += "; its load reported: " + problem->message + (problem->token.empty() ? "" : " \"" + problem->token + "\"") +
            (problem->line == 0
                 ? ""
                 : " (line " + std::to_string(problem->line) + ", column " + std::to_string(problem->column) + ")");
  return text;
}

namespace {

// Declared ahead because Failed and NestedFailed call each other: a failure at whatever depth
// makes the outer check count as failed too.
bool Failed(const CheckTrace& check);

// Whether a check that this one started failed.
bool NestedFailed(const CheckTrace& check) {
  for (const Step& step : check.steps)
    for (const auto& inner : step.nested)
      if (Failed(*inner)) return true;
  return false;
}

// Looks at the check's own errors first, then at those of its steps, and goes down into nested
// checks only when both are empty.
bool Failed(const CheckTrace& check) {
  if (!check.errors.empty()) return true;
  for (const Step& step : check.steps)
    if (!step.errors.empty()) return true;
  return NestedFailed(check);
}

// A Quillet's run as the terms of its rebuilt expression see it.
struct RunView {
  const CheckTrace& check;
  const std::string& name;  // the Quillet's
  const Expression& e;
  std::vector<int32_t> values;  // by node, as the trace gave them
  std::vector<bool> decided;    // by node: it decided the answer
  const HostUser* record;       // the user's, or null
  std::string in;               // the indent of its lines
};

struct Explainer {
  const Session& session;
  const ModuleDump& dump;
  int16_t user;
  std::vector<std::string> lines;
  std::vector<TermOutcome> outcomes;
  bool failed = false;  // the key check met an error: no term decided it

  json ExplainCheck(const CheckTrace& check, int answer, const std::string& indent);

 private:
  std::string QuilletOf(const CheckTrace& check) const;
  bool ShowProgram(const std::string& name, const Expression& e, const std::string& in, json* out);
  json ExplainTerms(const CheckTrace& check, const std::string& name, const Expression& e, const std::string& in);
  json ExplainTerm(const RunView& run, size_t index, int term);
};

// The value each node pushed, from the step of its code word.
std::vector<int32_t> NodeValues(const Expression& e, const CheckTrace& check) {
  // A node whose word did not run, or ran and pushed nothing, keeps EMPTY_STACK. ExplainTerm has
  // to tell that filler from a real value by looking at the step itself.
  std::vector<int32_t> values(e.nodes.size(), EMPTY_STACK);
  for (size_t n = 0; n < e.nodes.size(); ++n) {
    // A missing operand carries the index of the word that popped it. Without this test it would
    // take that word's result as its own value.
    if (e.nodes[n].word == 0) continue;
    for (const Step& step : check.steps)
      if (step.at == e.nodes[n].at && step.pushed) values[n] = step.value;
  }
  return values;
}

// Null means that the code word at this index never ran in this check. The pointer is into
// check.steps and lives as long as the trace.
const Step* StepAt(const CheckTrace& check, size_t at) {
  for (const Step& step : check.steps)
    if (step.at == at) return &step;
  return nullptr;
}

// These three words divide a program into terms. A comparison is not among them, so "$AGE >= 18"
// stays one term.
bool IsLogic(int32_t word) { return word == OP_AND || word == OP_OR || word == OP_NOT; }

// Marks the nodes that decided the value of node: for AND with 0 and OR with
// 1, the operands that gave it; otherwise every operand.
void MarkDecided(const Expression& e, const std::vector<int32_t>& values, int node, std::vector<bool>* decided) {
  (*decided)[static_cast<size_t>(node)] = true;
  const Node& n = e.nodes[static_cast<size_t>(node)];
  if (!IsLogic(n.word)) return;
  const bool value = values[static_cast<size_t>(node)] != 0;
  for (int kid : n.kids) {
    const bool kidValue = values[static_cast<size_t>(kid)] != 0;
    const bool gave = (n.word == OP_AND && !value) ? !kidValue : (n.word == OP_OR && value) ? kidValue : true;
    if (gave) MarkDecided(e, values, kid, decided);
  }
}

// The terms below one node.
void Terms(const Expression& e, int node, std::vector<int>* terms) {
  const Node& n = e.nodes[static_cast<size_t>(node)];
  if (!IsLogic(n.word)) {
    terms->push_back(node);
    return;
  }
  for (int kid : n.kids) Terms(e, kid, terms);
}

}  // namespace

// A place in this list is what TermOutcome records as term, and ExplainTerms numbers its terms by
// the same list. A change of order here changes the meaning of those numbers.
std::vector<int> TermNodes(const Expression& e) {
  std::vector<int> terms;
  for (int root : e.roots) Terms(e, root, &terms);
  return terms;
}

namespace {

// The facts inside a term with their values: "$AGE = 15".
void Facts(const Expression& e, const std::vector<int32_t>& values, int node, const std::vector<std::string>& strings,
           const HostUser* user, std::vector<std::string>* facts) {
  const Node& n = e.nodes[static_cast<size_t>(node)];
  if (n.word == OP_PUSHNUM || n.word == OP_PUSHSTR || IsNameTest(n.word)) return;
  if (n.word == 0) {
    facts->push_back("? = -99 (missing)");
    return;
  }
  if (n.kids.empty()) {
    std::string fact = Render(e, node, strings) + " = " + std::to_string(values[static_cast<size_t>(node)]);
    if (n.word == SV_AGE && user != nullptr && user->account.birthdate[0] == '\0')
      fact += " (no birthdate in the user database)";
    facts->push_back(fact);
    return;
  }
  for (int kid : n.kids) Facts(e, values, kid, strings, user, facts);
}

// A text's lines without their line ends (a text that ends in one has no
// empty line after it); an empty text is one empty line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!(end == text.size() && line.empty() && !out.empty())) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// The Quillet a check ran, or, when it ran none, the one whose name follows
// the prefix; "" when there is none.
std::string Explainer::QuilletOf(const CheckTrace& check) const {
  if (!check.quillet.empty()) return check.quillet;
  const std::string rest = check.key.substr(std::min(check.key.size(), session.setup.keyPrefix.size()));
  const CompiledQuillet* q = dump.Find(rest);
  return q != nullptr ? q->name : "";
}

// The Quillet's file, text and compiled form; when the module holds it
// faulty, where its load stopped, which leaves what compiled before it,
// never run. True when it is faulty that way.
bool Explainer::ShowProgram(const std::string& name, const Expression& e, const std::string& in, json* out) {
  const std::string file = session.startup.FileOf(name);
  const Load* load = session.startup.LoadOf(name);
  (*out)["file"] = file.empty() ? json(nullptr) : json(file);
  lines.push_back(in + "Quillet " + name + (file.empty() ? "" : ", file " + file));
  std::string text;
  if (load != nullptr) {
    text = TextOf(*load);
    (*out)["text"] = text;
    // Line by line, as the sysop wrote it.
    const std::vector<std::string> written = TextLines(text);
    for (size_t i = 0; i < written.size(); ++i)
      lines.push_back(in + (i == 0 ? "text:     " : "          ") + written[i]);
  }
  const std::string compiled = RenderAll(e, dump.strings);
  (*out)["compiled"] = compiled;
  // Faulty as the module holds it (a load's error may leave the Quillet
  // usable), stopped where the module places the error that made it so.
  const CompiledQuillet* held = dump.Find(name);
  const bool faulty = held != nullptr && held->faulty;
  (*out)["faulty"] = faulty;
  const Problem* reason = load != nullptr && faulty ? ReasonOf(*load, held->row) : nullptr;
  if (reason == nullptr) {
    lines.push_back(in + "compiled: " + compiled);
    return false;
  }
  int line = 0, column = 0;
  if (load->opened && held->at != std::string::npos) LineColumn(text, held->at, &line, &column);
  const std::string where = line == 0 ? "" : " at line " + std::to_string(line) + ", column " + std::to_string(column);
  (*out)["stopped"] = line == 0 ? json(nullptr) : json{{"line", line}, {"column", column}};
  lines.push_back(in + "compiled: " + compiled + "   (never run: what compiled before the load stopped" + where + ")");
  return true;
}

// Every term of a Quillet that ran, with its value for the user now, the
// terms that decided marked, and the checks nested in it explained in turn.
json Explainer::ExplainTerms(const CheckTrace& check, const std::string& name, const Expression& e,
                             const std::string& in) {
  RunView run{check, name, e, NodeValues(e, check), std::vector<bool>(e.nodes.size(), false), HostUserByNumber(user),
              in};
  if (!e.roots.empty() && !failed) MarkDecided(e, run.values, e.roots.back(), &run.decided);
  lines.push_back(in + "for " + (run.record != nullptr ? run.record->account.userid : "?") + " at " + HostMomentText() +
                  (failed ? " (the check met an error: no term decided it):" : " (* marks the terms that decided):"));
  const std::vector<int> terms = TermNodes(e);
  json termList = json::array();
  for (size_t index = 0; index < terms.size(); ++index) termList.push_back(ExplainTerm(run, index, terms[index]));
  return termList;
}

json Explainer::ExplainTerm(const RunView& run, size_t index, int term) {
  const Expression& e = run.e;
  const Node& node = e.nodes[static_cast<size_t>(term)];
  const int32_t value = run.values[static_cast<size_t>(term)];
  const bool decided = run.decided[static_cast<size_t>(term)];
  // Recorded before the nested checks are explained, so a term's outcome comes ahead of those from
  // inside it. The checks inside record theirs whether or not this term decided.
  if (decided) outcomes.push_back({run.name, index, value != 0});
  json t;
  t["term"] = Render(e, term, dump.strings);
  t["value"] = value;
  t["decided"] = decided;
  // The first error ends a check: a term whose word did not run was
  // not reached, and one that ran and gave no value ended the check.
  const Step* ran = node.word != 0 ? StepAt(run.check, node.at) : nullptr;
  // A missing operand has no code word that could have run. It counts as reached and shows the
  // value it was given.
  const bool reached = ran != nullptr || node.word == 0;
  const bool ended = ran != nullptr && !ran->pushed;
  // The value would be the EMPTY_STACK filler in both cases, so the JSON gets null and a reader
  // cannot take it for a result.
  if (!reached || ended) t["value"] = nullptr;
  std::vector<std::string> facts;
  // A bare fact or a name test already shows its value on the term's line. Only a term with
  // operands, such as a comparison, has facts worth adding.
  if (reached && node.word != 0 && !node.kids.empty() && !IsNameTest(node.word))
    Facts(e, run.values, term, dump.strings, run.record, &facts);
  // A user aged 15 gives "* $AGE >= 18 → 0   ($AGE = 15)" when the term decided.
  std::string line = run.in + (reached && decided ? "* " : "  ") + t["term"].get<std::string>() +
                     (!reached ? ": not reached, the check had ended"
                      : ended  ? ": the check ended here"
                               : " → " + std::to_string(value));
  std::string factText;
  for (const std::string& f : facts) factText += (factText.empty() ? "" : ", ") + f;
  if (!factText.empty()) line += "   (" + factText + ")";
  t["facts"] = facts;
  // Pushed before the nested checks are explained, so that their lines stand below the term that
  // started them.
  lines.push_back(line);
  if (ran != nullptr) {
    json nested = json::array();
    for (const auto& inner : ran->nested)
      nested.push_back(ExplainCheck(*inner, ran->pushed ? ran->value : 0, run.in + "    "));
    if (!nested.empty()) t["nested"] = nested;
  }
  return t;
}

// The errors met while the words of a check ran, in order, each at its code word.
std::vector<std::string> ErrorsWhileRunning(const Session& session, const CheckTrace& check) {
  std::vector<std::string> during;
  for (const Step& step : check.steps)
    for (const std::string& error : step.errors) {
      const StackEffect effect = StackEffectOf(step.word);
      during.push_back("code word " + std::to_string(step.at) + " (" + (effect.name != nullptr ? effect.name : "?") +
                       "): " + PlainError(session, error, check.quillet));
    }
  return during;
}

json Explainer::ExplainCheck(const CheckTrace& check, int answer, const std::string& indent) {
  json out;
  out["key"] = check.key;
  out["answer"] = AnswerWord(answer != 0);
  lines.push_back(indent + check.key + " " + AnswerWord(answer != 0));
  const std::string in = indent + "  ";
  const std::string name = QuilletOf(check);
  out["quillet"] = name.empty() ? json(nullptr) : json(name);
  std::vector<std::string> errors;
  for (const std::string& error : check.errors) errors.push_back(PlainError(session, error, name));
  const CompiledQuillet* program = name.empty() ? nullptr : dump.Find(name);
  if (program != nullptr) {
    const Expression e = Rebuild(program->code);
    const bool stopped = ShowProgram(name, e, in, &out);
    if (check.ran) {
      out["terms"] = ExplainTerms(check, name, e, in);
      const std::vector<std::string> during = ErrorsWhileRunning(session, check);
      errors.insert(errors.begin(), during.begin(), during.end());
      if (e.roots.empty()) errors.push_back("the program left no value: its answer is 0");
    } else if (!stopped) {
      lines.push_back(in + (check.remembered ? "not run again: its answer above in this check stands" : "not run"));
    }
  }
  out["errors"] = errors;
  for (const std::string& error : errors) lines.push_back(std::string(in).append("error: ").append(error));
  if (answer == 0 && !errors.empty()) {
    lines.push_back(in + "the check met an error, so " + check.key + " locks");
  } else if (answer == 0 && NestedFailed(check)) {
    lines.push_back(in + "a check inside it failed, so " + check.key + " locks");
  }
  out["failed"] = !errors.empty() || NestedFailed(check);
  return out;
}

}  // namespace

Explanation Explain(const Session& session, int16_t user, const std::string& key, const ModuleDump& dump) {
  int answer = 0;
  std::unique_ptr<CheckTrace> check = TraceCheck(session.setup, user, key, &answer);
  Explainer explainer{session, dump, user, {}, {}, Failed(*check)};
  Explanation result;
  json out;
  if (!StartsWithIgnoringCase(key, session.setup.keyPrefix)) {
    // A plain key: the user holds it or not.
    explainer.lines.push_back(key + " " + AnswerWord(answer != 0));
    explainer.lines.push_back("  " + key + " has no key prefix \"" + session.setup.keyPrefix +
                              "\": it is one of the user's own keys, which the user " +
                              (answer != 0 ? "holds" : "does not hold"));
    out["key"] = key;
    out["answer"] = AnswerWord(answer != 0);
  } else {
    out = explainer.ExplainCheck(*check, answer, "");
  }
  const HostUser* record = HostUserByNumber(user);
  out["user"] = record != nullptr ? record->account.userid : "";
  out["moment"] = HostMomentText();
  result.lines = explainer.lines;
  result.decided = explainer.outcomes;
  result.json = JsonText(out);
  return result;
}

}  // namespace workbench
