// The run form is a second way to do what a program's code words do: for
// every program the compilers make, a key check must answer and report the
// same whether it runs the run form (the usual check) or the code words.
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/evaluator/eval_test.h"

namespace {

class RunFormTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    HostSetClock(At(1995, 3, 15, 14, 30));
    // Users whose facts fall on both sides of the rules' limits.
    struct Facts {
      const char* birthdate;
      char sex;
      int32_t credits;
      uint16_t baud;
      const char* usrclass;
      const char* page;
      std::vector<std::string> keys;
    };
    const Facts facts[] = {
        {"03/15/60", 'F', 500, 14400, "LEVEL50", "MAIN", {"A", "VIP"}},
        {"03/16/77", 'M', 0, 2400, "level10", "", {"B"}},
        {"12/31/99", 'f', -5, 9600, "SYSOP", "?", {"a", "b", "AUTOHELPER"}},
        {"bad", 'M', 1000, 300, "", "FORUMS", {}},
    };
    for (const Facts& f : facts) {
      HostUser user;
      std::snprintf(user.account.birthdate, sizeof user.account.birthdate, "%s", f.birthdate);
      std::snprintf(user.account.usrclass, sizeof user.account.usrclass, "%s", f.usrclass);
      std::snprintf(user.page.name, sizeof user.page.name, "%s", f.page);
      std::snprintf(user.page.parent, sizeof user.page.parent, "%s", "MAIN");
      user.account.sex = f.sex;
      user.account.credits = f.credits;
      user.account.days = static_cast<uint16_t>(f.credits & 0xFF);
      user.connection.baud = f.baud;
      user.channel = static_cast<int16_t>(f.baud % 7);
      user.keys = f.keys;
      users_.push_back(HostAddUser(user));
    }
    users_.push_back(user_);
    // A Quillet that the programs' $KEY_AUTOHELPER checks inside their own;
    // $KEY_BACKHELPER reaches it too, through a handler of another prefix
    // that hands the check to the module.
    Compile("HELPER", "$AGE >= 30 OR $KEY_B");
    HostRegisterPseudoKey("BACK", _QL_PSUEDOKEY);
  }

  // Compiles text into a new Quillet of that name, with its run form.
  KeyProgram* Compile(const char* name, const std::string& text) {
    KeyProgram* key = NewKeyProgram(name);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    CompileMacroText(buffer.data());
    LinkKeyProgram(key);
    EnsureWorkStack(key->count);
    PrepareRunForm(key);
    return key;
  }

  struct Outcome {
    std::string answers;  // one 0 or 1 per user
    std::vector<std::string> audit;
  };

  // Every user's check of the Quillet, with what the host recorded.
  Outcome CheckEveryUser(const char* key) {
    HostClearRecords();
    Outcome outcome;
    for (int16_t user : users_) outcome.answers += HostCheckKey(user, key) != 0 ? '1' : '0';
    outcome.audit = Audit();
    return outcome;
  }

  // Checks text by its run form and by its code words; true when it had a
  // run form at all.
  bool ExpectBothFormsAgree(const std::string& text) {
    SCOPED_TRACE(text);
    KeyProgram* key = Compile(("P" + std::to_string(++programs_)).c_str(), text);
    const std::string check = "AUTOP" + std::to_string(programs_);
    const int16_t runWords = key->runWords;
    const Outcome byRunForm = CheckEveryUser(check.c_str());
    key->runWords = 0;
    const Outcome byCodeWords = CheckEveryUser(check.c_str());
    key->runWords = runWords;
    EXPECT_EQ(byRunForm.answers, byCodeWords.answers);
    EXPECT_EQ(byRunForm.audit, byCodeWords.audit);
    return runWords > 0;
  }

  std::vector<int16_t> users_;
  int programs_ = 0;
};

