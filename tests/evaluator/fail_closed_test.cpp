// Key checks fail closed: a rule that is broken, or that meets an error while
// it runs, locks; a nested check that fails fails every check around it; one
// key check runs each Quillet at most once. Macro files are loaded from disk
// and checked through the host, as on a board.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "evaluator/internal.h"
#include "tests/support/programs.h"
#include "tests/support/scratch.h"
#include "tests/support/wide_board.h"

namespace {

struct Person {
  char sex;
  const char* birthdate;
  int32_t credits;
  std::vector<std::string> keys;
};

const Person kMan{'M', "03/15/60", 500, {}};  // 35 in March 1995
const Person kWoman{'F', "03/15/60", 500, {}};
const Person kGirl{'F', "03/16/81", 10, {}};  // 13 in March 1995
const Person kBanned{'M', "03/15/60", 10, {"BANNED"}};
const Person kInDebt{'M', "03/15/60", -99, {}};  // -99 credits: the empty stack's value

using MacroFiles = std::vector<std::pair<std::string, std::string>>;  // name, text

class FailClosedTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    StartKeyChecks(prefix_);
  }

  static void Load(const std::string& name, const std::string& text) {
    Write(name + ".mac", text);
    LoadMacroFile((name + ".mac").c_str());
  }
  static void LoadAll(const MacroFiles& files) {
    for (const auto& [name, text] : files) Load(name, text);
  }
  // Adds the person as a user and makes it current; returns its number.
  static int16_t AddPerson(const Person& person) {
    HostUser user;
    std::snprintf(user.account.userid, sizeof user.account.userid, "%s", "Pat");
    std::snprintf(user.account.birthdate, sizeof user.account.birthdate, "%s", person.birthdate);
    user.account.sex = person.sex;
    user.account.credits = person.credits;
    user.keys = person.keys;
    const int16_t number = HostAddUser(user);
    HostSetCurrentUser(number);
    return number;
  }
  // The check's audit entries alone: the records of the loads are dropped.
  static int CheckAlone(int16_t user, const std::string& key) {
    HostClearRecords();
    return HostCheckKey(user, key.c_str());
  }

  char prefix_[4] = "QL_";
};

std::string Err(const std::string& detail) { return "VE_VO ERROR!|" + detail; }
std::string DidNotCompile(const std::string& name) { return Err(name + " did not compile: it locks every user"); }

// ---- The table: macro files, a user, a moment, the answer and its entries -----

struct CheckCase {
  const char* what;
  MacroFiles files;
  Person user;
  std::tm at;
  const char* key;
  int answer;
  std::vector<std::string> audit;  // what the check writes, in order
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }

const std::tm kMarch1995 = HostMoment(1995, 3, 15, 12, 0);

// Seventeen Quillets D0 .. D16, each testing the next; D0 negates its test.
MacroFiles TooDeep() {
  MacroFiles files;
  for (int i = 0; i < NEST_LIMIT; ++i)
    files.emplace_back("d" + std::to_string(i),
                       std::string(i == 0 ? "NOT " : "") + "$KEY_QL_D" + std::to_string(i + 1));
  files.emplace_back("d" + std::to_string(NEST_LIMIT), "$MALE");
  return files;
}

// C1 .. C15, each testing the next, C15 testing X: X is 16 checks below a
// Quillet that tests C1. Then T, the rule checked, in the form given.
MacroFiles ChainToX(bool rpn, const std::string& t) {
  MacroFiles files;
  for (int i = 1; i < NEST_LIMIT; ++i) {
    const std::string next = i + 1 < NEST_LIMIT ? "c" + std::to_string(i + 1) : "x";
    files.emplace_back("c" + std::to_string(i), rpn ? "$RPN $key_ql_" + next : "$KEY_QL_" + next);
  }
  files.emplace_back("x", rpn ? "$RPN $male" : "$MALE");
  files.emplace_back("t", t);
  return files;
}

// A and B test each other; T tests them, and P, which holds.
MacroFiles CycleAB(bool rpn, const std::string& t) {
  return {{"p", rpn ? "$RPN $male" : "$MALE"},
          {"a", rpn ? "$RPN $key_ql_p $key_ql_b and" : "$KEY_QL_P AND $KEY_QL_B"},
          {"b", rpn ? "$RPN $key_ql_a" : "$KEY_QL_A"},
          {"t", t}};
}

