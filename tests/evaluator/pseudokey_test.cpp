// Key checks: the registry walk, the run loop and its reports, the debug
// trace, and checks that run inside other checks.
#include <string>
#include <vector>

#include "tests/evaluator/eval_test.h"

namespace {

// ---- Finding the Quillet ------------------------------------------------------

TEST_F(EvalTest, FindsTheQuilletByTheNameAfterThePrefixIgnoringCase) {
  KeyProgram* adult = AddProgram("ADULT", {OP_PUSHNUM, 1});
  KeyProgram* kid = AddProgram("KID", {OP_PUSHNUM, 0});
  for (const char* key : {"AUTOADULT", "AUTOadult", "autoAdUlT"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Check(key), 1);
    EXPECT_EQ(Model.CurrentKey, adult);  // left at the program that ran
  }
  EXPECT_EQ(Check("AUTOKID"), 0);
  EXPECT_EQ(Model.CurrentKey, kid);
  EXPECT_TRUE(Audit().empty());
}

TEST_F(EvalTest, UnknownQuilletIsReportedWithTheWholeKeyName) {
  AddProgram("ADULT", {OP_PUSHNUM, 1});
  EXPECT_EQ(Check("AUTOADULTS"), 0);
  EXPECT_EQ(Check("AUTOADUL"), 0);
  EXPECT_EQ(Model.CurrentKey, nullptr);
  EXPECT_EQ(Audit(), (std::vector<std::string>{Error("what is AUTOADULTS"), Error("what is AUTOADUL")}));
}

TEST_F(EvalTest, KeyNameShorterThanThePrefixComparesAsEmpty) {
  EXPECT_EQ(_QL_PSUEDOKEY(user_, "AU"), 0);
  EXPECT_EQ(Audit(), std::vector<std::string>{Error("what is AU")});
  HostClearRecords();
  AddProgram("", {OP_PUSHNUM, 3});
  EXPECT_EQ(_QL_PSUEDOKEY(user_, "AU"), 1);
  EXPECT_TRUE(Audit().empty());
}

// ---- The run and its answer ---------------------------------------------------

struct RunCase {
  std::vector<int32_t> code;
  int answer;
  std::vector<std::string> audit;  // details of the error entries of one check
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << Listing(c.code.data(), static_cast<int>(c.code.size())); }

// The Quillet is Q, checked as AUTOq: the empty-stack report names the
// program, the leftover report the key name after the prefix. A run that
// reports an error answers 0.
const RunCase kRunCases[] = {
    {{OP_PUSHNUM, 0}, 0, {}},
    {{OP_PUSHNUM, 5}, 1, {}},
    {{OP_PUSHNUM, -1}, 1, {}},
    {{OP_PUSHNUM, 1}, 1, {}},
    // Operands are values even when they equal an opcode.
    {{OP_PUSHNUM, OP_PUSHSTR}, 1, {}},
    {{OP_PUSHSTR, OP_NOT}, 1, {}},
    {{OP_PUSHNUM, OP_PUSHNUM, OP_PUSHNUM, 0, OP_AND}, 0, {}},
    {{}, 0, {"Q attempt to pop from empty stack"}},
    {{OP_PUSHNUM, 7, OP_PUSHNUM, 0}, 0, {"q not completely used"}},
    {{OP_PUSHNUM, 1, OP_PUSHNUM, 2, OP_PUSHNUM, 3}, 0, {"q not completely used"}},
    // Leftovers are told by the depth: a -99 is a value like any other.
    {{OP_PUSHNUM, -99, OP_PUSHNUM, 1}, 0, {"q not completely used"}},
    {{OP_PUSHNUM, 5, OP_PUSHNUM, -99, OP_PUSHNUM, 1}, 0, {"q not completely used"}},
    {{OP_PUSHNUM, -99, OP_PUSHNUM, -99}, 0, {"q not completely used"}},
    {{OP_PUSHNUM, 4, OP_GT}, 0, {"Q attempt to pop from empty stack"}},
    // A hand-made program cut before its operand stops there.
    {{OP_PUSHNUM}, 0, {"Q attempt to pop from empty stack"}},
    {{OP_PUSHNUM, 3, OP_PUSHSTR}, 1, {}},
};

class RunTest : public EvalTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTest, AnswersAndReports) {
  const RunCase& c = GetParam();
  KeyProgram* q = AddProgram("Q", {});
  Model.CurrentKey = q;
  for (int32_t word : c.code) AppendCodeWord(word);
  EnsureWorkStack(q->count);
  Model.CurrentKey = nullptr;