TEST_F(RunFormTest, EveryKindOfTermAnswersAsItsCodeWords) {
  const char* const texts[] = {
      "$AGE >= 18",
      "$AGE > 35",
      "$AGE = 35",
      "$AGE <> 35",
      "$AGE < 18",
      "$AGE <= 17",
      "$AGE .. 18 64",
      "$CREDITS .. 1 999",
      "$NOW .. 100 2259",
      "$BAUD >= 9600 AND $CHANNEL < 4",
      "$MALE",
      "$FEMALE OR $EXEMPT",
      "NOT $MALE",
      "$KEY_A",
      "NOT $KEY_VIP",
      "$KEY_A OR $KEY_B",
      "$CLASS_LEVEL50",
      "$CLASS_SYSOP OR $CLASS_LEVEL10",
      "$PAGENAME_MAIN",
      "$PPAGENAME_MAIN",
      "$AGE .. 18 64 AND $FEMALE AND $NOW .. 100 2259 AND ($CLASS_LEVEL50 OR $KEY_A) AND NOT $KEY_B",
      "NOT ($AGE >= 18 AND $KEY_A)",
      "($MALE OR $FEMALE) AND NOT ($DAYS > 30 OR $KEY_B)",
      "$KEY_AUTOHELPER AND $AGE < 60",
      "$KEY_AUTOHELPER OR $KEY_AUTOHELPER",
      "$DAY = 3 AND $HOUR >= 14",
      "$RPN $age 18 ge $key_a and",
      "$RPN $credits 100 200 inside not",
      // Comparisons whose constant decides them, at either end of the values.
      "$RPN $age 2147483647 gt",
      "$RPN $age -2147483648 lt",
      "$RPN $age -2147483648 ge",
      "$RPN $age 2147483647 le not",
      "$RPN $credits 0 or",
      "$RPN $credits 5 or",
      "$RPN $credits 0 and",
      "$RPN $credits 7 and $male or",
      // Ranges empty, full and wrapping around once negated.
      "$RPN $credits 200 100 inside",
      "$RPN $credits 200 100 inside not",
      "$RPN $credits -5 5 inside not",
      "$RPN $age 35 ne not",
      "$RPN $credits 0 eq not",
      // Facts taken as they are, by operators of their own.
      "$RPN $age $credits gt",
      "$RPN 18 $age le",
      "$RPN $credits $days $baud inside",
      "$RPN $male not not",
      "$RPN $credits not",
      "$RPN $credits $age or",
      "$RPN 1 $key_a and",
      "$RPN 0 $age 18 ge or",
      "$RPN 5",
      "$RPN $credits",
      // Values below the top one, and key tests among them.
      "($AGE >= 18 OR $KEY_A) AND ($FEMALE OR ($KEY_B AND $CREDITS > 100))",
      "$KEY_A AND ($KEY_AUTOHELPER OR $MALE)",
      "($MALE OR $FEMALE) AND ($KEY_A OR $KEY_B)",
      "$KEY_BACKHELPER AND $AGE < 60",
      "$MALE OR ($KEY_BACKHELPER AND NOT $KEY_AUTOHELPER)",
      "$RPN $key_backhelper $key_autohelper $key_backhelper and or",
      // Groups that the term's own step closes, by each AND and OR, around
      // plain facts, constants and key tests that may come back or not.
      "$MALE AND ($AGE >= 18 OR $KEY_A)",
      "$MALE OR ($AGE >= 18 AND $CREDITS > 100)",
      "$FEMALE AND ($MALE AND NOT $KEY_B)",
      "$FEMALE OR ($MALE OR $KEY_AUTOHELPER)",
      "$KEY_A AND ($KEY_B OR NOT $KEY_BACKHELPER)",
      "$RPN $male $age 18 ge 1 and or",
      "$RPN $female $male 0 or and",
      "($MALE OR ($AGE > 20 AND ($KEY_A OR $KEY_B))) AND $CREDITS > 0",
      "$AGE < 40 AND ($KEY_A OR ($FEMALE AND $KEY_AUTOHELPER)) OR NOT ($MALE OR $CLASS_SYSOP)",
  };
  int withRunForm = 0;
  for (const char* text : texts) withRunForm += ExpectBothFormsAgree(text) ? 1 : 0;
  EXPECT_EQ(withRunForm, static_cast<int>(std::size(texts)));
}

