// The module's state for tools: the view of the version asked for holds the
// registry in the dump's order, each Quillet's code words, whether it is
// faulty and why, and the string stack; reading it moves nothing the dump
// moves. A tool built for an older version gets that version's view.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/messages.h"
#include "host/tools_view.h"
#include "tests/support/messages.h"
#include "tests/support/programs.h"
#include "tests/support/records.h"
#include "tests/support/scratch.h"

namespace {

class ToolsViewTest : public ScratchDirTest {};

TEST_F(ToolsViewTest, HoldsWhatTheModuleHolds) {
  Write("keys/a.mac", "$AGE > 17");
  Write("keys/b.mac", "$KEY_VIP AND $AGE => 18");  // a syntax error: faulty
  Write("keys/c.mac", "$RPN $class_sysop");
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  EXPECT_EQ(_QL_TOOLS(QL_TOOLS_VERSION + 1), nullptr);
  EXPECT_EQ(_QL_TOOLS(0), nullptr);
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->version, QL_TOOLS_VERSION);

  std::vector<std::string> names;
  std::vector<bool> faulty;
  QlToolsQuillet q{};
  for (int32_t i = 0; view->quillet(i, &q) != 0; ++i) {
    names.emplace_back(q.name);
    faulty.push_back(q.faulty != 0);
    KeyProgram* held = FindKeyProgram(q.name);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::vector<int32_t>(q.code, q.code + q.count),
              std::vector<int32_t>(held->code, held->code + held->count));
    EXPECT_EQ(held->pc, 0) << "the view moved the Quillet's run position";
  }
  EXPECT_EQ(names, RegistryNames());
  EXPECT_EQ(faulty, (std::vector<bool>{false, true, false}));  // C, B, A: newest first
  EXPECT_EQ(view->quillet(-1, &q), 0);

  std::vector<std::string> strings;
  for (int32_t i = 0; const char* text = view->string(i); ++i) strings.emplace_back(text);
  EXPECT_EQ(strings, (std::vector<std::string>{"VIP", "sysop"}));
  EXPECT_EQ(view->string(-1), nullptr);
}