// ROOT OR-ing middle Quillets M000 .., each OR-ing `perMiddle` of the leaves
// L000 .., each leaf the text given.
MacroFiles WideBoard(int middles, int perMiddle, const std::string& leaf) {
  using wide_board::Name;
  using wide_board::OrOfKeys;
  MacroFiles files{{"root", OrOfKeys("QL_", 'M', 0, middles)}};
  for (int m = 0; m < middles; ++m) {
    files.emplace_back(Name('M', m), OrOfKeys("QL_", 'L', m * perMiddle, perMiddle));
    for (int l = m * perMiddle; l < (m + 1) * perMiddle; ++l) files.emplace_back(Name('L', l), leaf);
  }
  return files;
}
using wide_board::RepeatedRpn;

const CheckCase kCheckCases[] = {
    // Well-formed rules answer as they always did.
    {"adult rule, adult", {{"adult", "$AGE >= 18"}}, kMan, kMarch1995, "QL_ADULT", 1, {}},
    {"adult rule, girl", {{"adult", "$AGE >= 18"}}, kGirl, kMarch1995, "QL_ADULT", 0, {}},
    {"nested, both hold",
     {{"adult", "$AGE >= 18"}, {"lady", "$KEY_QL_ADULT AND $FEMALE"}},
     kWoman,
     kMarch1995,
     "QL_LADY",
     1,
     {}},
    {"nested, negated",
     {{"adult", "$AGE >= 18"}, {"young", "NOT $KEY_QL_ADULT"}},
     kGirl,
     kMarch1995,
     "QL_YOUNG",
     1,
     {}},
    {"RPN rule", {{"r", "$RPN $age 18 ge $female and"}}, kWoman, kMarch1995, "QL_R", 1, {}},

    // Rules that do not compile lock, whatever part of them compiled.
    {"typo =>", {{"adult", "$AGE => 18"}}, kGirl, kMarch1995, "QL_ADULT", 0, {DidNotCompile("ADULT")}},
    {"thousands comma", {{"rich", "$CREDITS >= 10,000"}}, kGirl, kMarch1995, "QL_RICH", 0, {DidNotCompile("RICH")}},
    {"misspelt variable", {{"lady", "$AGE >= 18 AND $FEMAL"}}, kMan, kMarch1995, "QL_LADY", 0, {DidNotCompile("LADY")}},
    {"unclosed group", {{"adult", "($AGE >= 18"}}, kMan, kMarch1995, "QL_ADULT", 0, {DidNotCompile("ADULT")}},
    {"text after the expression",
     {{"adult", "$AGE >= 18)"}},
     kMan,
     kMarch1995,
     "QL_ADULT",
     0,
     {DidNotCompile("ADULT")}},
    {"RPN token skipped",
     {{"lady", "$RPN $age 18 ge $femal and"}},
     kMan,
     kMarch1995,
     "QL_LADY",
     0,
     {DidNotCompile("LADY")}},
    {"RPN parenthesis skipped",
     {{"adult", "$RPN $age ( 18 ge"}},
     kMan,
     kMarch1995,
     "QL_ADULT",
     0,
     {DidNotCompile("ADULT")}},
    {"RPN bare word is a key, not an error", {{"vip", "$RPN banned"}}, kBanned, kMarch1995, "QL_VIP", 1, {}},

    // Runs that report an error lock.
    {"operand missing at the end",
     {{"adult", "$AGE >= 18 AND NOT"}},
     kMan,
     kMarch1995,
     "QL_ADULT",
     0,
     {Err("ADULT attempt to pop from empty stack")}},
    {"operand missing, OR",
     {{"adult", "$AGE >= 18 OR NOT"}},
     kGirl,
     kMarch1995,
     "QL_ADULT",
     0,
     {Err("ADULT attempt to pop from empty stack")}},
    {"lone comparison",
     {{"young", "$AGE <"}},
     kMan,
     kMarch1995,
     "QL_YOUNG",
     0,
     {Err("YOUNG attempt to pop from empty stack")}},
    {"RPN and forgotten",
     {{"lady", "$RPN $age 18 ge $female"}},
     kGirl,
     kMarch1995,
     "QL_lady",
     0,
     {Err("lady not completely used")}},
    // Values left over are told by the stack's depth, whatever they are.
    {"leftover -99 under the result",
     {{"r", "$RPN -99 1"}},
     kMan,
     kMarch1995,
     "QL_R",
     0,
     {Err("R not completely used")}},
    {"leftover -99 two deep", {{"r", "$RPN 5 -99 1"}}, kMan, kMarch1995, "QL_R", 0, {Err("R not completely used")}},
    {"leftover credits of -99",
     {{"r", "$RPN $credits $male"}},
     kInDebt,
     kMarch1995,
     "QL_R",
     0,
     {Err("R not completely used")}},
    {"nested leftover -99",
     {{"r", "$RPN $credits $male"}, {"outer", "$KEY_QL_R OR $MALE"}},
     kInDebt,
     kMarch1995,
     "QL_OUTER",
     0,
     {Err("R not completely used")}},
    {"empty file", {{"none", ""}}, kMan, kMarch1995, "QL_NONE", 0, {DidNotCompile("NONE")}},

    // Refused and unknown nested checks fail the check, NOT or no NOT.
    {"tests itself", {{"self", "NOT $KEY_QL_SELF"}}, kMan, kMarch1995, "QL_SELF", 0, {Err("SELF refers to itself")}},
    {"tests a missing Quillet",
     {{"odd", "NOT $KEY_QL_MISSING"}},
     kMan,
     kMarch1995,
     "QL_ODD",
     0,
     {Err("what is QL_MISSING")}},
    {"nested too deeply", TooDeep(), kMan, kMarch1995, "QL_D0", 0, {Err("D16 nested too deeply")}},

    // A check refused where it stands is refused there even when the
    // Quillet answered earlier in the same check: one answer in every order.
    {"remembered X too deep, X first",
     ChainToX(false, "$KEY_QL_X AND $KEY_QL_C1"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("X nested too deeply")}},
    {"remembered X too deep, X last",
     ChainToX(false, "$KEY_QL_C1 AND $KEY_QL_X"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("X nested too deeply")}},
    {"RPN remembered X too deep, X first",
     ChainToX(true, "$RPN $key_ql_x $key_ql_c1 and"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("X nested too deeply")}},
    {"RPN remembered X too deep, X last",
     ChainToX(true, "$RPN $key_ql_c1 $key_ql_x and"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("X nested too deeply")}},
    {"remembered P before a cycle",
     CycleAB(false, "$KEY_QL_P AND $KEY_QL_A"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("A refers to itself")}},
    {"remembered P after a cycle",
     CycleAB(false, "$KEY_QL_A AND $KEY_QL_P"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("A refers to itself")}},
    {"cycle entered at either end",
     CycleAB(false, "$KEY_QL_B AND $KEY_QL_A"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("B refers to itself")}},
    {"RPN remembered P before a cycle",
     CycleAB(true, "$RPN $key_ql_p $key_ql_a and"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("A refers to itself")}},
    {"RPN remembered P after a cycle",
     CycleAB(true, "$RPN $key_ql_a $key_ql_p and"),
     kMan,
     kMarch1995,
     "QL_T",
     0,
     {Err("A refers to itself")}},

    // The first error ends the check: one entry, where every leaf's every
    // word would report its empty pop.
    {"flood of empty pops",
     WideBoard(3, 20, RepeatedRpn("", " ..")),
     kMan,
     kMarch1995,
     "QL_ROOT",
     0,
     {Err("L000 attempt to pop from empty stack")}},
    {"flood in the second middle",
     [] {
       MacroFiles files = WideBoard(2, 3, "$MALE");
       files.emplace_back("L004", RepeatedRpn("", " .."));
       return files;
     }(),
     kMan,
     kMarch1995,
     "QL_ROOT",
     0,
     {Err("L004 attempt to pop from empty stack")}},

    // Errors inside nested checks fail every check around them.
    {"inner pops an empty stack",
     {{"inner", "$AGE >"}, {"outer", "$KEY_QL_INNER OR $MALE"}},
     kMan,
     kMarch1995,
     "QL_OUTER",
     0,
     {Err("INNER attempt to pop from empty stack")}},
    {"inner leaves a value",
     {{"inner", "$RPN 1 1"}, {"outer", "$KEY_QL_INNER"}},
     kMan,
     kMarch1995,
     "QL_OUTER",
     0,
     {Err("INNER not completely used")}},
    {"inner did not compile",
     {{"inner", "$AGE => 18"}, {"outer", "NOT $KEY_QL_INNER"}},
     kMan,
     kMarch1995,
     "QL_OUTER",
     0,
     {DidNotCompile("INNER")}},
    {"two levels down",
     {{"c", "NOT $KEY_QL_GONE"}, {"b", "$KEY_QL_C OR 1"}, {"a", "NOT $KEY_QL_B"}},
     kMan,
     kMarch1995,
     "QL_A",
     0,
     {Err("what is QL_GONE")}},
    // NOT NOT of the empty stack's -99 is 1: the error before the nested
    // check must outlast it.
    {"an error before a nested check stays",
     {{"inner", "$MALE"}, {"outer", "$RPN not not $key_ql_inner and"}},
     kMan,
     kMarch1995,
     "QL_OUTER",
     0,
     {Err("OUTER attempt to pop from empty stack")}},

    // Birth years of two digits after 2000.
    {"born 2012, 14 years old in 2026",
     {{"adult", "$AGE >= 18"}},
     {'M', "05/10/12", 0, {}},
     HostMoment(2026, 12, 24, 12, 0),
     "QL_ADULT",
     0,
     {}},
    {"born 1960, four digits", {{"adult", "$AGE >= 18"}}, {'M', "03/15/1960", 0, {}}, kMarch1995, "QL_ADULT", 1, {}},
};