// Programs whose run reports something keep to their code words, and those
// reports, and the answers that follow them, are the same either way.
TEST_F(RunFormTest, ProgramsThatReportRunByTheirCodeWords) {
  const char* const texts[] = {
      "$RPN $age 18",      // a value left over
      "$RPN ge",           // operands missing
      "$RPN $key_a $age",  // two left
      "",                  // nothing at all
      "$KEY_AUTONOSUCH",   // a nested check of no Quillet
  };
  for (const char* text : texts) {
    const bool hasRunForm = ExpectBothFormsAgree(text);
    EXPECT_EQ(hasRunForm, std::strcmp(text, "$KEY_AUTONOSUCH") == 0) << text;
  }
}

// The run form of a hand-made program: words that are no opcode are skipped,
// and a program cut between an opcode and its operand ends there.
TEST_F(RunFormTest, HandMadeProgramsAnswerAsTheirCodeWords) {
  const std::vector<std::vector<int32_t>> programs = {
      {SV_AGE, 57, OP_PUSHNUM, 18, OP_GE},           {OP_PUSHNUM, 1, 0, OP_NOT},  // a word 0 does nothing either
      {OP_PUSHNUM, 7, 101, OP_PUSHNUM, 1, OP_AND},  // a step number in code words does nothing
      {SV_AGE, OP_PUSHNUM, 18, OP_GE, OP_PUSHNUM},   {OP_PUSHNUM, 5, OP_PUSHNUM, 3, OP_GT, OP_NOT, OP_NOT},
      {OP_PUSHNUM, 9, OP_PUSHNUM, 0, SV_KEY, OP_OR},  // a name's index pushed as a number
  };
  StringStackAdd("A");
  for (const std::vector<int32_t>& words : programs) {
    SCOPED_TRACE(Listing(words.data(), static_cast<int>(words.size())));
    const std::string name = "H" + std::to_string(++programs_);
    KeyProgram* key = NewKeyProgram(name.c_str());
    for (int32_t word : words) AppendCodeWord(word);
    LinkKeyProgram(key);
    EnsureWorkStack(key->count);
    PrepareRunForm(key);
    EXPECT_GT(key->runWords, 0);
    const Outcome byRunForm = CheckEveryUser(("AUTO" + name).c_str());
    key->runWords = 0;
    const Outcome byCodeWords = CheckEveryUser(("AUTO" + name).c_str());
    EXPECT_EQ(byRunForm.answers, byCodeWords.answers);
    EXPECT_EQ(byRunForm.audit, byCodeWords.audit);
  }
}

// A code word appended after the run form was made drops it: the program
// runs what its code words now say.
TEST_F(RunFormTest, AppendingACodeWordDropsTheRunForm) {
  KeyProgram* key = Compile("ADULT", "$AGE >= 18");
  ASSERT_GT(key->runWords, 0);
  std::string inverted = CheckEveryUser("AUTOADULT").answers;
  for (char& answer : inverted) answer = answer == '1' ? '0' : '1';
  Model.CurrentKey = key;
  AppendCodeWord(OP_NOT);
  EXPECT_EQ(key->runWords, 0);
  EXPECT_EQ(CheckEveryUser("AUTOADULT").answers, inverted);
}