// The view gives each index its Quillet however it is asked: walked in
// order, backwards, by jumps, and after a load added a Quillet at the head.
TEST_F(ToolsViewTest, EachIndexNamesItsQuilletInAnyOrderOfAsking) {
  Write("keys/a.mac", "$AGE > 17");
  Write("keys/b.mac", "$AGE > 18");
  Write("keys/c.mac", "$AGE > 19");
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  ASSERT_NE(view, nullptr);
  auto nameAt = [view](int32_t index) {
    QlToolsQuillet q{};
    return view->quillet(index, &q) != 0 ? std::string(q.name) : std::string("-");
  };
  auto asked = [&](const std::vector<int32_t>& order) {
    std::vector<std::string> names;
    for (int32_t i : order) names.push_back(nameAt(i));
    return names;
  };
  EXPECT_EQ(asked({0, 1, 2, 3}), (std::vector<std::string>{"C", "B", "A", "-"}));
  EXPECT_EQ(asked({2, 1, 0}), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(asked({0, 2, 2, 1}), (std::vector<std::string>{"C", "A", "A", "B"}));
  Write("keys/d.mac", "$AGE > 20");
  LoadMacroFile("keys/d.mac");
  EXPECT_EQ(asked({1, 2, 3, 4}), (std::vector<std::string>{"C", "B", "A", "-"}));
  EXPECT_EQ(asked({0}), (std::vector<std::string>{"D"}));
}

// Why a Quillet is faulty: the catalogue row of the first error of its last
// load that made it so, placed where that row's message places it in the
// text; none for a Quillet that loaded cleanly or only with a warning.
TEST_F(ToolsViewTest, SaysWhyAQuilletIsFaultyAndWhere) {
  struct Case {
    std::string text;
    int32_t row;
    int32_t at;
  };
  const std::vector<Case> cases = {
      {"$AGE > 17", -1, -1},
      {"$AGE => 18", MSG_SYNTAX_ERROR, 8},
      {"($AGE > 17\n AND $DAYS < 3", MSG_MISSING_CLOSE, 25},
      {"$AGE > 17 )", MSG_UNKNOWN_ERROR, -1},
      {"$RPN sysop", -1, -1},                              // a key name read from a bare word: a warning
      {"$RPN sysop $age 0xg 18 zz", MSG_RPN_BAD_HEX, 16},  // the first error, not the later one
      {"$RPN\t$exempt $exemp and", MSG_RPN_BAD_VARIABLE, 13},
      {"$RPN $age -x >", MSG_RPN_BAD_DECIMAL, 10},
      {"$RPN $age 18 > zz", MSG_RPN_UNKNOWN, 15},
      {std::string("$AGE > 17 AND \0 $DAYS", 22), MSG_ZERO_BYTE, 14},  // reported before the compile's own
      {"", MSG_EMPTY_FILE, -1},
  };
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  ASSERT_NE(view, nullptr);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = "keys/q" + std::to_string(i) + ".mac";
    Write(path, cases[i].text);
    LoadMacroFile(path.c_str());
    QlToolsQuillet q{};
    ASSERT_NE(view->quillet(0, &q), 0);
    EXPECT_EQ(q.faulty != 0, cases[i].row >= 0) << cases[i].text;
    EXPECT_EQ(q.row, cases[i].row) << cases[i].text << ": " << (q.row >= 0 ? kMessages[q.row].name : "none");
    EXPECT_EQ(q.at, cases[i].at) << cases[i].text;
  }
  // A reload that compiles cleanly forgets why.
  Write("keys/q1.mac", "$AGE >= 18");
  LoadMacroFile("keys/q1.mac");
  QlToolsQuillet q{};
  int32_t at = 0;
  while (view->quillet(at, &q) != 0 && std::string(q.name) != "Q1") ++at;
  ASSERT_EQ(std::string(q.name), "Q1");
  EXPECT_EQ(q.faulty, 0);
  EXPECT_EQ(q.row, -1);
  EXPECT_EQ(q.at, -1);
}

// A tool built for version 1 hands in the record version 1 has: the view of
// version 1 fills that much and no more, and says it is version 1.
TEST_F(ToolsViewTest, AnOlderVersionGetsItsOwnRecord) {
  Write("keys/b.mac", "$AGE => 18");
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  const QlToolsView* old = _QL_TOOLS(1);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->version, 1);
  QlToolsQuillet q{};
  std::memset(&q, 0x5A, sizeof q);
  ASSERT_NE(old->quillet(0, &q), 0);
  EXPECT_EQ(std::string(q.name), "B");
  EXPECT_NE(q.faulty, 0);
  int32_t untouched = 0;
  std::memset(&untouched, 0x5A, sizeof untouched);
  EXPECT_EQ(q.row, untouched);
  EXPECT_EQ(q.at, untouched);
  EXPECT_STREQ(old->string(0), nullptr);
}

// ---- The events of traced checks ---------------------------------------------

// One event as a line: what it is and what it carries, words by their names,
// a pushed string by its text and an error's catalogue row by its number.
std::string Shown(const QlToolsEvent& e, const QlToolsView& view) {
  const auto name = [](int32_t word) { return std::string(OpcodeName(word) != nullptr ? OpcodeName(word) : "?"); };
  switch (e.kind) {
    case QL_EVENT_CHECK: return std::string("check ") + e.text;
    case QL_EVENT_RUN: return std::string("run ") + e.text;
    case QL_EVENT_REMEMBERED: return std::string("remembered ") + e.text + " " + std::to_string(e.value);
    case QL_EVENT_WORD: return "word " + std::to_string(e.at) + " " + name(e.word);
    case QL_EVENT_PUSHED:
      if (e.word == OP_PUSHSTR) return "pushed OP_PUSHSTR " + std::string(view.string(e.value));
      return "pushed " + name(e.word) + " " + std::to_string(e.value);
    case QL_EVENT_ERROR: {
      std::string line = "error " + std::to_string(e.row);
      for (int32_t i = 0; i < e.argumentCount; ++i) line += (i == 0 ? " " : ",") + std::string(e.arguments[i]);
      return line + ": " + e.text;
    }
    case QL_EVENT_VERDICT: return std::string("verdict ") + e.text + " " + std::to_string(e.value);
    default: return "? " + std::to_string(e.kind);
  }
}

