// The run form: a program's code words lowered at load for the usual check,
// one without the debug trace in which nothing is reported. The code words
// stay what `/qlload dump` shows and what the trace describes; the run form
// beside them does the same work in fewer steps. Each term of a rule (a fact
// compared with a constant, a fact in a range, a named fact with its name),
// with the NOT and the AND or OR that follow it, becomes one step, and the
// words that do nothing are left out.
//
// A program gets a run form only when a run of its code words cannot report:
// the stack depth of a program without jumps is the same in every run, so
// that is known at load. Every pop must find a value, every named fact must
// take the index pushed just before it, and the run must end with exactly
// one value. Any other program runs by its code words.
#include <cstdint>
#include <initializer_list>

#include "compiler/compiler.h"
#include "evaluator/internal.h"
#include "host/host.h"
#include "shell/shell.h"

namespace {

// One instruction of the code words: an opcode with its operand, if any.
struct Instruction {
  bool end;         // the run ends here: at the program's end, or a push cut short
  int32_t word;     // the opcode, or any other word (one that does nothing)
  int32_t operand;  // of OP_PUSHNUM and OP_PUSHSTR
  int16_t next;     // the position behind it
};

Instruction At(const KeyProgram* key, int32_t at) {
  const Instruction end{true, 0, 0, key->count};
  if (at >= key->count) return end;
  const int32_t word = key->code[at];
  if (word == OP_PUSHNUM || word == OP_PUSHSTR) {
    if (at + 1 >= key->count) return end;  // cut between opcode and operand
    return {false, word, key->code[at + 1], static_cast<int16_t>(at + 2)};
  }
  return {false, word, 0, static_cast<int16_t>(at + 1)};
}

bool IsPush(int32_t word) { return word == OP_PUSHNUM || word == OP_PUSHSTR; }
bool IsPlainFact(int32_t word) {
  return (word >= SV_AGE && word <= SV_DAY) || (word >= SV_ANSI && word <= SV_CS);
}
bool IsNamedFact(int32_t word) { return word >= SV_CLASS && word <= SV_PPAGENAME; }
// The operators a RUN_TEST carries: the comparisons, OR and AND.
bool IsTestOperator(int32_t word) { return word >= OP_EQ && word <= OP_AND && word != OP_NOT; }

// The run form as it is written: to out when that is not null, else only
// counted.
struct Writer {
  int32_t* out;
  int32_t length;
  void Emit(std::initializer_list<int32_t> words) {
    for (int32_t word : words) {
      if (out != nullptr) out[length] = word;
      ++length;
    }
  }
};

// A term of the code words from a: its run word, its fact, its extra bits and
// operands, and where its words end; run word 0 where none begins at a.
struct Term {
  int32_t run;
  int32_t fact;
  int32_t extra;
  int32_t operands[2];
  int32_t count;  // of operands
  Instruction last;
};

Term TermAt(const KeyProgram* key, const Instruction& a) {
  const Instruction b = At(key, a.next);
  if (IsPush(a.word) && IsNamedFact(b.word))
    return {RUN_NAMED, b.word, b.next, {a.operand, 0}, 1, b};
  if (!IsPlainFact(a.word)) return {0, 0, 0, {0, 0}, 0, a};
  const Instruction c = At(key, b.next);
  if (IsPush(b.word) && IsTestOperator(c.word)) return {RUN_TEST, a.word, c.word, {b.operand, 0}, 1, c};
  const Instruction d = At(key, c.next);
  if (IsPush(b.word) && IsPush(c.word) && d.word == OP_INSIDE)
    return {RUN_RANGE, a.word, 0, {b.operand, c.operand}, 2, d};
  return {RUN_FACT, a.word, 0, {0, 0}, 0, a};
}

// Writes the run form and gives its length in words, or -1 for a program
// that gets none.
int32_t Lower(const KeyProgram* key, Writer& writer) {
  int32_t depth = 0;  // values on the stack
  for (Instruction a = At(key, 0); !a.end;) {
    const Term term = TermAt(key, a);
    if (term.run != 0) {
      // The NOT and the AND or OR that may follow the term.
      Instruction next = At(key, term.last.next);
      const bool negate = next.word == OP_NOT;
      if (negate) next = At(key, next.next);
      RunJoin join = JOIN_NONE;
      if (depth >= 1 && (next.word == OP_AND || next.word == OP_OR)) {
        join = next.word == OP_AND ? JOIN_AND : JOIN_OR;
        next = At(key, next.next);
      }
      if (term.run == RUN_FACT && join == JOIN_NONE && !negate) {
        writer.Emit({term.fact});  // a fact alone is its own code word
      } else {
        writer.Emit({term.run, RunHow(term.fact, join, negate, term.extra)});
        for (int32_t i = 0; i < term.count; ++i) writer.Emit({term.operands[i]});
      }
      if (join == JOIN_NONE) ++depth;
      a = next;
      continue;
    }
    const OpcodeInfo* row = FindOpcode(a.word);
    if (row != nullptr) {
      // A named fact without its index just before it takes a value the
      // program computed: rare enough to leave to the code words.
      if (IsNamedFact(a.word) || depth < row->pops) return -1;
      depth += row->pushes - row->pops;
      if (IsPush(a.word))
        writer.Emit({OP_PUSHNUM, a.operand});
      else
        writer.Emit({a.word});
    }
    a = At(key, a.next);  // a word that is no opcode does nothing, and is left out
  }
  return depth == 1 ? writer.length : -1;
}

}  // namespace

void PrepareRunForm(KeyProgram* key) {
  key->runWords = 0;
  Writer counter{nullptr, 0};
  const int32_t length = Lower(key, counter);
  if (length <= 0) return;
  // Every step is no longer than the words it stands for, so the run form
  // fits in as many words as the code; the block grows to hold both.
  const int32_t needed = int32_t{key->count} + length;
  if (needed > key->capacity) {
    void* grown = HostResize(key->code, static_cast<size_t>(needed) * sizeof(int32_t));
    if (grown == nullptr) {
      // Nothing is lost: the Quillet runs by its code words.
      HostAudit(ERROR_SUMMARY, HostFormat("Quillet %s run form realloc failed", key->name));
      return;
    }
    key->code = static_cast<int32_t*>(grown);
    key->capacity = static_cast<int16_t>(needed);
  }
  Writer writer{key->code + key->count, 0};
  Lower(key, writer);
  key->runWords = static_cast<int16_t>(length);
  key->runAfter = key->count;
}