// A check of the very key the last usual check asked for takes its Quillet
// again only while that key would still find it and it may still take the
// usual check: keys around the lengths whose bytes are kept (8 and 16) that
// share their first or last eight bytes, in both cases, each right after
// another; a Quillet that failed its load; a newer Quillet of the same name;
// another prefix length.
TEST_F(RunFormTest, TheLastKeyCheckedFindsWhatItWouldFind) {
  const std::vector<std::string> names = {"ABC",          "ABCD",          "ABCDX",        "ABCDEFGHIJKL",
                                          "XBCDEFGHIJKL", "ABCDEFGHIJKLM", "ABCDEFGHIJKLX"};
  std::vector<KeyProgram*> quillets;
  for (const std::string& name : names) quillets.push_back(Compile(name.c_str(), "NOT $KEY_NOSUCH"));
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (size_t a = 0; a < names.size(); ++a)
    for (size_t b = 0; b < names.size(); ++b)
      for (const auto& [key, quillet] :
           {std::pair{"AUTO" + names[a], quillets[a]}, std::pair{"AUTO" + names[b], quillets[b]},
            std::pair{lower("AUTO" + names[b]), quillets[b]}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Check(key.c_str()), 1);
        EXPECT_EQ(Model.CurrentKey, quillet);
      }
  EXPECT_TRUE(Audit().empty());

  EXPECT_EQ(Check("AUTOABCD"), 1);
  quillets[1]->faulty = 1;
  EXPECT_EQ(Check("AUTOABCD"), 0);
  quillets[1]->faulty = 0;
  EXPECT_EQ(Check("AUTOABCD"), 1);
  KeyProgram* newer = Compile("abcd", "$KEY_NOSUCH");  // the registry's walk finds it first
  EXPECT_EQ(Check("AUTOABCD"), 0);
  EXPECT_EQ(Model.CurrentKey, newer);
  Settings.KeyPrefixLength = 3;
  EXPECT_EQ(Check("AUTOABCD"), 0);
  EXPECT_EQ(Model.CurrentKey, nullptr);
  EXPECT_EQ(Audit(),
            (std::vector<std::string>{Error("ABCD did not compile: it locks every user"), Error("what is AUTOABCD")}));
}

// A nested check sees the outer run as the code words would leave it: the
// same live entries, WorkTop and pc.
struct OuterView {
  std::vector<int32_t> stack;  // entries 0..WorkTop
  int16_t pc;
  bool operator==(const OuterView&) const = default;
};
std::vector<OuterView> views;
int16_t ViewingHandler(int16_t, const char*) {
  OuterView view{{}, Model.CurrentKey->pc};
  for (int i = 0; i <= Work.WorkTop; ++i) view.stack.push_back(Work.stack[i]);
  views.push_back(view);
  return 1;
}

TEST_F(RunFormTest, NestedChecksSeeTheOuterRunAsTheCodeWordsLeaveIt) {
  HostRegisterPseudoKey("VIEW", ViewingHandler);
  const int32_t inner = StringStackAdd("VIEWinner");
  KeyProgram* outer = NewKeyProgram("OUTER");
  for (int32_t word :
       std::initializer_list<int32_t>{OP_PUSHNUM, 42, OP_PUSHNUM, 43, OP_PUSHSTR, inner, SV_KEY, OP_AND, OP_AND})
    AppendCodeWord(word);
  LinkKeyProgram(outer);
  EnsureWorkStack(outer->count);
  PrepareRunForm(outer);
  ASSERT_GT(outer->runWords, 0);
  views.clear();
  EXPECT_EQ(Check("AUTOOUTER"), 1);
  outer->runWords = 0;
  EXPECT_EQ(Check("AUTOOUTER"), 1);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0], (OuterView{{42, 43}, 7}));
  EXPECT_EQ(views[0], views[1]);
}

// A key that may come back to the module (its name begins with the prefix
// the program was lowered under) is tested with the run where the code words
// leave it at every depth, the top value stored and the position behind it;
// here another module answers that prefix and looks.
TEST_F(RunFormTest, KeysThatMayComeBackSeeTheRunAsTheCodeWordsLeaveIt) {
  HostRegisterPseudoKey("LOOK", ViewingHandler);
  const int32_t look = StringStackAdd("LOOKinner");
  const std::vector<std::vector<int32_t>> programs = {
      {OP_PUSHSTR, look, SV_KEY},
      {OP_PUSHNUM, 42, OP_PUSHSTR, look, SV_KEY, OP_AND},
      {OP_PUSHNUM, 0, OP_PUSHSTR, look, SV_KEY, OP_NOT, OP_OR},
      {OP_PUSHNUM, 7, OP_PUSHSTR, look, SV_KEY, OP_GT},
  };
  char lookPrefix[] = "LOOK";
  for (const std::vector<int32_t>& words : programs) {
    SCOPED_TRACE(Listing(words.data(), static_cast<int>(words.size())));
    const std::string name = "L" + std::to_string(++programs_);
    KeyProgram* key = NewKeyProgram(name.c_str());
    for (int32_t word : words) AppendCodeWord(word);
    LinkKeyProgram(key);
    EnsureWorkStack(key->count);
    Settings.KEYPFX = lookPrefix;
    PrepareRunForm(key);
    Settings.KEYPFX = prefix_;
    ASSERT_GT(key->runWords, 0);
    views.clear();
    const Outcome byRunForm = CheckEveryUser(("AUTO" + name).c_str());
    const std::vector<OuterView> seenByRunForm = views;
    key->runWords = 0;
    views.clear();
    const Outcome byCodeWords = CheckEveryUser(("AUTO" + name).c_str());
    EXPECT_EQ(byRunForm.answers, byCodeWords.answers);
    EXPECT_EQ(byRunForm.audit, byCodeWords.audit);
    EXPECT_EQ(seenByRunForm, views);
    EXPECT_EQ(views.size(), users_.size());
  }
}