std::string ErrorShown(MessageId row, const std::vector<std::string>& arguments) {
  std::string line = "error " + std::to_string(row);
  for (size_t i = 0; i < arguments.size(); ++i) line += (i == 0 ? " " : ",") + arguments[i];
  return line + ": " + Filled(row, arguments);
}

// The trace lines the events stand for, as the audit trail has them: a
// check's begin and run, a remembered answer, each word the trace shows
// (a push is shown by its value) and each value pushed, and the errors.
std::vector<std::string> TraceLinesOf(const std::vector<QlToolsEvent>& events, const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  const std::string trace = std::string("|") + TRACE_DETAIL;
  for (size_t i = 0; i < events.size(); ++i) {
    const QlToolsEvent& e = events[i];
    const std::string& text = texts[i];
    switch (e.kind) {
      case QL_EVENT_CHECK: lines.push_back(Filled(MSG_TRACE_LOCK, {text}) + trace); break;
      case QL_EVENT_RUN: lines.push_back(Filled(MSG_TRACE_RUN, {text}) + trace); break;
      case QL_EVENT_REMEMBERED:
        lines.push_back(Filled(MSG_TRACE_REMEMBERED, {text, std::to_string(e.value)}) + trace);
        break;
      case QL_EVENT_WORD:
        if (e.word != OP_PUSHNUM && e.word != OP_PUSHSTR)
          lines.push_back(Filled(MSG_TRACE_COMMAND, {std::to_string(e.word)}) + trace);
        break;
      case QL_EVENT_PUSHED: lines.push_back(Filled(MSG_TRACE_PUSH, {std::to_string(e.value)}) + trace); break;
      case QL_EVENT_ERROR: lines.push_back(std::string(ERROR_SUMMARY) + "|" + text); break;
      default: break;
    }
  }
  return lines;
}

// A board of Quillets whose traced checks' events the hook collects, shown
// and kept whole.
class ToolsEventsTest : public ScratchDirTest {
 protected:
  void Start(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) Write("keys/" + name + ".mac", text);
    HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
    _INIT__QL();
    HostUser user;
    user.keys = {"VIP"};
    user_ = HostAddUser(user);
    HostSetCurrentUser(user_);
    view_ = _QL_TOOLS(QL_TOOLS_VERSION);
    ASSERT_NE(view_, nullptr);
    view_->events(&ToolsEventsTest::Hook, this);
    HostClearRecords();
  }
  // The traced check of key: its answer; the events in shown_ and events_,
  // the audit trail in AuditLines().
  int Traced(const char* key) {
    shown_.clear();
    events_.clear();
    texts_.clear();
    HostClearRecords();
    Settings.DebugTrace = 1;
    const int answer = _QL_PSUEDOKEY(user_, key);
    Settings.DebugTrace = 0;
    return answer;
  }
  static void Hook(const QlToolsEvent* event, void* context) {
    auto* self = static_cast<ToolsEventsTest*>(context);
    self->shown_.push_back(Shown(*event, *self->view_));
    self->events_.push_back(*event);
    self->texts_.emplace_back(event->text != nullptr ? event->text : "");
  }

  int16_t user_ = 0;
  const QlToolsView* view_ = nullptr;
  std::vector<std::string> shown_;
  std::vector<QlToolsEvent> events_;
  std::vector<std::string> texts_;
};

