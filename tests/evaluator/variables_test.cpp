// System variables: what each pushes for the current user and the moment.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/evaluator/eval_test.h"

namespace {

// Clearing the whole array first pads a short text with zeros and wipes what an earlier case left
// there. A text longer than N is cut to its first N bytes.
template <size_t N>
void SetField(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(N, std::strlen(text)));  // may fill it with no terminator
}

// The tests change the live record through User() and the next Variable call sees the change, so a
// test that loops over cases must set each field its cases depend on.
class VariableTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    // The odd seconds show that times drop them: 23:59:30 reads as 2359.
    HostSetClock(At(1995, 3, 15, 23, 59, 30));  // a Wednesday
  }
  // Several numbers sit where a wrong width or sign would show. Read as signed 16-bit values,
  // 40000 days would be -25536 and 38400 baud would be -27136.
  HostUser BaseUser() override {
    HostUser u = EvalTest::BaseUser();
    SetField(u.account.usrclass, "Sysop");
    SetField(u.account.birthdate, "03/15/60");
    u.account.sex = 'F';
    u.account.credits = -5;
    u.account.days = 40000;
    u.connection.baud = 38400;
    u.flagsRecord.flags = HOST_FLAG_EXEMPT;
    SetField(u.page.name, "MAIN");
    u.keys = {"VIP"};
    u.channel = -3;
    u.group = -32768;
    return u;
  }
  // The named opcodes take an index into the string stack as their operand, not the text, so the
  // name is added first and its index is passed.
  int32_t Named(int32_t word, const char* name) { return Variable(word, {StringStackAdd(name)}); }

  // $AGE for a birth-date field on a day.
  struct AgeCase {
    const char* birthdate;
    int year, month, day;
    int32_t age;
  };
  // Both the birth date and the clock stay as set after the call, so each case supplies both.
  int32_t AgeOn(const AgeCase& c) {
    SetField(User().account.birthdate, c.birthdate);
    HostSetClock(At(c.year, c.month, c.day));
    return Variable(SV_AGE);
  }
};

