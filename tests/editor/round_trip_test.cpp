// fmt and convert over rules made at random in both forms: fmt's text is
// its own fixed point, and convert to the other form and back gives fmt's
// text of the original, or a rule the analysis proves the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "compiler/spellings.h"
#include "tests/support/program_board.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRules = 500;  // of each form: 1,000 rules in all  // of each form

// A rule as a tree, written in either form with spellings, letter case and
// blanks chosen at random.
class RuleMaker {
 public:
  explicit RuleMaker(uint32_t seed) : random_(seed) {}

  std::string Make(bool rpn) {
    rpn_ = rpn;
    const std::string body = Expression(3);
    return rpn ? "$RPN" + Blank() + body : body;
  }

 private:
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  std::string Blank() {
    static const char* const blanks[] = {" ", " ", "  ", "\t", "\n", " \r\n"};
    return blanks[Pick(6)];
  }
  std::string Cased(std::string word) {
    for (char& c : word)
      if (Pick(3) == 0) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return word;
  }
  // A spelling of the form for an opcode.
  std::string Word(int32_t code) {
    std::vector<const char*> words;
    const uint8_t form = rpn_ ? SPELLING_RPN : SPELLING_INFIX;
    for (const SpellingInfo& row : kSpellings)
      if (row.code == code && (row.forms & form) != 0) words.push_back(row.text);
    return Cased(words[Pick(words.size())]);
  }
  bool OtherFormSays(int32_t code) const {
    const uint8_t other = rpn_ ? SPELLING_INFIX : SPELLING_RPN;
    for (const SpellingInfo& row : kSpellings)
      if ((row.forms & other) != 0 && RoleOf(row.code) == ROLE_FACT && ReadsOf(row.code) == ReadsOf(code)) return true;
    return false;
  }
  std::vector<const char*> Facts(bool numeric) {
    std::vector<const char*> facts;
    const uint8_t form = rpn_ ? SPELLING_RPN : SPELLING_INFIX;
    for (const SpellingInfo& row : kSpellings) {
      const bool isNumeric = IsFactWord(row.code) && ValueOf(row.code) == VALUE_NUMBER;
      // Only a fact the other form can say as well: one of its words that
      // reads the same (infix $TIME is RPN $time, SV_NOW; $TERMINAL has none).
      const bool inBoth = OtherFormSays(row.code);
      if ((row.forms & form) != 0 && RoleOf(row.code) == ROLE_FACT && inBoth && (!numeric || isNumeric))
        facts.push_back(row.text);
    }
    return facts;
  }
  std::string Number() {
    const int value = static_cast<int>(Pick(3000)) - 100;
    if (value > 0 && Pick(4) == 0) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(value));
      return hex;
    }
    return std::to_string(value);
  }
  std::string NumericLeaf() {
    if (Pick(2) == 0) return Number();
    const std::vector<const char*> facts = Facts(true);
    return Cased(facts[Pick(facts.size())]);
  }
  std::string Leaf() {
    switch (Pick(4)) {
      case 0: return NumericLeaf();
      case 1: {
        const std::vector<const char*> facts = Facts(false);
        return Cased(facts[Pick(facts.size())]);
      }
      default: {
        static const int32_t tests[] = {SV_CLASS, SV_KEY, SV_PAGENAME, SV_PPAGENAME};
        const std::string name = std::string(1, static_cast<char>('A' + Pick(26))) + std::to_string(Pick(100));
        if (rpn_ && Pick(5) == 0) return Cased("K" + name);  // a bare word is a key name
        return Word(tests[Pick(4)]) + Cased(name);
      }
    }
  }
  // Compound operands stand in parentheses in infix.
  std::string Operand(int depth) {
    const std::string e = Expression(depth);
    return !rpn_ && e.find(' ') != std::string::npos ? "(" + Blank() + e + Blank() + ")" : e;
  }
  std::string Binary(int32_t op, const std::string& a, const std::string& b) {
    return rpn_ ? a + Blank() + b + Blank() + Word(op) : a + Blank() + Word(op) + Blank() + b;
  }
  std::string Expression(int depth) {
    if (depth == 0 || Pick(4) == 0) return Leaf();
    switch (Pick(6)) {
      case 0: {
        // Bounds and compared values are numbers, so that the analysis behind
        // lint's notes stays quick; the shapes are what the writer is tested on.
        const std::string v = NumericLeaf(), lo = Number(), hi = Number();
        return rpn_ ? v + " " + lo + " " + hi + " " + Word(OP_INSIDE) : v + " " + Word(OP_INSIDE) + " " + lo + " " + hi;
      }
      case 1: {
        const std::string a = Operand(depth - 1);
        return rpn_ ? a + Blank() + Word(OP_NOT) : Word(OP_NOT) + " " + a;
      }
      case 2: {
        static const int32_t comparisons[] = {OP_EQ, OP_NE, OP_GT, OP_GE, OP_LT, OP_LE};
        return Binary(comparisons[Pick(6)], Operand(depth - 1), Number());
      }
      default: return Binary(Pick(2) == 0 ? OP_AND : OP_OR, Operand(depth - 1), Operand(depth - 1));
    }
  }

  std::mt19937 random_;
  bool rpn_ = false;
};