  std::vector<std::string> expected;
  for (int round = 0; round < 2; ++round) {  // a second check answers alike
    EXPECT_EQ(Check("AUTOq"), c.answer) << "round " << round;
    for (const std::string& detail : c.audit) expected.push_back(Error(detail));
  }
  EXPECT_EQ(Audit(), expected);
  EXPECT_EQ(q->pc, q->count);
  EXPECT_EQ(Work.depth, 0);
  EXPECT_EQ(Work.WorkTop, -1);
}

INSTANTIATE_TEST_SUITE_P(Programs, RunTest, ::testing::ValuesIn(kRunCases));

// ---- Debug trace --------------------------------------------------------------

TEST_F(EvalTest, DebugTraceFollowsTheRunInOrder) {
  AddProgram("T", {OP_PUSHNUM, 5, OP_PUSHNUM, 3, OP_GT, 57});
  EXPECT_EQ(Check("AUTOt"), 1);
  EXPECT_TRUE(Audit().empty());  // nothing while the trace is off

  Settings.DebugTrace = 1;
  EXPECT_EQ(Check("AUTOt"), 1);
  EXPECT_EQ(Audit(), (std::vector<std::string>{"lock=|AUTOt||qldebug", "QL RUN T|qldebug", "QL push=5|qldebug",
                                               "QL push=3|qldebug", "QL cmd=12|qldebug", "QL push=1|qldebug",
                                               "QL cmd=57|qldebug"}));
}

TEST_F(EvalTest, DebugTraceOfAnUnknownQuilletStopsAtTheLockLine) {
  Settings.DebugTrace = 1;
  EXPECT_EQ(Check("AUTOnone"), 0);
  EXPECT_EQ(Audit(), (std::vector<std::string>{"lock=|AUTOnone||qldebug", Error("what is AUTOnone")}));
}

// ---- Work stack capacity ------------------------------------------------------

// Links a program into the registry without growing the work stack, as a load
// whose work stack resize failed leaves it.
KeyProgram* AddUnsizedProgram(const char* name, int pushes) {
  KeyProgram* key = NewKeyProgram(name);
  for (int i = 0; i < pushes; ++i) {
    AppendCodeWord(OP_PUSHNUM);
    AppendCodeWord(1);
  }
  for (int i = 1; i < pushes; ++i) AppendCodeWord(OP_AND);
  Model.CurrentKey = nullptr;
  LinkKeyProgram(key);
  return key;
}

TEST_F(EvalTest, ProgramLongerThanTheWorkStackIsRefused) {
  AddUnsizedProgram("FIRST", 1);  // no work stack at all yet
  EXPECT_EQ(Check("AUTOFIRST"), 0);
  AddProgram("SHORT", {OP_PUSHNUM, 1});
  AddUnsizedProgram("LONG", 40);  // 40 entries deep; the block has 32
  EXPECT_EQ(Check("AUTOLONG"), 0);
  EXPECT_EQ(Check("AUTOSHORT"), 1);
  EXPECT_EQ(Audit(), (std::vector<std::string>{Error("FIRST is too long for the work stack"),
                                               Error("LONG is too long for the work stack")}));
}

// ---- Checks inside checks -----------------------------------------------------

// What a nested check saw of the outer run, just before and just after it.
struct OuterView {
  int16_t top;
  int16_t depth;  // checks running: 1 while the outer one is outermost
  KeyProgram* current;
  int16_t pc;
  std::vector<int32_t> stack;  // entries 0..top
  bool operator==(const OuterView&) const = default;
};
OuterView ViewOfOuter() {
  OuterView v{
      Work.WorkTop, Work.depth, Model.CurrentKey, Model.CurrentKey != nullptr ? Model.CurrentKey->pc : int16_t{-1}, {}};
  for (int i = 0; i <= Work.WorkTop; ++i) v.stack.push_back(Work.stack[i]);
  return v;
}
std::vector<OuterView> views;
int16_t ViewingHandler(int16_t user, const char* key) {
  views.push_back(ViewOfOuter());
  int16_t answer = _QL_PSUEDOKEY(user, key);
  views.push_back(ViewOfOuter());
  return answer;
}

