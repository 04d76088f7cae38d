// A program written back as a macro text in either form, and the rewrite of
// a file proven the same rule: compiled through the module before and after,
// its code words compared (names by their text, not by their place on the
// string stack).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/canonical.h"
#include "app/workbench/diff.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/lint.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/quillet_analysis.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "compiler/settings.h"
#include "compiler/spellings.h"
#include "refhost/host_state.h"

namespace workbench {

namespace fs = std::filesystem;

namespace {

// How tightly an infix form binds, loosest first, as the parser's levels
// stand: an operand written at a looser level than its place takes needs
// parentheses.
enum Level { LEVEL_OR = 1, LEVEL_AND, LEVEL_RANGE, LEVEL_EQUALITY, LEVEL_ORDER, LEVEL_NOT, LEVEL_OPERAND };

int LevelOf(int32_t word) {
  switch (word) {
    case OP_OR: return LEVEL_OR;
    case OP_AND: return LEVEL_AND;
    case OP_INSIDE: return LEVEL_RANGE;
    case OP_EQ:
    case OP_NE: return LEVEL_EQUALITY;
    case OP_NOT: return LEVEL_NOT;
    default: return IsComparison(word) ? LEVEL_ORDER : LEVEL_OPERAND;
  }
}

// The operands the infix range form takes: a number and the facts that
// leave a number, as the parser reads them.
bool IsNumericOperand(const Node& node) {
  return node.word == OP_PUSHNUM || (IsFactWord(node.word) && ValueOf(node.word) == VALUE_NUMBER);
}

// The characters an infix name may hold, upper case.
bool IsInfixNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '=' || c == '#' || c == '_' || c == '?';
}

struct Piece {
  std::string text;
  int level = LEVEL_OPERAND;
};

// The spelling the form writes for an opcode: its first row in the list
// that the form takes.
const char* FormSpelling(int32_t word, uint8_t form) {
  for (const SpellingInfo& row : kSpellings)
    if (row.code == word && (row.forms & form) != 0) return row.text;
  return nullptr;
}

class InfixWriter {
 public:
  InfixWriter(const Expression& e, const std::vector<std::string>& strings) : e_(e), strings_(strings) {}

  bool Write(int node, Piece* out) {
    const Node& n = e_.nodes[static_cast<size_t>(node)];
    if (n.word == 0) return Fail("an operand is missing: the program pops from an empty stack");
    if (n.word == OP_PUSHNUM) {
      *out = {std::to_string(n.operand), LEVEL_OPERAND};
      return true;
    }
    if (n.word == OP_PUSHSTR) return Fail("a name stands alone, tested by no name test");
    if (IsNameTest(n.word)) return NameTest(n, out);
    if (n.kids.empty()) {
      *out = {Spelling(n.word), LEVEL_OPERAND};
      return true;
    }
    const std::string op = Spelling(n.word);
    const int level = LevelOf(n.word);
    if (n.word == OP_NOT) {
      Piece operand;
      if (!Operand(n.kids[0], LEVEL_OPERAND, &operand)) return false;
      *out = {op + " " + operand.text, level};
      return true;
    }
    if (n.word == OP_INSIDE) {
      std::string text;
      for (size_t k = 0; k < 3; ++k) {
        const Node& kid = e_.nodes[static_cast<size_t>(n.kids[k])];
        if (!IsNumericOperand(kid))
          return Fail(
              "\"..\" (OP_INSIDE) of a value that is no number or numeric fact: the infix range "
              "form takes only those");
        Piece operand;
        if (!Write(n.kids[k], &operand)) return false;
        text += (k == 0 ? "" : k == 1 ? " " + op + " " : " ") + operand.text;
      }
      *out = {text, level};
      return true;
    }
    std::vector<std::string> chain;
    if (!Chain(node, &chain)) return false;
    std::string text = chain[0];
    for (size_t k = 1; k < chain.size(); ++k) text += " " + chain[k];
    *out = {text, level};
    return true;
  }