class CheckTableTest : public FailClosedTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTableTest, AnswersAndReports) {
  const CheckCase& c = GetParam();
  LoadAll(c.files);
  HostSetClock(c.at);
  const int16_t user = AddPerson(c.user);
  for (int round = 0; round < 2; ++round) {  // a second check answers and reports alike
    SCOPED_TRACE(round);
    EXPECT_EQ(CheckAlone(user, c.key), c.answer);
    EXPECT_EQ(AuditLines(), c.audit);
    EXPECT_EQ(Work.depth, 0);
  }
}

// The case's words, as a test name.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckTableTest, ::testing::ValuesIn(kCheckCases), CaseName<CheckCase>);

// With the trace on, the steps up to the first error are traced, and nothing
// after it.
TEST_F(FailClosedTest, TraceEndsAtTheFirstError) {
  const int16_t man = AddPerson(kMan);
  LoadAll({{"leaf", "$RPN 1 .. .."}, {"other", "$MALE"}, {"root", "$KEY_QL_LEAF OR $KEY_QL_OTHER"}});
  Settings.DebugTrace = 1;
  EXPECT_EQ(CheckAlone(man, "QL_ROOT"), 0);
  EXPECT_EQ(AuditLines(), (std::vector<std::string>{"lock=|QL_ROOT||qldebug", "QL RUN ROOT|qldebug",
                                                    "QL push=0|qldebug", "QL cmd=81|qldebug", "lock=|QL_LEAF||qldebug",
                                                    "QL RUN LEAF|qldebug", "QL push=1|qldebug", "QL cmd=19|qldebug",
                                                    Err("LEAF attempt to pop from empty stack")}));
}