TEST_F(VariableTest, PlainVariables) {
  const struct {
    int32_t word;
    int32_t value;
  } cases[] = {
      {SV_AGE, 35},       {SV_MALE, 0},         {SV_FEMALE, 1},   {SV_CREDITS, -5}, {SV_BAUD, 38400}, {SV_DAYS, 40000},
      {SV_CHANNEL, -3},   {SV_CHGROUP, -32768}, {SV_NOW, 2359},   {SV_TIME, 2359},  {SV_HOUR, 23},    {SV_MINUTE, 59},
      {SV_TODAY, 150315}, {SV_YEAR, 1995},      {SV_MONTH, 3},    {SV_DATE, 15},    {SV_DAY, 3},      {SV_EXEMPT, 1},
      {SV_ANSI, 0},       {SV_CSGUI, 0},        {SV_TERMINAL, 0}, {SV_AA, 0},       {SV_CS, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(OpcodeName(c.word));
    EXPECT_EQ(Variable(c.word), c.value);
  }
  EXPECT_TRUE(Audit().empty());
}

TEST_F(VariableTest, AgeCountsTheBirthdayAsReached) {
  const AgeCase cases[] = {
      {"03/15/60", 1995, 3, 14, 34},
      {"03/15/60", 1995, 3, 15, 35},
      {"03/16/60", 1995, 3, 14, 34},
      {"03/16/60", 1995, 3, 15, 34},
      {"02/28/60", 1995, 3, 1, 35},   // an earlier month
      {"04/01/60", 1995, 3, 31, 34},  // a later month
      {"12/31/79", 1980, 1, 1, 0},
      {"06/01/99", 1995, 3, 15, -5},  // negative, sign-extended
      // Computed in 16 bits: 1995 - 40000 - 1 + 1 wraps to 27531.
      {"01/01/40000", 1995, 3, 15, 27531},
      {"03/15/0000000060", 1995, 3, 15, 35},  // fills the field, no terminator
      // Not three numbers: no age, 0.
      {"", 1995, 3, 15, 0},
      {"03/15", 1995, 3, 15, 0},
      {"03-15-60", 1995, 3, 15, 0},
      {"born 1960", 1995, 3, 15, 0},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(std::string(c.birthdate) + " on " + std::to_string(c.month) + "/" + std::to_string(c.day) + "/" +
                 std::to_string(c.year));
    EXPECT_EQ(AgeOn(c), c.age);
  }
}

// A two-digit birth year is the one of its century that is not after this
// year; a year of 100 or more is the year itself.
TEST_F(VariableTest, AgeOfTwoDigitYearsAfter2000) {
  const AgeCase cases[] = {
      // Before 2000 every two-digit year is of the 1900s.
      {"01/01/00", 1995, 3, 15, 95},
      {"01/01/00", 1999, 12, 31, 99},
      {"12/31/99", 1999, 12, 31, 0},
      {"06/15/95", 1995, 6, 14, -1},
      // Around 1 January 2000: 00 turns from 1900 to 2000.
      {"01/01/00", 2000, 1, 1, 0},
      {"12/31/99", 2000, 1, 1, 0},
      {"03/15/01", 2000, 3, 15, 99},  // 2001 is after 2000: 1901
      {"03/15/60", 2000, 3, 15, 40},
      // 2026: up to 26 of the 2000s, around a birthday.
      {"05/10/12", 2026, 12, 24, 14},
      {"12/25/12", 2026, 12, 24, 13},
      {"12/24/12", 2026, 12, 24, 14},
      {"06/15/26", 2026, 6, 14, -1},
      {"06/15/26", 2026, 6, 15, 0},
      {"06/15/27", 2026, 12, 24, 99},
      {"03/15/60", 2026, 3, 14, 65},
      // 2099: every two-digit year of the 2000s.
      {"06/15/00", 2099, 6, 15, 99},
      {"06/15/99", 2099, 6, 14, -1},
      {"06/15/99", 2099, 6, 15, 0},
      // Four-digit years are whole years, in any year.
      {"03/15/1960", 1995, 3, 14, 34},
      {"03/15/1960", 1995, 3, 15, 35},
      {"05/10/2012", 2026, 12, 24, 14},
      {"03/15/100", 1995, 3, 15, 1895},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(std::string(c.birthdate) + " on " + std::to_string(c.month) + "/" + std::to_string(c.day) + "/" +
                 std::to_string(c.year));
    EXPECT_EQ(AgeOn(c), c.age);
  }
}

// Small letters, a zero byte and other letters count as neither sex, so both variables can be 0
// for one user.
TEST_F(VariableTest, SexIsTheExactCapitalLetter) {
  const struct {
    char sex;
    int32_t male, female;
  } cases[] = {{'M', 1, 0}, {'F', 0, 1}, {'m', 0, 0}, {'f', 0, 0}, {'\0', 0, 0}, {'X', 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.sex));
    User().account.sex = c.sex;
    EXPECT_EQ(Variable(SV_MALE), c.male);
    EXPECT_EQ(Variable(SV_FEMALE), c.female);
  }
}

// Sign-extending the unsigned fields would turn 65535 into -1 and 32768 into -32768. The group is
// the one set in BaseUser.
TEST_F(VariableTest, UnsignedFieldsZeroExtendSignedOnesSignExtend) {
  User().connection.baud = 65535;
  User().account.days = 32768;
  User().account.credits = INT32_MIN;
  EXPECT_EQ(Variable(SV_BAUD), 65535);
  EXPECT_EQ(Variable(SV_DAYS), 32768);
  EXPECT_EQ(Variable(SV_CREDITS), INT32_MIN);
  EXPECT_EQ(Variable(SV_CHGROUP), -32768);
}