TEST_F(ToolsEventsTest, APlainCheckGivesEachWordAndItsValue) {
  Start({{"a", "$KEY_VIP OR $KEY_GOLD"}});
  EXPECT_EQ(Traced("QL_A"), 1);
  EXPECT_EQ(shown_, (std::vector<std::string>{"check QL_A", "run A", "word 0 OP_PUSHSTR", "pushed OP_PUSHSTR VIP",
                                              "word 2 SV_KEY", "pushed SV_KEY 1", "word 3 OP_PUSHSTR",
                                              "pushed OP_PUSHSTR GOLD", "word 5 SV_KEY", "pushed SV_KEY 0",
                                              "word 6 OP_OR", "pushed OP_OR 1", "verdict QL_A 1"}));
  // The events say what the trace lines say, and the lines are as they were.
  const std::vector<std::string> lines = AuditLines();
  EXPECT_EQ(TraceLinesOf(events_, texts_), lines);

  // Without the trace: the same answer, no events and no lines.
  shown_.clear();
  EXPECT_EQ(_QL_PSUEDOKEY(user_, "QL_A"), 1);
  EXPECT_TRUE(shown_.empty());
  // Without the hook: the trace as before, and no events.
  view_->events(nullptr, nullptr);
  EXPECT_EQ(Traced("QL_A"), 1);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(AuditLines(), lines);
}

TEST_F(ToolsEventsTest, ANestedCheckIsEnteredAndLeftInsideItsWord) {
  Start({{"inner", "$KEY_VIP"}, {"outer", "$KEY_QL_INNER AND $KEY_QL_INNER"}});
  EXPECT_EQ(Traced("QL_OUTER"), 1);
  EXPECT_EQ(shown_, (std::vector<std::string>{"check QL_OUTER",
                                              "run OUTER",
                                              "word 0 OP_PUSHSTR",
                                              "pushed OP_PUSHSTR QL_INNER",
                                              "word 2 SV_KEY",
                                              "check QL_INNER",
                                              "run INNER",
                                              "word 0 OP_PUSHSTR",
                                              "pushed OP_PUSHSTR VIP",
                                              "word 2 SV_KEY",
                                              "pushed SV_KEY 1",
                                              "verdict QL_INNER 1",
                                              "pushed SV_KEY 1",
                                              "word 3 OP_PUSHSTR",
                                              "pushed OP_PUSHSTR QL_INNER",
                                              "word 5 SV_KEY",
                                              "check QL_INNER",
                                              "remembered INNER 1",
                                              "verdict QL_INNER 1",
                                              "pushed SV_KEY 1",
                                              "word 6 OP_AND",
                                              "pushed OP_AND 1",
                                              "verdict QL_OUTER 1"}));
  EXPECT_EQ(TraceLinesOf(events_, texts_), AuditLines());
}