// A check whose runs would pass the budget of code words is refused at the
// run that would pass it, with one entry, though every rule is sound. The
// leaves are 1,226 code words each: 6 x 157 of them pass 1,000,000.
TEST_F(FailClosedTest, ChecksPastTheBudgetAreRefused) {
  const int16_t man = AddPerson(kMan);
  LoadAll(WideBoard(6, 157, RepeatedRpn(" 1", " 1 or")));
  ASSERT_EQ(FindKeyProgram("L000")->count, 1226);
  EXPECT_EQ(CheckAlone(man, "QL_M000"), 1);  // 157 leaves are well within it
  EXPECT_TRUE(AuditLines().empty());
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(CheckAlone(man, "QL_ROOT"), 0);
    const std::vector<std::string> audit = AuditLines();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_THAT(audit[0],
                ::testing::MatchesRegex("VE_VO ERROR!\\|L[0-9A-Z]{3} refused: the key check has run its budget "
                                        "of 1000000 code words and key-name bytes"));
  }
}

// ---- What checks keep by a name's place on the string stack --------------------

// GATE1 tests OPEN, which passes; GATE2 tests CLOSED, which locks. GATE1 is
// checked (or not), then reloaded to test CLOSED, so that its old name is
// given up when FILLER's reloads fill the string stack and it is reclaimed.
// The place GATE1's name had then holds GATE2's: moved down to it by the
// reclaim, or, when the stack grows up again, added there by a reload of
// GATE2. Whatever a check kept by the old place must not answer for the name
// that holds it now: GATE2 locks.
struct ReclaimCase {
  const char* what;
  bool rpn;          // the gates in reverse Polish
  bool checkBefore;  // GATE1 checked before the reclaim
  bool trace;        // the checks after it traced
  bool up;           // GATE2's name comes up to the place after the reclaim
};