  // The operands of a chain of one operator grouping from the left, the
  // first alone and each later one behind its operator: "$A", "AND $B".
  bool Chain(int node, std::vector<std::string>* parts) {
    const Node& n = e_.nodes[static_cast<size_t>(node)];
    const int level = LevelOf(n.word);
    const Node& left = e_.nodes[static_cast<size_t>(n.kids[0])];
    if (left.word == n.word) {
      if (!Chain(n.kids[0], parts)) return false;
    } else {
      Piece first;
      if (!Operand(n.kids[0], LeftLevel(n.word, left.word), &first)) return false;
      parts->push_back(first.text);
    }
    Piece right;
    if (!Operand(n.kids[1], level == LEVEL_OR ? LEVEL_RANGE : level + 1, &right)) return false;
    parts->push_back(Spelling(n.word) + " " + right.text);
    return true;
  }

  const std::string& Error() const { return error_; }

 private:
  // An operator's left operand stands at its own level (the chain groups
  // from the left), but AND and OR are never mixed without parentheses.
  static int LeftLevel(int32_t op, int32_t left) {
    const int level = LevelOf(op);
    if (level == LEVEL_OR) return LevelOf(left) == LEVEL_AND ? LEVEL_RANGE : LEVEL_OR;
    return level;
  }

  bool Operand(int node, int least, Piece* out) {
    if (!Write(node, out)) return false;
    if (out->level < least) *out = {"(" + out->text + ")", LEVEL_OPERAND};
    return true;
  }