// An error gives its catalogue row, its arguments and the detail the audit
// entry has, in the check it failed: before a run, inside a word, after the
// last word; every check begun is left with its verdict.
TEST_F(ToolsEventsTest, AnErrorGivesItsRowAndArgumentsWhereItHappens) {
  Start({{"none", "$KEY_QL_GONE"},
         {"deep", "$KEY_QL_NONE"},
         {"broken", "$KEY_VIP AND $AGE => 18"},
         {"pop", "$RPN $key_vip and"},
         {"left", "$RPN $key_vip $key_vip"}});
  EXPECT_EQ(Traced("QL_NONE"), 0);
  EXPECT_EQ(shown_,
            (std::vector<std::string>{"check QL_NONE", "run NONE", "word 0 OP_PUSHSTR", "pushed OP_PUSHSTR QL_GONE",
                                      "word 2 SV_KEY", "check QL_GONE", ErrorShown(MSG_UNKNOWN_QUILLET, {"QL_GONE"}),
                                      "verdict QL_GONE 0", "verdict QL_NONE 0"}));
  EXPECT_EQ(TraceLinesOf(events_, texts_), AuditLines());

  // A failure two checks down ends every check it is in, innermost first.
  EXPECT_EQ(Traced("QL_DEEP"), 0);
  EXPECT_EQ(shown_, (std::vector<std::string>{"check QL_DEEP", "run DEEP", "word 0 OP_PUSHSTR",
                                              "pushed OP_PUSHSTR QL_NONE", "word 2 SV_KEY", "check QL_NONE", "run NONE",
                                              "word 0 OP_PUSHSTR", "pushed OP_PUSHSTR QL_GONE", "word 2 SV_KEY",
                                              "check QL_GONE", ErrorShown(MSG_UNKNOWN_QUILLET, {"QL_GONE"}),
                                              "verdict QL_GONE 0", "verdict QL_NONE 0", "verdict QL_DEEP 0"}));
  EXPECT_EQ(TraceLinesOf(events_, texts_), AuditLines());

  EXPECT_EQ(Traced("QL_BROKEN"), 0);
  EXPECT_EQ(shown_,
            (std::vector<std::string>{"check QL_BROKEN", ErrorShown(MSG_FAULTY, {"BROKEN"}), "verdict QL_BROKEN 0"}));
  EXPECT_EQ(TraceLinesOf(events_, texts_), AuditLines());

  EXPECT_EQ(Traced("QL_POP"), 0);
  EXPECT_EQ(shown_, (std::vector<std::string>{"check QL_POP", "run POP", "word 0 OP_PUSHSTR", "pushed OP_PUSHSTR vip",
                                              "word 2 SV_KEY", "pushed SV_KEY 1", "word 3 OP_AND",
                                              ErrorShown(MSG_EMPTY_POP, {"POP"}), "verdict QL_POP 0"}));
  EXPECT_EQ(TraceLinesOf(events_, texts_), AuditLines());

  EXPECT_EQ(Traced("QL_LEFT"), 0);
  ASSERT_GE(shown_.size(), 3u);
  EXPECT_EQ(shown_[shown_.size() - 3], "pushed SV_KEY 1");  // the last word's value, then the run's end
  EXPECT_EQ(shown_[shown_.size() - 2], ErrorShown(MSG_LEFTOVER, {"LEFT"}));
  EXPECT_EQ(TraceLinesOf(events_, texts_), AuditLines());
}

// Every version up to the module's own is answered, and says which it is;
// the events come with version 3, the compile of a candidate with 4.
TEST_F(ToolsEventsTest, EveryVersionUpToTheModulesIsAnswered) {
  EXPECT_EQ(_QL_TOOLS(0), nullptr);
  for (int32_t version = 1; version <= QL_TOOLS_VERSION; ++version) {
    const QlToolsView* view = _QL_TOOLS(version);
    ASSERT_NE(view, nullptr) << version;
    EXPECT_EQ(view->version, version);
    EXPECT_EQ(view->events != nullptr, version >= 3) << version;
    EXPECT_EQ(view->compile != nullptr, version >= 4) << version;
  }
  EXPECT_EQ(_QL_TOOLS(QL_TOOLS_VERSION + 1), nullptr);
}

// The words of a candidate, each by its opcode's name (an operand by its
// value) with the text of the range it came from.
std::vector<std::string> WordsAndRanges(const std::string& text) {
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  QlToolsCompiled c{};
  if (view == nullptr || view->compile(text.data(), static_cast<int32_t>(text.size()), &c) == 0) return {"-"};
  std::vector<std::string> out;
  for (int32_t i = 0; i < c.count; ++i) {
    const QlToolsRange r = c.ranges[i];
    const std::string words = text.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start));
    const char* name = OpcodeName(c.code[i]);
    out.push_back(std::string(name != nullptr ? name : "?") + " " + words);
    const bool operand = c.code[i] == OP_PUSHNUM || c.code[i] == OP_PUSHSTR;
    if (operand && ++i < c.count) {
      const QlToolsRange o = c.ranges[i];
      const bool same = o.start == r.start && o.end == r.end;
      out.push_back(std::to_string(c.code[i]) + (same ? "" : " elsewhere"));
    }
  }
  return out;
}