// A nested check of a name a key test asked for before takes the Quillet
// found then, but only while the registry is as it was: a Quillet loaded
// later is found, and a name that found none is searched again.
TEST_F(RunFormTest, ANestedCheckFindsAQuilletLoadedAfterItsNameWasAsked) {
  Compile("OUTER", "$KEY_AUTOLATER OR $MALE");
  const Outcome before = CheckEveryUser("AUTOOUTER");
  EXPECT_EQ(before.answers, std::string(users_.size(), '0'));
  ASSERT_FALSE(before.audit.empty());
  EXPECT_EQ(before.audit.front(), Error("what is AUTOLATER"));
  Compile("LATER", "$AGE >= 18");
  Compile("SAME", "$AGE >= 18 OR $MALE");
  const Outcome after = CheckEveryUser("AUTOOUTER");
  EXPECT_EQ(after.audit, std::vector<std::string>{});
  EXPECT_EQ(after.answers, CheckEveryUser("AUTOSAME").answers);
  EXPECT_EQ(CheckEveryUser("AUTOOUTER").answers, after.answers);  // now through its record
  Compile("LATER", "$AGE < 18");  // a new Quillet of the same name comes first in the walk
  const Outcome shadowed = CheckEveryUser("AUTOOUTER");
  Compile("SHADOW", "$AGE < 18 OR $MALE");
  EXPECT_EQ(shadowed.answers, CheckEveryUser("AUTOSHADOW").answers);
}

// Rules drawn at random from the infix grammar's terms, joined and nested.
std::string RandomRule(std::mt19937& random, int depth) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* const facts[] = {"$AGE", "$CREDITS", "$BAUD", "$DAYS", "$CHANNEL", "$NOW", "$HOUR", "$DAY"};
  const char* const comparisons[] = {"=", "<>", ">", ">=", "<", "<="};
  const char* const flags[] = {"$MALE",    "$FEMALE",        "$EXEMPT",        "$KEY_A",          "$KEY_B",
                               "$KEY_VIP", "$CLASS_LEVEL50", "$PAGENAME_MAIN", "$KEY_AUTOHELPER", "$KEY_BACKHELPER"};
  std::string term;
  switch (depth > 0 ? pick(5) : pick(3)) {
    case 0: term = std::string(facts[pick(8)]) + " " + comparisons[pick(6)] + " " + std::to_string(pick(60) - 5); break;
    case 1: {
      const int lower = pick(40);
      term = std::string(facts[pick(8)]) + " .. " + std::to_string(lower) + " " + std::to_string(lower + pick(3000));
      break;
    }
    case 2: term = flags[pick(10)]; break;
    case 3: term = "NOT " + RandomRule(random, depth - 1); break;
    default: term = "(" + RandomRule(random, depth - 1) + ")"; break;
  }
  if (depth > 0 && pick(2) == 0) term += (pick(2) == 0 ? " AND " : " OR ") + RandomRule(random, depth - 1);
  return term;
}

// Some of them break the grammar (NOT before a comparison, a range in
// parentheses); those do not compile, and lock either way.
TEST_F(RunFormTest, RandomRulesAnswerAsTheirCodeWords) {
  std::mt19937 random(20261224);
  int withRunForm = 0;
  for (int i = 0; i < 300; ++i) withRunForm += ExpectBothFormsAgree(RandomRule(random, 3)) ? 1 : 0;
  EXPECT_GT(withRunForm, 200);
}

}  // namespace