void PrintTo(const ReclaimCase& c, std::ostream* os) { *os << c.what; }

class ReclaimTest : public FailClosedTest, public ::testing::WithParamInterface<ReclaimCase> {
 protected:
  // A Quillet that tests the key QL_name, in the case's form.
  static std::string KeyTest(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return GetParam().rpn ? "$RPN $key_ql_" + lower : "$KEY_QL_" + name;
  }
  // The string-stack index of the name a Quillet's key test pushes.
  static int32_t NameIndex(const char* quillet) {
    const KeyProgram* program = FindKeyProgram(quillet);
    EXPECT_EQ(program->code[0], OP_PUSHSTR) << Listing(program);
    return program->code[1];
  }
};

TEST_P(ReclaimTest, NestedCheckAnswersAsTheNameNamesNow) {
  const ReclaimCase& c = GetParam();
  std::string filler = "$KEY_A";  // 285 names in 1,994 bytes
  for (int i = 1; i < 285; ++i) filler += "|$KEY_A";
  const int16_t man = AddPerson(kMan);
  LoadAll({{"open", "$DAYS >= 0"}, {"closed", "$DAYS < 0"}});
  if (c.up) {
    for (int i = 0; i < 40; ++i) Load("filler", filler);  // GATE1's name comes high
  }
  Load("gate1", KeyTest("OPEN"));
  Load("gate2", c.up ? "$DAYS < 0" : KeyTest("CLOSED"));
  Load("filler", filler);
  const int32_t place = NameIndex("GATE1");
  if (c.checkBefore) {
    EXPECT_EQ(CheckAlone(man, "QL_GATE1"), 1);
  }

  Load("gate1", KeyTest("CLOSED"));
  for (int32_t before = 0; Model.StringCount >= before;) {
    ASSERT_LE(before, STRING_LIMIT) << "the string stack was never reclaimed";
    before = Model.StringCount;
    Load("filler", filler);
  }
  if (c.up) {
    while (Model.StringCount < place) {
      ASSERT_GE(StringStackAdd("PAD"), 0);
    }
    Load("gate2", KeyTest("CLOSED"));
  }
  ASSERT_EQ(NameIndex("GATE2"), place);

  Settings.DebugTrace = c.trace ? 1 : 0;
  for (const char* key : {"QL_GATE2", "QL_GATE1", "QL_CLOSED"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(CheckAlone(man, key), 0);
    for (const std::string& line : AuditLines()) {
      EXPECT_NE(line.rfind("VE_VO ERROR!", 0), 0u) << line;
      EXPECT_NE(line, "QL RUN OPEN|qldebug");
    }
  }
  Settings.DebugTrace = 0;
  EXPECT_EQ(CheckAlone(man, "QL_OPEN"), 1);
}

const ReclaimCase kReclaimCases[] = {
    {"checked before, moved down", false, true, false, false},
    {"checked before, moved down, RPN", true, true, false, false},
    {"checked before, moved down, traced", false, true, true, false},
    {"checked before, up again", false, true, false, true},
    {"checked before, up again, RPN", true, true, false, true},
    {"checked before, up again, traced RPN", true, true, true, true},
    {"not checked before, moved down", false, false, false, false},
    {"not checked before, up again, traced", false, false, true, true},
};
INSTANTIATE_TEST_SUITE_P(Places, ReclaimTest, ::testing::ValuesIn(kReclaimCases), CaseName<ReclaimCase>);

// The bytes of key names count against the budget as code words do: the host
// compares each name with the user's keys. 4 x 157 leaves each test a key of
// 2,000 bytes the user lacks, so ROOT, which negates them all, would pass;
// past the budget its check is refused and locks. One middle's leaves are
// well within it.
TEST_F(FailClosedTest, KeyNamesCountAgainstTheBudget) {
  const int16_t man = AddPerson(kMan);
  MacroFiles files = WideBoard(4, 157, "$KEY_" + std::string(1999, 'A') + "Z");
  files.front().second = "NOT (" + files.front().second + ")";
  LoadAll(files);
  EXPECT_EQ(CheckAlone(man, "QL_M000"), 0);
  EXPECT_TRUE(AuditLines().empty());
  EXPECT_EQ(CheckAlone(man, "QL_ROOT"), 0);
  const std::vector<std::string> audit = AuditLines();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_THAT(audit[0], ::testing::MatchesRegex("VE_VO ERROR!\\|L[0-9A-Z]{3} refused: the key check has run "
                                                "its budget of 1000000 code words and key-name bytes"));
}

// What a run costs against the budget: its code words, and the bytes of the
// name each key test hands the host.
TEST(RunCostTest, WordsAndKeyNameBytes) {
  const std::vector<std::string> texts{"ABC", std::string(2000, 'A')};
  const auto length = [&texts](int32_t index) -> int64_t {
    const auto at = static_cast<size_t>(index);
    return index >= 0 && at < texts.size() ? static_cast<int64_t>(texts[at].size()) : -1;
  };
  std::vector<int32_t> many;
  for (int i = 0; i < 500; ++i) many.insert(many.end(), {OP_PUSHSTR, 1, SV_KEY});
  const struct {
    const char* what;
    std::vector<int32_t> code;
    int32_t cost;
  } cases[] = {
      {"facts alone", {SV_AGE, OP_PUSHNUM, 18, OP_GE}, 4},
      {"a key test", {OP_PUSHSTR, 0, SV_KEY}, 3 + 3},
      {"a long key, negated", {OP_PUSHSTR, 1, SV_KEY, OP_NOT}, 4 + 2000},
      {"class and page tests ask no key", {OP_PUSHSTR, 0, SV_CLASS, OP_PUSHSTR, 0, SV_PAGENAME, OP_AND}, 7},
      {"an index off the stack asks nothing", {OP_PUSHSTR, 7, SV_KEY}, 3},
      {"a literal index", {OP_PUSHNUM, 1, SV_KEY}, 3 + 2000},
      {"a computed index: the longest name", {OP_PUSHSTR, 0, OP_NOT, SV_KEY}, 4 + 2047},
      {"a push cut short", {OP_PUSHSTR}, 1},
      {"past the budget", many, CHECK_BUDGET + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunCost(c.code.data(), static_cast<int32_t>(c.code.size()), length), c.cost);
  }
}

// ---- Faulty Quillets ----------------------------------------------------------

TEST_F(FailClosedTest, FaultyQuilletLocksUntilACleanReload) {
  const int16_t man = AddPerson(kMan);
  Load("adult", "$AGE > > 18");
  KeyProgram* adult = FindKeyProgram("ADULT");
  ASSERT_NE(adult, nullptr);
  EXPECT_EQ(Listing(adult), "SV_AGE");  // the partial program stays, for list and dump
  EXPECT_EQ(CheckAlone(man, "QL_ADULT"), 0);
  EXPECT_EQ(AuditLines(), std::vector<std::string>{DidNotCompile("ADULT")});

  Load("adult", "$AGE > 18");
  EXPECT_EQ(CheckAlone(man, "QL_ADULT"), 1);
  EXPECT_TRUE(AuditLines().empty());

  // A reload whose file is gone keeps the Quillet as it was; one whose file
  // is empty leaves it empty, and locked.
  std::filesystem::remove("adult.mac");
  LoadMacroFile("adult.mac");
  EXPECT_EQ(CheckAlone(man, "QL_ADULT"), 1);
  Load("adult", "");
  EXPECT_EQ(adult->count, 0);
  EXPECT_EQ(CheckAlone(man, "QL_ADULT"), 0);
  EXPECT_EQ(AuditLines(), std::vector<std::string>{DidNotCompile("ADULT")});
}

// A board whose string stack is full of names its programs use refuses the
// key name of a new rule: the rule does not compile and locks, where it once
// let a banned user through.
TEST_F(FailClosedTest, NameRefusedAtTheStringStackLimitLocks) {
  const int16_t banned = AddPerson(kBanned);
  for (int filler = 0; Model.StringCount < STRING_LIMIT; ++filler) {
    KeyProgram* key = NewKeyProgram(("FILLER" + std::to_string(filler)).c_str());
    while (key->count + 2 <= PROGRAM_LIMIT && Model.StringCount < STRING_LIMIT) {
      const int32_t index = StringStackAdd("FILLER");
      ASSERT_GE(index, 0);
      AppendCodeWord(OP_PUSHSTR);
      AppendCodeWord(index);
    }
    LinkKeyProgram(key);
  }
  Load("open", "NOT $KEY_BANNED");
  EXPECT_EQ(CheckAlone(banned, "QL_OPEN"), 0);
  EXPECT_EQ(AuditLines(), std::vector<std::string>{DidNotCompile("OPEN")});
}

// No macro file is long enough to fill a program; a load that did would be
// marked where the word is refused.
TEST_F(FailClosedTest, CodeWordRefusedAtTheProgramLimitMarksTheQuilletFaulty) {
  KeyProgram* key = NewKeyProgram("FULL");
  while (key->count < PROGRAM_LIMIT) AppendCodeWord(OP_NOT);
  EXPECT_EQ(key->faulty, 0);
  AppendCodeWord(OP_NOT);
  EXPECT_NE(key->faulty, 0);
}

// ---- One run per Quillet per outermost check ----------------------------------

// Ten Quillets L1 .. L10, each testing the next one's key ten times over;
// L10 answers $MALE. Without a bound one check would run 10^9 programs.
TEST_F(FailClosedTest, FanOutRunsEachQuilletOnce) {
  const int16_t man = AddPerson(kMan);
  constexpr int kLevels = 10;
  for (int level = 1; level < kLevels; ++level) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += (i == 0 ? "" : " OR ") + std::string("$KEY_QL_L") + std::to_string(level + 1);
    Load("l" + std::to_string(level), text);
  }
  Load("l" + std::to_string(kLevels), "$MALE");
  Settings.DebugTrace = 1;
  EXPECT_EQ(CheckAlone(man, "QL_L1"), 1);
  int runs = 0;
  int remembered = 0;
  for (const std::string& line : AuditLines()) {
    if (line.rfind("QL RUN ", 0) == 0) ++runs;
    if (line.rfind("QL REMEMBERED ", 0) == 0) ++remembered;
  }
  EXPECT_EQ(runs, kLevels);
  EXPECT_EQ(remembered, (kLevels - 1) * 9);
}