// Every code word of a candidate has the range of the token it came from,
// as the module's own scanner or RPN cutter found it: blanks, line ends and
// parentheses between tokens belong to none, a name test's range holds its
// name, and an RPN token the compiler skips gives no word.
TEST_F(ToolsViewTest, EachCodeWordHasTheRangeOfItsToken) {
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  using Words = std::vector<std::string>;
  EXPECT_EQ(WordsAndRanges("$age >= 18 AND NOT ($KEY_  vip OR $class_level50)\n and $DAYS .. 1 0x1E"),
            (Words{"SV_AGE $age",
                   "OP_PUSHNUM 18",
                   "18",
                   "OP_GE >=",
                   "OP_PUSHSTR $KEY_  vip",
                   "0",
                   "SV_KEY $KEY_  vip",
                   "OP_PUSHSTR $class_level50",
                   "1",
                   "SV_CLASS $class_level50",
                   "OP_OR OR",
                   "OP_NOT NOT",
                   "OP_AND AND",
                   "SV_DAYS $DAYS",
                   "OP_PUSHNUM 1",
                   "1",
                   "OP_PUSHNUM 0x1E",
                   "30",
                   "OP_INSIDE ..",
                   "OP_AND and"}));
  EXPECT_EQ(WordsAndRanges("$RPN\t$age 18 >=\n$key_vip and sysop or  -x  0x1f not"),
            (Words{"SV_AGE $age", "OP_PUSHNUM 18", "18", "OP_GE >=", "OP_PUSHSTR $key_vip", "0", "SV_KEY $key_vip",
                   "OP_AND and", "OP_PUSHSTR sysop", "1", "SV_KEY sysop", "OP_OR or", "OP_PUSHNUM 0x1f", "31",
                   "OP_NOT not"}));
  // What compiled before a syntax error keeps its ranges.
  EXPECT_EQ(WordsAndRanges("  $AGE > 17 AND )"), (Words{"SV_AGE $AGE", "OP_PUSHNUM 17", "17", "OP_GT >"}));
}

// A candidate's compile registers nothing: the registry and every program in
// it, the string stack, the audit trail, the console and the sends are as
// they were, whatever the candidate holds (names, errors, warnings, a zero
// byte, too many characters), and the candidate says what a load would.
TEST_F(ToolsViewTest, ACandidateCompileRegistersNothing) {
  Write("keys/a.mac", "$AGE > 17 AND $KEY_VIP");
  Write("keys/b.mac", "$RPN $class_sysop");
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  ASSERT_FALSE(AuditLines().empty()) << "the trail is recorded";
  auto state = [] {
    std::vector<std::string> out = RegistryNames();
    for (const std::string& name : RegistryNames()) {
      const KeyProgram* q = FindKeyProgram(name.c_str());
      out.push_back(Listing(q) + (q->faulty != 0 ? " faulty" : "") + " pc " + std::to_string(q->pc));
    }
    for (int32_t i = 0; i < Model.StringCount; ++i) out.push_back(Model.strings[i]);
    for (const std::string& line : AuditLines()) out.push_back(line);
    for (const std::string& line : HostConsoleLog()) out.push_back(line);
    for (const std::string& line : SentTexts()) out.push_back(line);
    out.push_back(Model.CurrentKey != nullptr ? Model.CurrentKey->name : "no current");
    return out;
  };
  const std::vector<std::string> before = state();
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  ASSERT_NE(view, nullptr);
  struct Case {
    std::string text;
    int32_t faulty, row, rpn, strings;
  };
  const std::vector<Case> cases = {
      {"$KEY_NEW OR $CLASS_X", 0, -1, 0, 2},
      {"$AGE => 18 AND $KEY_NEW", 1, MSG_SYNTAX_ERROR, 0, 0},
      {"$RPN newkey zz $key_other", 1, MSG_RPN_UNKNOWN, 1, 2},
      {std::string("$AGE > 1\0 AND", 14), 1, MSG_ZERO_BYTE, 0, 0},
      {"", 1, MSG_EMPTY_FILE, 0, 0},
      {std::string(3000, ' ') + "$AGE", 0, -1, 0, 0},  // only the first 2047 characters are read: nothing
  };
  for (const Case& c : cases) {
    QlToolsCompiled out{};
    ASSERT_NE(view->compile(c.text.data(), static_cast<int32_t>(c.text.size()), &out), 0);
    EXPECT_EQ(out.faulty, c.faulty) << c.text;
    EXPECT_EQ(out.row, c.row) << c.text;
    EXPECT_EQ(out.rpn, c.rpn) << c.text;
    EXPECT_EQ(out.stringCount, c.strings) << c.text;
    EXPECT_EQ(state(), before) << c.text;
  }
  QlToolsCompiled out{};
  ASSERT_NE(view->compile("$KEY_NEW OR $CLASS_X", 20, &out), 0);
  EXPECT_STREQ(out.strings[0], "NEW");
  EXPECT_STREQ(out.strings[1], "X");
  EXPECT_EQ(view->compile(nullptr, 0, &out), 0);
  // A load after them compiles as it would have without them.
  Write("keys/c.mac", "$KEY_NEW");
  LoadMacroFile("keys/c.mac");
  EXPECT_EQ(Listing(FindKeyProgram("C")), "OP_PUSHSTR 2 SV_KEY");
  EXPECT_EQ(_QL_TOOLS(3)->compile, nullptr);
}