  bool NameTest(const Node& n, Piece* out) {
    const Node& kid = e_.nodes[static_cast<size_t>(n.kids[0])];
    if (kid.word != OP_PUSHSTR || kid.operand < 0 || static_cast<size_t>(kid.operand) >= strings_.size())
      return Fail(Spelling(n.word) + " tests no name");
    const std::string name = UpperCased(strings_[static_cast<size_t>(kid.operand)]);
    for (char c : name)
      if (!IsInfixNameCharacter(c))
        return Fail(Spelling(n.word) + strings_[static_cast<size_t>(kid.operand)] +
                    ": an infix name holds only letters, digits, =, #, _ and ?");
    // An empty name would take the next word as its name: its parentheses end it.
    *out = {name.empty() ? "(" + Spelling(n.word) + ")" : Spelling(n.word) + name, LEVEL_OPERAND};
    return true;
  }

  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  const Expression& e_;
  const std::vector<std::string>& strings_;
  std::string error_;
};

bool WriteInfix(const std::vector<int32_t>& code, const std::vector<std::string>& strings, std::string* text,
                std::string* error) {
  if (code.empty()) {
    text->clear();
    return true;
  }
  const Expression e = Rebuild(code);
  if (!e.strays.empty()) {
    *error = "the program holds a word that is no opcode";
    return false;
  }
  if (e.roots.size() != 1) {
    *error = "the program leaves " + std::to_string(e.roots.size()) + " values, not one";
    return false;
  }
  InfixWriter writer(e, strings);
  Piece whole;
  if (!writer.Write(e.roots[0], &whole)) {
    *error = writer.Error();
    return false;
  }
  const Node& root = e.nodes[static_cast<size_t>(e.roots[0])];
  if (whole.text.size() <= kInfixWidth || (root.word != OP_AND && root.word != OP_OR)) {
    *text = whole.text + "\n";
    return true;
  }
  std::vector<std::string> parts;
  writer.Chain(e.roots[0], &parts);
  text->clear();
  for (size_t k = 0; k < parts.size(); ++k) *text += (k == 0 ? "" : "  ") + parts[k] + "\n";
  return true;
}

bool WriteRpn(const std::vector<int32_t>& code, const std::vector<std::string>& strings, std::string* text,
              std::string* error) {
  *text = RPN_HEADER;
  for (size_t at = 0; at < code.size(); ++at) {
    const int32_t word = code[at];
    const OpcodeInfo* row = FindOpcode(word);
    if (row == nullptr || (row->operands > 0 && at + 1 >= code.size())) {
      *error = "the program holds a word that is no opcode";
      return false;
    }
    std::string token;
    if (word == OP_PUSHNUM) {
      token = std::to_string(code[++at]);
    } else if (word == OP_PUSHSTR) {
      const int32_t index = code[++at];
      const bool named = at + 1 < code.size() && IsNameTest(code[at + 1]);
      if (!named || index < 0 || static_cast<size_t>(index) >= strings.size()) {
        *error = "a name stands alone, tested by no name test";
        return false;
      }
      token = LowerCased(std::string(FormSpelling(code[++at], SPELLING_RPN)) + strings[static_cast<size_t>(index)]);
    } else if (IsNameTest(word)) {
      *error = std::string(Spelling(word)) + " tests no name";
      return false;
    } else {
      // $TIME has no RPN word of its own: RPN's $time is $NOW, the same value.
      const char* spelling = FormSpelling(word == SV_TIME ? SV_NOW : word, SPELLING_RPN);
      if (spelling == nullptr) {
        *error = Spelling(word) + " (" + row->name + ") has no RPN spelling";
        return false;
      }
      token = LowerCased(word == SV_TIME ? "$TIME" : spelling);
    }
    *text += " " + token;
  }
  *text += "\n";
  return true;
}

// A program as a listing to compare: each unit an opcode's name, with its
// literal or its name's text.
std::vector<std::string> Listing(const std::vector<int32_t>& code, const std::vector<std::string>& strings) {
  std::vector<std::string> units;
  for (size_t at = 0; at < code.size(); ++at) {
    const OpcodeInfo* row = FindOpcode(code[at]);
    std::string unit = row != nullptr ? row->name : std::to_string(code[at]);
    if (row != nullptr && row->operands > 0 && at + 1 < code.size()) {
      const int32_t operand = code[++at];
      const bool name = row->code == OP_PUSHSTR && operand >= 0 && static_cast<size_t>(operand) < strings.size();
      unit += name ? " \"" + strings[static_cast<size_t>(operand)] + "\"" : " " + std::to_string(operand);
    }
    units.push_back(unit);
  }
  return units;
}

// Where two listings first differ, in words; "" when they are the same.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t k = 0; k < a.size() || k < b.size(); ++k) {
    const std::string x = k < a.size() ? a[k] : "nothing", y = k < b.size() ? b[k] : "nothing";
    if (x == y) continue;
    std::string words = "word " + std::to_string(k + 1) + " is ";
    words += x;
    words += " in the file and ";
    words += y;
    return words + " in the new text";
  }
  return "";
}