TEST_F(FailClosedTest, TraceShowsARememberedAnswer) {
  const int16_t man = AddPerson(kMan);
  Load("b", "$MALE");
  Load("a", "$KEY_QL_B AND $KEY_QL_B");
  Settings.DebugTrace = 1;
  EXPECT_EQ(CheckAlone(man, "QL_A"), 1);
  EXPECT_EQ(AuditLines(),
            (std::vector<std::string>{
                "lock=|QL_A||qldebug", "QL RUN A|qldebug", "QL push=0|qldebug", "QL cmd=81|qldebug",
                "lock=|QL_B||qldebug", "QL RUN B|qldebug", "QL cmd=41|qldebug", "QL push=1|qldebug",
                "QL push=1|qldebug", "QL push=1|qldebug", "QL cmd=81|qldebug", "lock=|QL_B||qldebug",
                "QL REMEMBERED B=1|qldebug", "QL push=1|qldebug", "QL cmd=18|qldebug", "QL push=1|qldebug"}));
}

// Answers are remembered for one outermost check only: the next check sees
// the facts as they are then.
TEST_F(FailClosedTest, NextCheckRunsAgain) {
  const int16_t user = AddPerson(kMan);
  Load("b", "$MALE");
  Load("a", "$KEY_QL_B OR $KEY_QL_B");
  EXPECT_EQ(CheckAlone(user, "QL_A"), 1);
  HostUserByNumber(user)->account.sex = 'F';
  EXPECT_EQ(CheckAlone(user, "QL_A"), 0);
  EXPECT_EQ(CheckAlone(user, "QL_B"), 0);
}

// Before the count of outermost checks wraps, every remembered answer is
// forgotten: an answer from four billion checks ago is no answer now.
TEST_F(FailClosedTest, CheckCountWrapForgetsRememberedAnswers) {
  const int16_t woman = AddPerson(kWoman);
  Load("b", "$MALE");
  Load("a", "$KEY_QL_B");
  FindKeyProgram("B")->remembered = RememberedAnswer{1, woman, 1};  // as if from check 1
  Work.checks = UINT32_MAX;
  EXPECT_EQ(CheckAlone(woman, "QL_A"), 0);
  EXPECT_EQ(Work.checks, 1u);
}

}  // namespace