// A candidate compiles as a load of a file holding it does: the same code
// words (a name pushed as the same text), faulty alike and for the same row
// at the same place.
TEST_F(ToolsViewTest, ACandidateCompilesAsALoadWould) {
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> texts = {
      "$AGE >= 18 AND ($KEY_VIP OR NOT $CLASS_GUEST)",
      "$days .. 1 30 OR $now .. 900 1700 AND $FEMALE",
      "$RPN $age 18 ge vip and $pagename_main or",
      "$RPN 0x10 -3 0xg $nope zz sysop",
      "($AGE > 17",
      "$AGE > 17 17",
      "$KEY_ AND",
      std::string("$AGE\0 > 1", 10),
      "",
      "$RPN",
  };
  // A program with each name operand as its text.
  auto named = [](const int32_t* code, int32_t count, auto textOf) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) {
      out.push_back(std::to_string(code[i]));
      if ((code[i] == OP_PUSHSTR || code[i] == OP_PUSHNUM) && i + 1 < count)
        out.push_back(code[i] == OP_PUSHSTR ? textOf(code[++i]) : std::to_string(code[++i]));
    }
    return out;
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    QlToolsCompiled c{};
    ASSERT_NE(view->compile(text.data(), static_cast<int32_t>(text.size()), &c), 0) << text;
    const std::vector<std::string> candidate =
        named(c.code, c.count, [&](int32_t k) { return k >= 0 && k < c.stringCount ? c.strings[k] : "?"; });
    const std::string path = "keys/t" + std::to_string(i) + ".mac";
    Write(path, text);
    LoadMacroFile(path.c_str());
    QlToolsQuillet q{};
    int32_t at = 0;
    while (view->quillet(at, &q) != 0 && std::string(q.name) != "T" + std::to_string(i)) ++at;
    ASSERT_EQ(std::string(q.name), "T" + std::to_string(i));
    const std::vector<std::string> loaded =
        named(q.code, q.count, [&](int32_t k) { return view->string(k) != nullptr ? view->string(k) : "?"; });
    EXPECT_EQ(candidate, loaded) << text;
    EXPECT_EQ(c.faulty, q.faulty) << text;
    EXPECT_EQ(c.row, q.row) << text;
    EXPECT_EQ(c.at, q.at) << text;
    for (int32_t w = 0; w < c.count; ++w) {
      EXPECT_LE(0, c.ranges[w].start) << text;
      EXPECT_LT(c.ranges[w].start, c.ranges[w].end) << text;
      EXPECT_LE(c.ranges[w].end, static_cast<int32_t>(text.size())) << text;
    }
  }
}

}  // namespace