struct ScratchDirectory {
  std::string dir;
  ~ScratchDirectory() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// The text written to a file of the Quillet's name in a directory of its own
// under the scratch directory, for /qlload (which takes no blank).
std::string ScratchFile(const std::string& scratch, const std::string& sub, const std::string& base,
                        const std::string& text) {
  std::error_code ec;
  fs::create_directories(fs::path(scratch) / sub, ec);
  std::string file = (fs::path(scratch) / sub / base).string();
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

// The compiled program of a file loaded from the scratch directory, as the
// module's dump shows it; false with *error when the load reported an error.
bool LoadedProgram(const Session& session, const std::string& file, std::vector<std::string>* listing,
                   std::vector<int32_t>* code, std::vector<std::string>* strings, std::string* error) {
  const Load load = LoadOne(file);
  for (const Problem& p : load.problems)
    if (!p.warning) {
      *error = "the new text does not compile: " + p.message;
      return false;
    }
  ModuleDump dump;
  if (!ReadDump(session.setup, &dump, error)) return false;
  const CompiledQuillet* q = load.quillet.empty() ? nullptr : dump.Find(load.quillet);
  if (q == nullptr) {
    *error = "the module made no Quillet of " + file;
    return false;
  }
  *listing = Listing(q->code, dump.strings);
  if (code != nullptr) *code = q->code;
  if (strings != nullptr) *strings = dump.strings;
  return true;
}

// The compiled program of the text of a scratch file, as the module compiles
// it without registering it; a text it holds faulty is loaded from the file,
// so that the error is the load's own words.
bool Compiled(const Session& session, const std::string& file, const std::string& text,
              std::vector<std::string>* listing, std::vector<int32_t>* code, std::vector<std::string>* strings,
              std::string* error) {
  CompiledText compiled;
  if (!CompileText(session.setup, text, &compiled, error)) return false;
  if (compiled.faulty) return LoadedProgram(session, file, listing, code, strings, error);
  *listing = Listing(compiled.code, compiled.strings);
  if (code != nullptr) *code = compiled.code;
  if (strings != nullptr) *strings = compiled.strings;
  return true;
}

}  // namespace

bool WriteProgram(const std::vector<int32_t>& code, const std::vector<std::string>& strings, MacroForm form,
                  std::string* text, std::string* error) {
  return form == MacroForm::infix ? WriteInfix(code, strings, text, error) : WriteRpn(code, strings, text, error);
}

MacroForm FormOf(const std::string& text) { return IsRpnText(text) ? MacroForm::rpn : MacroForm::infix; }

Rewritten Rewrite(const Session& session, const std::string& path, const std::string& text, MacroForm form,
                  bool byAnalysis) {
  Rewritten out;
  ScratchDirectory scratch;
  if (!MakeScratchDirectory("fmt", &scratch.dir, &out.error)) return out;
  std::string base = HostBaseName(path.c_str());
  for (char& c : base)
    if (c == ' ' || c == '\t') c = '_';
  if (base.empty()) base = "stdin";
  const std::string file = ScratchFile(scratch.dir, "old", base, text);
  std::vector<LintFinding> findings;
  if (!LintFiles(session, {file}, &findings, &out.error)) return out;
  for (const LintFinding& f : findings)
    if (f.error) {
      out.error = path + (f.line > 0 ? ":" + std::to_string(f.line) + ":" + std::to_string(f.column) : "") +
                  ": error: " + f.message;
      return out;
    }
  std::vector<std::string> before, after, strings;
  std::vector<int32_t> code;
  if (!Compiled(session, file, text, &before, &code, &strings, &out.error)) return out;
  if (!WriteProgram(code, strings, form, &out.text, &out.error)) {
    out.error =
        "no " + std::string(form == MacroForm::infix ? "infix" : "RPN") + " text for " + path + ": " + out.error;
    return out;
  }
  const std::string again = ScratchFile(scratch.dir, "new", base, out.text);
  const bool compiled = Compiled(session, again, out.text, &after, nullptr, nullptr, &out.error);
  std::string difference = compiled ? FirstDifference(before, after) : out.error;
  if (difference.empty()) {
    out.ok = true;
    return out;
  }
  if (out.text.size() > MACRO_TEXT_LIMIT)
    difference += "; it is " + std::to_string(out.text.size()) + " characters long, past the " +
                  std::to_string(MACRO_TEXT_LIMIT) + " the module reads";
  if (!compiled) {
    out.error = "refused: " + difference;
    return out;
  }
  if (!byAnalysis) {
    out.error = "refused: the new text of " + path + " would change the rule (" + difference + ")";
    return out;
  }
  std::string why;
  const Sameness same = CompareRuleTexts(session, UpperCased(HostBaseName(file.c_str())), text, out.text, &why);
  if (same != Sameness::same) {
    out.error = "refused: the new text of " + path + " compiles otherwise (" + difference + ") and " +
                (same == Sameness::differ ? "is another rule: " + why : "cannot be proven the same: " + why);
    return out;
  }
  out.ok = true;
  out.byAnalysis = true;
  return out;
}

}  // namespace workbench
