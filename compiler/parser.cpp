// Infix parser: recursive descent, one function per precedence level, that
// appends code words as soon as it has parsed what they stand for, operands
// first and the operator behind them, so the program comes out in postfix
// order. It looks one token ahead by reading a token and giving it back.
//
// Every level returns a ParseStatus. PARSE_AT_END and PARSE_STOPPED let the
// caller go on; a negative status travels up at once. The scanner position
// where the parse stopped is what the error message names.
//
// Each pair of parentheses costs one pass through seven levels (ParseOr to
// ParseGroup). Frames are kept small (no locals whose address is taken), so
// the deepest nesting a 2047-character text can hold fits the stack.
#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/internal.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "host/host.h"

namespace {

struct Token {
  int32_t code;
  uint16_t start;  // first character; the scan position for TOK_END
};

// Kept out of line: its address-taken local would otherwise sit in every
// recursive frame.
[[gnu::noinline]] Token ReadToken() {
  uint16_t start = Scanner.position;
  const int32_t code = ScanNext(&start);
  return Token{code, start};
}

// A token that ends a level by itself: TOK_END or TOK_INVALID.
bool EndsLevel(int32_t code) { return code == TOK_END || code == TOK_INVALID; }
int16_t EndStatus(int32_t code) { return code == TOK_END ? PARSE_AT_END : PARSE_SYNTAX_ERROR; }

// The operand classes, from the opcode list: a fact that leaves a number is
// compared; one that leaves 1 or 0 stands alone; a name test takes its name.
bool IsNumericOperand(int32_t code) {
  return code == TOK_NUMBER || (IsFactWord(code) && ValueOf(code) == VALUE_NUMBER);
}
bool IsPlainOperand(int32_t code) { return IsFactWord(code) && ValueOf(code) == VALUE_YESNO; }
bool IsNamedOperand(int32_t code) { return IsNameTestWord(code); }

// Appends a code word that came from the token at start. The parser is made
// twice: for a tool that asks where each word came from (ranges), which
// keeps each word's start, and for the module's own loads, whose code is as
// it would be without it.
template <bool ranges>
[[gnu::always_inline]] inline void Emit(int32_t word, uint16_t start) {
  if constexpr (ranges) {
    const int16_t before = Model.CurrentKey->count;
    AppendCodeWord(word);
    if (Model.CurrentKey->count > before) ForTools.ranges[before] = CodeRange{start, -1};
  } else {
    static_cast<void>(start);
    AppendCodeWord(word);
  }
}

template <bool ranges>
int16_t ParseOr();

// numeric -> NUMBER | a fact that leaves a number ($AGE, $CREDITS, ...)
template <bool ranges>
int16_t ParseNumeric() {
  const Token t = ReadToken();
  if (EndsLevel(t.code)) return EndStatus(t.code);
  if (t.code == TOK_NUMBER) {
    Emit<ranges>(OP_PUSHNUM, t.start);
    Emit<ranges>(Scanner.number, t.start);
    return PARSE_STOPPED;
  }
  if (IsNumericOperand(t.code)) {
    Emit<ranges>(t.code, t.start);
    return PARSE_STOPPED;
  }
  // The wrong token is not given back: the error names the character behind it.
  return PARSE_SYNTAX_ERROR;
}

// Reads the name behind a named variable's keyword and stores it on the
// string stack. The name is cut out of the text by a terminator that is
// written back once the string stack has its copy.
int32_t ReadName() {
  const uint16_t first = Scanner.position;
  while (Scanner.position < Scanner.length && IsNameCharacter(Scanner.text[Scanner.position])) ++Scanner.position;
  char* end = Scanner.text + Scanner.position;
  const char saved = *end;
  *end = '\0';
  const int32_t index = StringStackAdd(Scanner.text + first);
  *end = saved;
  ScanSkipSpace();
  return index;
}

// operand -> plain | named NAME | numeric
template <bool ranges>
int16_t ParseOperand() {
  const Token t = ReadToken();
  if (EndsLevel(t.code)) return EndStatus(t.code);
  if (IsPlainOperand(t.code)) {
    Emit<ranges>(t.code, t.start);
    return PARSE_STOPPED;
  }
  if (IsNamedOperand(t.code)) {
    const int32_t index = ReadName();
    Emit<ranges>(OP_PUSHSTR, t.start);
    Emit<ranges>(index, t.start);
    Emit<ranges>(t.code, t.start);
    return PARSE_STOPPED;
  }
  ScanUnget(t.start);
  return ParseNumeric<ranges>();
}

// Consumes the next token when it is code; any other token is given back, so
// that the level below reads it (an end of the text or an invalid token
// included: that level reports it as every level does).
bool Accept(int32_t code) {
  const Token t = ReadToken();
  if (t.code == code) return true;
  ScanUnget(t.start);
  return false;
}

// group -> '(' or-chain ')' | operand
template <bool ranges>
int16_t ParseGroup() {
  if (!Accept(TOK_LPAREN)) return ParseOperand<ranges>();
  const int16_t status = ParseOr<ranges>();
  if (status < 0) return status;
  // Whatever stands where ")" belongs, the end of the text included.
  return ReadToken().code == TOK_RPAREN ? PARSE_STOPPED : PARSE_MISSING_CLOSE;
}

// not -> NOT group | group
template <bool ranges>
int16_t ParseNot() {
  const uint16_t start = ranges ? Scanner.position : 0;  // a token starts where the scan stands
  if (!Accept(OP_NOT)) return ParseGroup<ranges>();
  const int16_t status = ParseGroup<ranges>();
  if (status < 0) return status;
  Emit<ranges>(OP_NOT, start);
  return PARSE_STOPPED;
}

// chain -> operand { op operand }, grouping from the left; op is a code from
// first to last. Inlined into each level so that a level costs one frame.
template <bool ranges>
[[gnu::always_inline]] inline int16_t ParseChain(int16_t (*operand)(), int32_t first, int32_t last) {
  int16_t status = operand();
  if (status < 0) return status;
  for (;;) {
    const Token t = ReadToken();
    if (EndsLevel(t.code)) return EndStatus(t.code);
    if (t.code < first || t.code > last) {
      ScanUnget(t.start);
      return PARSE_STOPPED;
    }
    status = operand();
    if (status < 0) return status;
    Emit<ranges>(t.code, t.start);
  }
}

// order -> not { (> | >= | < | <=) not }
template <bool ranges>
int16_t ParseOrder() {
  return ParseChain<ranges>(ParseNot<ranges>, OP_GT, OP_LE);
}

// equality -> order { (= | !=) order }
template <bool ranges>
int16_t ParseEquality() {
  return ParseChain<ranges>(ParseOrder<ranges>, OP_EQ, OP_NE);
}

// range -> numeric '..' numeric numeric | equality
template <bool ranges>
int16_t ParseRange() {
  const Token value = ReadToken();
  if (EndsLevel(value.code)) return EndStatus(value.code);
  const int32_t number = Scanner.number;
  const Token next = ReadToken();
  if (next.code != OP_INSIDE || !IsNumericOperand(value.code)) {
    ScanUnget(value.start);
    return ParseEquality<ranges>();
  }
  if (value.code == TOK_NUMBER) {
    Emit<ranges>(OP_PUSHNUM, value.start);
    Emit<ranges>(number, value.start);
  } else {
    Emit<ranges>(value.code, value.start);
  }
  int16_t status = ParseNumeric<ranges>();
  if (status < 0) return status;
  status = ParseNumeric<ranges>();
  if (status < 0) return status;
  Emit<ranges>(OP_INSIDE, next.start);
  return PARSE_STOPPED;
}

// and -> range { AND range }
template <bool ranges>
int16_t ParseAnd() {
  return ParseChain<ranges>(ParseRange<ranges>, OP_AND, OP_AND);
}

// or -> and { OR and }
template <bool ranges>
int16_t ParseOr() {
  return ParseChain<ranges>(ParseAnd<ranges>, OP_OR, OP_OR);
}

// expression -> or, or nothing at all
template <bool ranges>
int16_t ParseExpression() {
  const Token t = ReadToken();
  if (EndsLevel(t.code)) return EndStatus(t.code);
  ScanUnget(t.start);
  return ParseOr<ranges>();
}

// The one report of a failed compile: an audit entry with detail, and while
// the sysop command runs, its echo line for the sysop. The Quillet is marked
// faulty by the row, at the place its message names (-1 for none), so its
// checks lock until a clean reload.
void ReportParseError(MessageId row, const char* detail, int32_t place) {
  MarkFaulty(row, place);
  if (ForTools.quiet) return;
  HostAudit(ERROR_SUMMARY, detail);
  const char* echo = detail == Message(MSG_UNKNOWN_ERROR) ? Message(MSG_UNKNOWN_ECHO) : detail;
  if (Settings.SysopEcho != 0) HostPrint(Message(MSG_ERROR_ECHO), echo);
}

}  // namespace

// Compiles a whole infix text. Only a parse that reaches the end of the text
// succeeds; otherwise the one error is reported with the character number
// where the scanner stopped, and the code words appended so far stay.
int16_t CompileInfix(char* text) {
  ScanInit(text);
  const int16_t status = ForTools.ranges != nullptr ? ParseExpression<true>() : ParseExpression<false>();
  if (status == PARSE_AT_END) return 0;
  const unsigned character = static_cast<uint16_t>(Scanner.position + 1);
  if (status == PARSE_MISSING_CLOSE) {
    ReportParseError(MSG_MISSING_CLOSE, HostFormat(Message(MSG_MISSING_CLOSE), character), Scanner.position);
  } else if (status == PARSE_SYNTAX_ERROR) {
    ReportParseError(MSG_SYNTAX_ERROR, HostFormat(Message(MSG_SYNTAX_ERROR), character), Scanner.position);
  } else {
    ReportParseError(MSG_UNKNOWN_ERROR, Message(MSG_UNKNOWN_ERROR), -1);
  }
  return status < 0 ? status : static_cast<int16_t>(PARSE_SYNTAX_ERROR);
}