class RoundTripTest : public e2e::ProgramTest {};

TEST_F(RoundTripTest, FmtIsIdempotentAndConvertBackGivesFmtsText) {
  RuleMaker maker(31);
  std::vector<std::string> originals, formatted, converted;
  for (int k = 0; k < 2 * kRules; ++k) {
    const bool rpn = k >= kRules;
    const std::string text = maker.Make(rpn);
    const std::string dir = std::string(rpn ? "r" : "i") + std::to_string(k);
    originals.push_back((root / "original" / dir / "q.mac").string());
    formatted.push_back((root / "formatted" / dir / "q.mac").string());
    converted.push_back((root / "converted" / dir / "q.mac").string());
    WriteFile(originals.back(), text);
    WriteFile(formatted.back(), text);
    WriteFile(converted.back(), text);
  }
  // The files from..to, in runs of at most 250 files, so that no run comes
  // near the two minutes a run is given, even under the sanitizers; the
  // worst status of them.
  auto run = [&](const std::vector<std::string>& command, const std::vector<std::string>& files, size_t from,
                 size_t to) {
    RunResult worst;
    worst.status = 0;
    for (size_t at = from; at < to; at += 250) {
      std::vector<std::string> args = command;
      args.insert(args.end(), files.begin() + static_cast<long>(at),
                  files.begin() + static_cast<long>(std::min(to, at + 250)));
      RunResult r = Run(args);
      if (r.status != 0 || !r.out.empty()) worst.status = std::max(worst.status, r.status);
      worst.out += r.status != 0 || command[1] == "--check" ? r.out : "";
      worst.err += r.err;
    }
    return worst;
  };
  RunResult r = run({"fmt", "--write"}, formatted, 0, formatted.size());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run({"fmt", "--check"}, formatted, 0, formatted.size());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");

  // Infix to RPN and back; RPN to infix and back.
  for (int half = 0; half < 2; ++half) {
    const size_t from = half == 0 ? 0 : kRules, to = from + kRules;
    const char* there = half == 0 ? "rpn" : "infix";
    const char* back = half == 0 ? "infix" : "rpn";
    r = run({"convert", "--to", there, "--write"}, converted, from, to);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"convert", "--to", back, "--write"}, converted, from, to);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  int same = 0, equivalent = 0;
  for (size_t k = 0; k < converted.size(); ++k) {
    if (ReadAll(converted[k]) == ReadAll(formatted[k])) {
      ++same;
      continue;
    }
    SCOPED_TRACE(ReadAll(originals[k]));
    const RunResult d = Run({"diff", formatted[k], converted[k]});
    EXPECT_EQ(d.status, 0) << ReadAll(formatted[k]) << ReadAll(converted[k]) << d.out << d.err;
    ++equivalent;
  }
  EXPECT_GT(same, kRules) << "most round trips give fmt's very text";
  EXPECT_EQ(same + equivalent, 2 * kRules);
  std::printf("%d round trips gave fmt's text, %d an equivalent rule\n", same, equivalent);
}

}  // namespace