TEST_F(EvalTest, NestedCheckLeavesTheOuterRunAsItWas) {
  HostRegisterPseudoKey("VIEW", ViewingHandler);
  views.clear();
  // INNER piles up more entries than OUTER holds, leaves one over, and ends;
  // that fails it, and so OUTER.
  AddProgram("INNER", {OP_PUSHNUM, 9, OP_PUSHNUM, 8, OP_PUSHNUM, 7, OP_PUSHNUM, 6, OP_GT, OP_AND});
  const int32_t inner = StringStackAdd("VIEWinner");
  KeyProgram* outer = AddProgram("OUTER", {OP_PUSHNUM, 42, OP_PUSHNUM, 43, OP_PUSHSTR, inner, SV_KEY, OP_AND, OP_AND});
  EXPECT_EQ(Check("AUTOOUTER"), 0);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0], views[1]);
  EXPECT_EQ(views[0].current, outer);
  EXPECT_EQ(views[0].pc, 7);
  EXPECT_EQ(views[0].depth, 1);
  EXPECT_EQ(views[0].stack, (std::vector<int32_t>{42, 43}));
  EXPECT_EQ(Audit(), std::vector<std::string>{Error("inner not completely used")});
  EXPECT_EQ(Model.CurrentKey, outer);
  EXPECT_EQ(Work.depth, 0);
}

TEST_F(EvalTest, ReportsAfterANestedCheckNameTheOuterQuillet) {
  AddProgram("INNER", {OP_PUSHNUM, 1});
  const int32_t inner = StringStackAdd("AUTOINNER");
  AddProgram("OUTER", {OP_PUSHSTR, inner, SV_KEY, OP_EQ});
  Settings.DebugTrace = 1;
  EXPECT_EQ(Check("AUTOOUTER"), 0);  // -99 == 1
  EXPECT_EQ(Audit(), (std::vector<std::string>{"lock=|AUTOOUTER||qldebug", "QL RUN OUTER|qldebug", "QL push=0|qldebug",
                                               "QL cmd=81|qldebug", "lock=|AUTOINNER||qldebug", "QL RUN INNER|qldebug",
                                               "QL push=1|qldebug", "QL push=1|qldebug", "QL cmd=10|qldebug",
                                               Error("OUTER attempt to pop from empty stack")}));
}

// Q0 tests Q1, ..., the last tests Q0 again; each answers NOT of the next.
// The refused check fails every check around it, so Q0 locks however many
// NOTs stand between.
TEST_F(EvalTest, CyclesAreRefusedOnce) {
  for (int length : {1, 2, 10}) {
    SCOPED_TRACE(length);
    RestartModule();
    for (int i = 0; i < length; ++i) {
      const std::string next = "AUTOQ" + std::to_string((i + 1) % length);
      const int32_t index = StringStackAdd(next.c_str());
      AddProgram(("Q" + std::to_string(i)).c_str(), {OP_PUSHSTR, index, SV_KEY, OP_NOT});
    }
    EXPECT_EQ(Check("AUTOQ0"), 0);
    EXPECT_EQ(Check("AUTOQ0"), 0);
    EXPECT_EQ(Audit(), (std::vector<std::string>{Error("Q0 refers to itself"), Error("Q0 refers to itself")}));
    EXPECT_EQ(Work.depth, 0);
    EXPECT_EQ(Work.WorkTop, -1);
  }
}

// D0 tests D1, ..., and the last answers 1: sixteen running checks are fine,
// a seventeenth is refused.
TEST_F(EvalTest, NestingDeeperThanTheLimitIsRefused) {
  for (int length : {NEST_LIMIT, NEST_LIMIT + 1}) {
    SCOPED_TRACE(length);
    RestartModule();
    for (int i = 0; i < length; ++i) {
      const std::string name = "D" + std::to_string(i);
      if (i + 1 == length) {
        AddProgram(name.c_str(), {OP_PUSHNUM, 1});
      } else {
        const std::string next = "AUTOD" + std::to_string(i + 1);
        AddProgram(name.c_str(), {OP_PUSHSTR, StringStackAdd(next.c_str()), SV_KEY});
      }
    }
    const bool tooDeep = length > NEST_LIMIT;
    EXPECT_EQ(Check("AUTOD0"), tooDeep ? 0 : 1);
    const std::vector<std::string> expected =
        tooDeep ? std::vector<std::string>{Error("D16 nested too deeply")} : std::vector<std::string>{};
    EXPECT_EQ(Audit(), expected);
    EXPECT_EQ(Work.depth, 0);
  }
}

}  // namespace