TEST_F(VariableTest, TablesAreReadOnlyForAKnownUser) {
  HostUser second;
  second.channel = 7;
  second.group = 9;
  const int16_t other = HostAddUser(second);
  // The tables follow the user number given with the opcode.
  EXPECT_EQ(ExecuteFor(other, {}, SV_CHANNEL), std::vector<int32_t>{7});
  EXPECT_EQ(ExecuteFor(other, {}, SV_CHGROUP), std::vector<int32_t>{9});
  for (int16_t unknown : {int16_t{-1}, int16_t{-200}, int16_t{2}, int16_t{INT16_MAX}}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(ExecuteFor(unknown, {}, SV_CHANNEL), std::vector<int32_t>{0});
    EXPECT_EQ(ExecuteFor(unknown, {}, SV_CHGROUP), std::vector<int32_t>{0});
    EXPECT_EQ(ExecuteFor(unknown, {StringStackAdd("MAIN")}, SV_PAGENAME), std::vector<int32_t>{0});
  }
}

TEST_F(VariableTest, TimeAndDateFromThePackedClock) {
  const struct {
    std::tm moment;
    std::vector<int32_t> values;  // NOW TIME HOUR MINUTE TODAY YEAR MONTH DATE DAY
  } cases[] = {
      {At(1995, 3, 15, 0, 5, 59), {5, 5, 0, 5, 150315, 1995, 3, 15, 3}},
      {At(1995, 3, 18, 23, 59, 0), {2359, 2359, 23, 59, 150318, 1995, 3, 18, 6}},
      {At(1995, 3, 19, 12, 0, 0), {1200, 1200, 12, 0, 150319, 1995, 3, 19, 0}},
      {At(1980, 1, 1, 0, 0, 0), {0, 0, 0, 0, 101, 1980, 1, 1, 2}},
      {At(2024, 12, 31, 13, 7, 0), {1307, 1307, 13, 7, 441231, 2024, 12, 31, 2}},
  };
  const int32_t words[] = {SV_NOW, SV_TIME, SV_HOUR, SV_MINUTE, SV_TODAY, SV_YEAR, SV_MONTH, SV_DATE, SV_DAY};
  for (const auto& c : cases) {
    HostSetClock(c.moment);
    std::vector<int32_t> values;
    for (int32_t word : words) values.push_back(Variable(word));
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(VariableTest, ConnectionFactsAndExemption) {
  uint8_t HostConnection::*facts[] = {&HostConnection::ansi, &HostConnection::csgui, &HostConnection::terminal,
                                      &HostConnection::aa, &HostConnection::cs};
  const int32_t words[] = {SV_ANSI, SV_CSGUI, SV_TERMINAL, SV_AA, SV_CS};
  for (size_t set = 0; set < std::size(facts); ++set) {
    SCOPED_TRACE(OpcodeName(words[set]));
    for (auto fact : facts) User().connection.*fact = 0;
    User().connection.*facts[set] = 7;  // any nonzero fact pushes 1
    for (size_t i = 0; i < std::size(words); ++i)
      EXPECT_EQ(Variable(words[i]), i == set ? 1 : 0) << OpcodeName(words[i]);
  }
  User().flagsRecord.flags = static_cast<uint16_t>(~HOST_FLAG_EXEMPT);
  EXPECT_EQ(Variable(SV_EXEMPT), 0);
  User().flagsRecord.flags = HOST_FLAG_EXEMPT | 1;
  EXPECT_EQ(Variable(SV_EXEMPT), 1);
}

// Names must match in full: SYS is only a prefix of the class and VIPS is longer than the key, so
// both answer 0.
TEST_F(VariableTest, ClassAndKeyNamesIgnoreCase) {
  EXPECT_EQ(Named(SV_CLASS, "SYSOP"), 1);
  EXPECT_EQ(Named(SV_CLASS, "sysop"), 1);
  EXPECT_EQ(Named(SV_CLASS, "SYS"), 0);
  EXPECT_EQ(Named(SV_CLASS, ""), 0);
  EXPECT_EQ(Named(SV_KEY, "vip"), 1);
  EXPECT_EQ(Named(SV_KEY, "VIPS"), 0);
  SetField(User().account.usrclass, "ABCDEFGHIJKLMNOP");  // fills the field
  EXPECT_EQ(Named(SV_CLASS, "abcdefghijklmnop"), 1);
}

TEST_F(VariableTest, PageTest) {
  const struct {
    const char* page;
    const char* parent;
    int16_t nopgdef, nopp;
    const char* name;
    int32_t pagename, ppagename;
  } cases[] = {
      {"MAIN", "TOP", 0, 0, "main", 1, 0},
      {"MAIN", "TOP", 0, 0, "top", 0, 1},
      {"MAIN", "TOP", 0, 0, "MAI", 0, 0},
      {"MAIN", "TOP", 0, 0, "MAINS", 0, 0},
      {"?", "?X", 0, 0, "anything", 1, 1},
      {"?MAIN", "", 0, 0, "", 1, 0},
      {"", "", 0, 0, "MAIN", 0, 0},
      {"", "", 1, 0, "MAIN", 1, 0},
      {"", "", 0, 1, "MAIN", 0, 1},
      {"", "", 1, 1, "", 1, 1},
      {"ABCDEFGHIJKLMNOP", "QRSTUVWXYZABCDEF", 0, 0, "abcdefghijklmnop", 1, 0},
      {"ABCDEFGHIJKLMNOP", "QRSTUVWXYZABCDEF", 0, 0, "qrstuvwxyzabcdef", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + "/" + c.parent + " " + std::to_string(c.nopgdef) + std::to_string(c.nopp) + " " +
                 c.name);
    SetField(User().page.name, c.page);
    SetField(User().page.parent, c.parent);
    Settings.NOPGDEF = c.nopgdef;
    Settings.NOPPDEF = c.nopp;
    EXPECT_EQ(Named(SV_PAGENAME, c.name), c.pagename);
    EXPECT_EQ(Named(SV_PPAGENAME, c.name), c.ppagename);
  }
}

// An operand that names no text on the string stack answers 0, "?" page and all.
TEST_F(VariableTest, NameOutsideTheStringStackAnswersZero) {
  // This page would pass any name, so an answer of 0 shows that the index itself was refused.
  SetField(User().page.name, "?");
  StringStackAdd("sysop");
  for (int32_t word : {SV_CLASS, SV_KEY, SV_PAGENAME, SV_PPAGENAME}) {
    SCOPED_TRACE(OpcodeName(word));
    for (int32_t index : {-1, 1, INT32_MAX, EMPTY_STACK}) EXPECT_EQ(Variable(word, {index}), 0);
    EXPECT_TRUE(Execute({}, word).empty());  // nothing to pop: reported, and the run ends there
  }
  // One report for each of the four opcodes run without an operand; the bad indexes add none.
  EXPECT_EQ(Audit(), std::vector<std::string>(4, Error("TEST attempt to pop from empty stack")));
}

// Both compilers' forms of a class test pass the same user.
TEST_F(VariableTest, InfixAndRpnClassTestsAgree) {
  for (const char* text : {"$CLASS_SYSOP", "$RPN $class_sysop"}) {
    SCOPED_TRACE(text);
    KeyProgram* key = AddProgram("CLASSY", {});
    // The compiler appends its code words to the current key, so it must point at the new program
    // during the compile and is cleared before the check runs.
    Model.CurrentKey = key;
    std::string buffer = text;
    CompileMacroText(buffer.data());
    Model.CurrentKey = nullptr;
    // The work stack is sized from the program's word count, which is known only after compiling.
    EnsureWorkStack(key->count);
    EXPECT_EQ(Listing(key).substr(0, 10), "OP_PUSHSTR");
    EXPECT_EQ(Check("AUTOclassy"), 1);
    SetField(User().account.usrclass, "User");
    EXPECT_EQ(Check("AUTOclassy"), 0);
    // Puts the class back so that the second form starts with a user who passes.
    SetField(User().account.usrclass, "Sysop");
  }
  EXPECT_TRUE(Audit().empty());
}

}  // namespace
