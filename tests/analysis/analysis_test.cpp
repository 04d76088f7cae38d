// The analysis held to the module: macro files are loaded into the module
// linked in, the analysis reads the code words it made, and its answers are
// compared with the module's own key checks through the host, for random
// users and moments and, on a table of tricky rules, by brute force over
// small domains of every fact the rule reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/analysis/host_user.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"
#include "tests/support/programs.h"
#include "tests/support/scratch.h"

namespace an = analysis;

namespace {

class AnalysisTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    StartKeyChecks(prefix_);
    Settings.NOPGDEF = 0;
    Settings.NOPPDEF = 1;
    user_ = HostAddUser(HostUser{});
  }

  static void Load(const std::string& name, const std::string& text) {
    Write(name + ".mac", text);
    LoadMacroFile((name + ".mac").c_str());
  }

  // The board as the module holds it.
  static an::Board Board() {
    an::Board board;
    board.prefix = "QL_";
    board.nopgdef = Settings.NOPGDEF;
    board.noppdef = Settings.NOPPDEF;
    for (auto* key = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); key != nullptr;
         key = static_cast<KeyProgram*>(ListNext(key)))
      board.quillets.push_back({key->name, std::vector<int32_t>(key->code, key->code + key->count), key->faulty != 0});
    for (int32_t i = 0; StringAt(i) != nullptr; ++i) board.strings.push_back(StringAt(i));
    return board;
  }

  // Makes the fixture's one user this user.
  void Become(const an::User& u) { HostReplaceUser(user_, an::HostUserOf(u)); }

  bool Module(const std::string& key, const an::Moment& m) {
    HostSetClock(HostMoment(m.year, m.month, m.day, m.hour, m.minute));
    return HostCheckKey(user_, key.c_str()) != 0;
  }

  char prefix_[8] = "QL_";
  int16_t user_ = 0;
};

// ---- Random users, moments and rules -------------------------------------------------

struct Random {
  std::mt19937 gen{20};
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))];
  }
};

const std::vector<std::string> kNames = {"GUEST", "SYSOP", "VIP", "FORUMS", "X1", ""};

an::Moment RandomMoment(Random& r) {
  an::Moment m;
  m.year = r.Int(0, 9) == 0 ? r.Pick(std::vector<int>{1980, 2000, 2100, 2107}) : r.Int(1980, 2107);
  m.month = r.Int(1, 12);
  m.day = r.Int(1, an::MonthDays(m.year, m.month));
  if (r.Int(0, 9) == 0) m.day = an::MonthDays(m.year, m.month);
  m.hour = r.Int(0, 23);
  m.minute = r.Int(0, 59);
  return m;
}

an::User RandomUser(Random& r, const an::Moment& m) {
  an::User u;
  char text[16];
  switch (r.Int(0, 4)) {
    case 0: break;  // no birth date
    case 1:
      std::snprintf(text, sizeof text, "%02d/%02d/%02d", r.Int(1, 12), r.Int(1, 28), r.Int(0, 99));
      u.birthdate = text;
      break;
    case 2:
      std::snprintf(text, sizeof text, "%d/%d/%04d", r.Int(1, 12), r.Int(1, 28), r.Int(100, 9999));
      u.birthdate = text;
      break;
    default:  // near the moment's own date, so that birthdays fall either way
      std::snprintf(text, sizeof text, "%02d/%02d/%04d", m.month, std::max(1, std::min(28, m.day + r.Int(-1, 1))),
                    m.year - r.Int(-2, 40));
      u.birthdate = text;
      break;
  }
  u.sex = r.Pick(std::vector<std::string>{"M", "F", "m", "X", ""});
  u.cls = r.Pick(kNames);
  u.page = r.Pick(std::vector<std::string>{"", "?", "?ANY", "FORUMS", "GAMES", "VIP"});
  u.parentPage = r.Pick(std::vector<std::string>{"", "?", "FORUMS", "MAIN"});
  u.credits = r.Int(0, 5) == 0 ? r.Pick(std::vector<int64_t>{INT32_MIN, INT32_MAX, -99}) : r.Int(-20, 1200);
  u.days = r.Int(0, 5) == 0 ? 65535 : r.Int(0, 40);
  u.baud = r.Pick(std::vector<int64_t>{0, 2400, 9599, 9600, 9601, 65535});
  u.exempt = r.Int(0, 1) != 0;
  u.ansi = r.Int(0, 1) != 0;
  u.csgui = r.Int(0, 1) != 0;
  u.terminal = r.Int(0, 1) != 0;
  u.aa = r.Int(0, 1) != 0;
  u.cs = r.Int(0, 1) != 0;
  for (const char* k : {"VIP", "vip2", "X1", "SYSOP"})
    if (r.Int(0, 2) == 0) u.keys.push_back(k);
  return u;
}

// The infix spellings of the opcode list's rows that pass a test, in list order.
template <class Test>
std::vector<std::string> InfixWords(Test test) {
  std::vector<std::string> words;
  for (const OpcodeInfo& row : kOpcodes)
    if (test(row) && InfixSpelling(row.code) != nullptr) words.emplace_back(InfixSpelling(row.code));
  return words;
}

// A random infix rule over every fact and name test of the opcode list; it
// may test the Quillets before it (and itself, or one that does not exist).
std::string RandomRule(Random& r, int self, int depth) {
  static const std::vector<std::string> numeric =
      InfixWords([](const OpcodeInfo& row) { return row.role == ROLE_FACT && row.value == VALUE_NUMBER; });
  static const std::vector<std::string> flags =
      InfixWords([](const OpcodeInfo& row) { return row.role == ROLE_FACT && row.value == VALUE_YESNO; });
  static const std::vector<std::string> ops =
      InfixWords([](const OpcodeInfo& row) { return IsComparisonWord(row.code); });
  static const std::vector<std::string> pages =
      InfixWords([](const OpcodeInfo& row) { return row.reads == READS_PAGE || row.reads == READS_PARENT_PAGE; });
  static const std::vector<std::string> classes =
      InfixWords([](const OpcodeInfo& row) { return row.reads == READS_CLASS; });
  static const std::vector<int> literals = {-99,  -1,   0,    1,    2,    5,    6,      12,    13,
                                            18,   21,   29,   30,   59,   100,  500,    900,   1000,
                                            1700, 1995, 2000, 2100, 2300, 9600, 150315, 160229};
  if (depth <= 0 || r.Int(0, 3) == 0) {
    switch (r.Int(0, 7)) {
      case 0: return r.Pick(numeric) + " " + r.Pick(ops) + " " + std::to_string(r.Pick(literals));
      case 1:
        return r.Pick(numeric) + " .. " + std::to_string(r.Pick(literals)) + " " + std::to_string(r.Pick(literals));
      case 2: return r.Pick(flags);
      case 3: return r.Pick(numeric) + " " + r.Pick(ops) + " " + r.Pick(numeric);
      case 4: return (classes.size() == 1 ? classes[0] : r.Pick(classes)) + r.Pick(kNames);
      case 5: return r.Pick(pages) + r.Pick(kNames);
      case 6: return "$KEY_" + r.Pick(std::vector<std::string>{"VIP", "VIP2", "X1", "SYSOP", "NONE"});
      default: {
        const int other = r.Int(-1, self);
        return other < 0 ? "$KEY_QL_MISSING" : "$KEY_QL_R" + std::to_string(other);
      }
    }
  }
  switch (r.Int(0, 2)) {
    case 0: return "NOT (" + RandomRule(r, self, depth - 1) + ")";
    case 1: return "(" + RandomRule(r, self, depth - 1) + ") AND (" + RandomRule(r, self, depth - 1) + ")";
    default: return "(" + RandomRule(r, self, depth - 1) + ") OR (" + RandomRule(r, self, depth - 1) + ")";
  }
}

// The model's answer against the module's, for random users and moments, on
// single-fact and mixed rules in both forms, nested ones among them.
TEST_F(AnalysisTest, ModelAnswersAsTheModuleDoes) {
  Random r;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "R" + std::to_string(i);
    Load(name, RandomRule(r, i, i < 10 ? 0 : 3));
    names.push_back(name);
  }
  // RPN rules with leftovers, missing operands and words of the RPN alone.
  const std::vector<std::string> rpn = {"$RPN $age 18 ge $age",
                                        "$RPN $credits $days 5 gt",
                                        "$RPN $age and",
                                        "$RPN $key_vip $key_ql_r3 or",
                                        "$RPN $now 2300 ge $now 500 lt or",
                                        "$RPN $day 1 5 inside $exempt not and",
                                        "$RPN vip2 $credits -99 =",
                                        "$RPN $credits $credits"};
  for (size_t i = 0; i < rpn.size(); ++i) {
    const std::string name = "P" + std::to_string(i);
    Load(name, rpn[i]);
    names.push_back(name);
  }
  // A chain 18 deep: the first two are refused at the depth limit, the rest are not.
  for (int i = 0; i < 18; ++i) {
    const std::string name = "C" + std::to_string(i);
    Load(name, i < 17 ? "$KEY_QL_C" + std::to_string(i + 1) + " OR $AGE > 20" : "$MALE");
    names.push_back(name);
  }
  const an::Board board = Board();
  an::Pool pool;
  int compared = 0;
  for (const std::string& name : names) {
    const an::Check check = an::ModelCheck(pool, board, name);
    ASSERT_FALSE(check.unknown) << name << ": " << check.reason;
    for (int i = 0; i < 150; ++i) {
      const an::Moment m = RandomMoment(r);
      const an::User u = RandomUser(r, m);
      Become(u);
      const bool module = Module("QL_" + name, m);
      ASSERT_EQ(an::ModelAnswer(pool, board, check.answer, u, m), module)
          << name << " at " << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":" << m.minute
          << " birthdate " << u.birthdate << " credits " << u.credits;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 150 * static_cast<int>(names.size()));
  an::Solver solver(pool, board);
  for (const auto& [name, passes] : {std::pair{"C0", false}, std::pair{"C2", true}}) {
    an::World example;
    std::string reason;
    EXPECT_EQ(solver.Find(an::ModelCheck(pool, board, name).answer, &example, &reason) == an::Answer::Yes, passes)
        << name;
  }
}

// Ages: every birth-date form the host takes, on days around the birthday and
// at the ends of the span, as the module computes them.
TEST_F(AnalysisTest, AgesAsTheModuleComputesThem) {
  Load("AGE", "$AGE");  // nonzero ages pass
  Load("AGEIS", "$AGE = 0");
  const an::Board board = Board();
  an::Pool pool;
  const an::Check check = an::ModelCheck(pool, board, "AGE");
  // The last four are no date the host reads: an age of 0.
  for (const char* birthdate : {"03/15/60", "3/15/1960", "02/29/96", "12/31/9999", "01/01/0100", "03/16/77", "03/15/95",
                                "12/31/99", "01/01/00", "", "03-15-60", "3/15", "/03/15/60", "03//60"}) {
    for (const an::Moment& m :
         {an::Moment{1995, 3, 15, 12, 0}, an::Moment{1995, 3, 16, 12, 0}, an::Moment{1980, 1, 1, 0, 0},
          an::Moment{2107, 12, 31, 23, 59}, an::Moment{2000, 2, 28, 1, 0}, an::Moment{1999, 12, 31, 1, 0}}) {
      an::User u;
      u.birthdate = birthdate;
      Become(u);
      EXPECT_EQ(an::ModelAnswer(pool, board, check.answer, u, m), Module("QL_AGE", m)) << birthdate;
      int32_t low, high;
      an::AgeBounds(m.year, m.month, m.day, &low, &high);
      const int32_t age = an::AgeOn(birthdate, m.year, m.month, m.day);
      EXPECT_TRUE(age >= low && age <= high) << birthdate << " gives " << age;
      // The analysis' own birth dates give the ages it asks for, at both ends too.
      for (int32_t want : {low, high, int32_t{0}, int32_t{-1}, int32_t{17}, int32_t{18}}) {
        std::string made;
        ASSERT_TRUE(an::BirthdateFor(want, m.year, m.month, m.day, &made)) << want;
        u.birthdate = made;
        Become(u);
        EXPECT_EQ(Module("QL_AGEIS", m), want == 0) << made;
      }
      // Past either end no birth date gives the age.
      std::string none;
      EXPECT_FALSE(an::BirthdateFor(high + 1, m.year, m.month, m.day, &none)) << none;
      EXPECT_FALSE(an::BirthdateFor(low - 1, m.year, m.month, m.day, &none)) << none;
    }
  }
}

// ---- Brute force over small domains ----------------------------------------------------

// Every combination of small domains of the facts an expression reads: the
// user's fields set on the fixture's user and the clock on the host, each
// combination handed to visit.
class Domains {
 public:
  explicit Domains(uint32_t facts) : facts_(facts) {}

  long Visit(const std::function<void(const an::User&, const an::Moment&)>& visit) {
    std::vector<an::Moment> moments;
    const uint32_t minuteFacts = Bits({SV_NOW, SV_TIME, SV_HOUR, SV_MINUTE});
    const uint32_t dateFacts = Bits({SV_TODAY, SV_YEAR, SV_MONTH, SV_DATE, SV_DAY});
    if ((facts_ & minuteFacts) != 0) {
      // Every minute of a week (Sunday 12 to Saturday 18 March 1995), or of a day.
      const int days = (facts_ & dateFacts) != 0 ? 7 : 1;
      for (int d = 0; d < days; ++d)
        for (int minute = 0; minute < 24 * 60; ++minute)
          moments.push_back(an::Moment{1995, 3, 12 + d, minute / 60, minute % 60});
    } else if ((facts_ & dateFacts) != 0) {
      // Every day of 1995 to 1997 and of 2000, and February and March 2100.
      for (int y : {1995, 1996, 1997, 2000, 2100})
        for (int m = 1; m <= 12; ++m)
          if (y != 2100 || m == 2 || m == 3)
            for (int d = 1; d <= an::MonthDays(y, m); ++d) moments.push_back(an::Moment{y, m, d, 12, 0});
    } else {
      moments.push_back(an::Moment{1995, 3, 15, 12, 0});
    }
    std::vector<std::function<void(an::User&, size_t)>> setters;
    std::vector<size_t> sizes;
    auto add = [&](int32_t word, size_t size, std::function<void(an::User&, size_t)> set) {
      if ((facts_ & an::FactBit(word)) == 0) return;
      setters.push_back(std::move(set));
      sizes.push_back(size);
    };
    const std::vector<int64_t> credits = {-99, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 999, 1000, 1001};
    const std::vector<int64_t> days = {0, 1, 5, 6, 7, 8, 9, 10, 29, 30, 31, 1000, 1001, 65535};
    const std::vector<int64_t> baud = {0, 2400, 9599, 9600, 9601, 65535};
    const std::vector<std::string> sexes = {"M", "F", "X"};
    const std::vector<std::string> classes = {"", "GUEST", "SYSOP", "OTHER"};
    const std::vector<std::string> pages = {"", "?", "FORUMS", "GAMES"};
    add(SV_CREDITS, credits.size(), [=](an::User& u, size_t i) { u.credits = credits[i]; });
    add(SV_DAYS, days.size(), [=](an::User& u, size_t i) { u.days = days[i]; });
    add(SV_BAUD, baud.size(), [=](an::User& u, size_t i) { u.baud = baud[i]; });
    add(SV_MALE, sexes.size(), [=](an::User& u, size_t i) { u.sex = sexes[i]; });
    if ((facts_ & an::FactBit(SV_MALE)) == 0)
      add(SV_FEMALE, sexes.size(), [=](an::User& u, size_t i) { u.sex = sexes[i]; });
    add(SV_EXEMPT, 2, [](an::User& u, size_t i) { u.exempt = i != 0; });
    add(SV_ANSI, 2, [](an::User& u, size_t i) { u.ansi = i != 0; });
    add(SV_CLASS, classes.size(), [=](an::User& u, size_t i) { u.cls = classes[i]; });
    add(SV_PAGENAME, pages.size(), [=](an::User& u, size_t i) { u.page = pages[i]; });
    add(SV_PPAGENAME, pages.size(), [=](an::User& u, size_t i) { u.parentPage = pages[i]; });
    add(SV_KEY, 4, [](an::User& u, size_t i) {
      u.keys.clear();
      if (i & 1) u.keys.push_back("VIP");
      if (i & 2) u.keys.push_back("X");
    });
    const bool age = (facts_ & an::FactBit(SV_AGE)) != 0;
    long visited = 0;
    for (const an::Moment& m : moments) {
      std::vector<size_t> at(sizes.size(), 0);
      for (bool done = false; !done;) {
        an::User u;
        for (size_t i = 0; i < setters.size(); ++i) setters[i](u, at[i]);
        for (int32_t a = age ? -1 : 0; a <= (age ? 130 : 0); ++a) {
          if (age) an::BirthdateFor(a, m.year, m.month, m.day, &u.birthdate);
          visit(u, m);
          ++visited;
        }
        done = true;
        for (size_t i = 0; i < sizes.size(); ++i) {
          if (++at[i] < sizes[i]) {
            done = false;
            break;
          }
          at[i] = 0;
        }
      }
    }
    return visited;
  }

 private:
  static uint32_t Bits(std::initializer_list<int32_t> words) {
    uint32_t mask = 0;
    for (int32_t w : words) mask |= an::FactBit(w);
    return mask;
  }
  uint32_t facts_;
};

struct TrickyRule {
  const char* name;
  const char* text;
  const char* verdict;  // what it must be; "" where only the module decides
};

// The verdict of every rule of the table equals the brute force's over the
// module's own answers, and so does the example each side of it gives.
TEST_F(AnalysisTest, VerdictsMatchBruteForceOnTrickyRules) {
  const TrickyRule rules[] = {
      {"LATE", "$TIME >= 2300 AND $TIME < 500", "never passes"},
      {"NIGHT", "$TIME >= 2300 OR $TIME < 500", "can pass and can lock"},
      {"ALWAYS", "$HOUR >= 0", "always passes"},
      {"BACKWARDS", "$NOW .. 1700 900", "never passes"},
      {"BACKAGE", "$AGE .. 19 13", "never passes"},
      {"NOTAGE", "NOT $AGE >= 18", "never passes"},
      {"LEAPDAY", "$MONTH = 2 AND $DATE = 29", "can pass and can lock"},
      {"NOFEB30", "$MONTH = 2 AND $DATE = 30", "never passes"},
      {"NOLEAP2100", "$MONTH = 2 AND $DATE = 29 AND $YEAR = 2100", "never passes"},
      {"APRIL31", "$DATE = 31 AND ($MONTH = 4 OR $MONTH = 6 OR $MONTH = 9 OR $MONTH = 11)", "never passes"},
      {"SUNDAY", "$DAY = 0 AND $MONTH = 3 AND $DATE = 12 AND $YEAR = 1995", "can pass and can lock"},
      {"MONDAY", "$DAY = 1 AND $MONTH = 3 AND $DATE = 12 AND $YEAR = 1995", "never passes"},
      {"TODAY", "$TODAY = 160229 AND $DAY = 4", "can pass and can lock"},
      {"HOURMIN", "$HOUR = $MINUTE AND $NOW > 2000", "can pass and can lock"},
      {"NOWTIME", "$NOW = $TIME", "always passes"},
      {"NOWHOUR", "$NOW < $HOUR", "never passes"},
      {"OFFICE", "$DAY .. 1 5 AND $NOW .. 900 1700", "can pass and can lock"},
      {"FACTS", "$CREDITS > $DAYS AND $DAYS > 5 AND $CREDITS < 8", "can pass and can lock"},
      {"NOFACTS", "$CREDITS > $DAYS AND $DAYS > 7 AND $CREDITS < 9", "never passes"},
      {"BOTHSEX", "$MALE AND $FEMALE", "never passes"},
      {"SAMESEX", "$MALE = $FEMALE", "can pass and can lock"},
      {"DEAD", "$AGE >= 18 OR ($AGE >= 21 AND $KEY_VIP)", "can pass and can lock"},
      {"TWOPAGES", "$PAGENAME_FORUMS AND $PAGENAME_GAMES", "can pass and can lock"},
      {"NOPAGE", "NOT $PAGENAME_FORUMS AND NOT $PPAGENAME_FORUMS", "can pass and can lock"},
      {"TWOCLASSES", "$CLASS_GUEST AND $CLASS_SYSOP", "never passes"},
      {"ADULT", "$AGE >= 18", "can pass and can lock"},
      {"NESTED", "$KEY_QL_ADULT AND NOT $KEY_QL_ADULT", "never passes"},
      {"NESTOR", "$KEY_QL_ADULT OR $KEY_VIP", "can pass and can lock"},
      {"SELF", "$KEY_QL_SELF OR $AGE > 3", "never passes"},
      {"MISSING", "$KEY_QL_MISSING OR $AGE > 3", "never passes"},
      {"BROKEN", "$AGE >= 18 AND (", "never passes"},
      {"USESBROKEN", "$KEY_QL_BROKEN OR $KEY_VIP", "never passes"},
      {"LEFTOVER", "$RPN $age 18 ge $age", "never passes"},
      {"LEFTNINETYNINE", "$RPN $credits $days 5 gt", ""},
      {"UNDERFLOW", "$RPN $age and", "never passes"},
      {"RPNNIGHT", "$RPN $now 2300 ge $now 500 lt or", "can pass and can lock"},
      {"REGULAR", "$RPN $baud 9600 ge $days 30 1000 inside and $exempt or", "can pass and can lock"},
  };
  for (const TrickyRule& rule : rules) Load(rule.name, rule.text);
  const an::Board board = Board();
  an::Pool pool;
  an::Solver solver(pool, board);
  for (const TrickyRule& rule : rules) {
    SCOPED_TRACE(rule.name);
    const an::Check check = an::ModelCheck(pool, board, rule.name);
    ASSERT_FALSE(check.unknown) << check.reason;
    an::World pass, lock;
    std::string reason;
    const an::Answer canPass = solver.Find(check.answer, &pass, &reason);
    const an::Answer canLock = solver.Find(pool.Not(check.answer), &lock, &reason);
    ASSERT_NE(canPass, an::Answer::Unknown) << reason;
    ASSERT_NE(canLock, an::Answer::Unknown) << reason;
    bool passSeen = false, lockSeen = false;
    const long visited = Domains(pool.at(check.answer).facts).Visit([&](const an::User& u, const an::Moment& m) {
      Become(u);
      const bool answer = Module(std::string("QL_") + rule.name, m);
      (answer ? passSeen : lockSeen) = true;
    });
    EXPECT_LE(visited, 2000000);
    EXPECT_EQ(canPass == an::Answer::Yes, passSeen);
    EXPECT_EQ(canLock == an::Answer::Yes, lockSeen);
    const std::string verdict = canPass == an::Answer::Yes && canLock == an::Answer::Yes ? "can pass and can lock"
                                : canPass == an::Answer::Yes                             ? "always passes"
                                                                                         : "never passes";
    if (*rule.verdict != 0) {
      EXPECT_EQ(verdict, rule.verdict);
    }
    // The examples, made concrete, answer as claimed.
    for (const auto& [world, expected, answer] : {std::tuple{pass, true, canPass}, std::tuple{lock, false, canLock}}) {
      if (answer != an::Answer::Yes) continue;
      an::User u;
      an::Moment m;
      an::Concrete(world, an::Moment{1995, 3, 15, 14, 30}, &u, &m);
      Become(u);
      EXPECT_EQ(Module(std::string("QL_") + rule.name, m), expected);
    }
  }
}

// Two rules are equivalent exactly when brute force finds no user and moment
// where they differ; a dead term is one whose replacement changes nothing.
TEST_F(AnalysisTest, EquivalenceAndDeadTermsMatchBruteForce) {
  const std::vector<std::tuple<std::string, std::string, bool>> pairs = {
      {"$AGE >= 18", "$RPN $age 18 ge", true},
      {"$TIME >= 2300 OR $TIME < 500", "$HOUR >= 23 OR $HOUR < 5", true},
      {"$DAY = 0 OR $DAY = 6", "NOT ($DAY .. 1 5)", true},
      {"$AGE >= 18 OR ($AGE >= 21 AND $KEY_VIP)", "$AGE >= 18", true},
      {"$AGE >= 18 AND $KEY_VIP", "$AGE >= 18", false},
      {"$MONTH = 2 AND $DATE = 29", "$MONTH = 2 AND $DATE >= 29", true},
      {"$MALE OR $FEMALE", "NOT ($MALE = $FEMALE)", true},
      {"$CREDITS > $DAYS", "$DAYS < $CREDITS + 0", false},  // the second does not compile
      {"$PAGENAME_FORUMS", "$PAGENAME_FORUMS OR $PAGENAME_GAMES", false},
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    Load("A" + std::to_string(i), std::get<0>(pairs[i]));
    Load("B" + std::to_string(i), std::get<1>(pairs[i]));
  }
  const an::Board board = Board();
  an::Pool pool;
  an::Solver solver(pool, board);
  for (size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(std::get<0>(pairs[i]) + " vs " + std::get<1>(pairs[i]));
    const std::string a = "A" + std::to_string(i), b = "B" + std::to_string(i);
    const an::Id differ = pool.Differ(an::ModelCheck(pool, board, a).answer, an::ModelCheck(pool, board, b).answer);
    an::World example;
    std::string reason;
    const an::Answer answer = solver.Find(differ, &example, &reason);
    bool seen = false;
    Domains(pool.at(differ).facts).Visit([&](const an::User& u, const an::Moment& m) {
      Become(u);
      seen = seen || Module("QL_" + a, m) != Module("QL_" + b, m);
    });
    EXPECT_EQ(answer == an::Answer::No, !seen);
    EXPECT_EQ(answer == an::Answer::No, std::get<2>(pairs[i]));
  }
  // The second half of the first rule of DEAD is dead; neither half of OFFICE is.
  Load("DEAD", "$AGE >= 18 OR ($AGE >= 21 AND $KEY_VIP)");
  Load("OFFICE", "$DAY .. 1 5 AND $NOW .. 900 1700");
  const an::Board after = Board();
  for (const auto& [name, deadTerms] : {std::pair{"DEAD", 1}, std::pair{"OFFICE", 0}}) {
    std::vector<an::DeadTerm> dead;
    std::string reason;
    ASSERT_NE(an::DeadTerms(pool, after, name, solver, &dead, &reason), an::Answer::Unknown) << reason;
    ASSERT_EQ(dead.size(), static_cast<size_t>(deadTerms)) << name;
    if (deadTerms == 1) {
      EXPECT_EQ(pool.Text(dead[0].term.value), "($AGE >= 21) AND $KEY_VIP");
      EXPECT_EQ(dead[0].by, 0);
    }
  }
}

// Ages at the ends of what a birth date can give are found, not sampled.
TEST_F(AnalysisTest, ExtremeAgesAreFoundAndReplayed) {
  Load("OLDEST", "$AGE = 2007");     // born 01/01/0100, seen in 2107
  Load("YOUNGEST", "$AGE = -8020");  // born 12/31/9999, seen in 1980 before New Year's Eve
  Load("TOOOLD", "$AGE > 2007");
  const an::Board board = Board();
  an::Pool pool;
  an::Solver solver(pool, board);
  for (const char* name : {"OLDEST", "YOUNGEST", "TOOOLD"}) {
    SCOPED_TRACE(name);
    an::World example;
    std::string reason;
    const an::Answer answer = solver.Find(an::ModelCheck(pool, board, name).answer, &example, &reason);
    ASSERT_NE(answer, an::Answer::Unknown);
    EXPECT_EQ(answer == an::Answer::Yes, std::string(name) != "TOOOLD");
    if (answer != an::Answer::Yes) continue;
    an::User u;
    an::Moment m;
    an::Concrete(example, an::Moment{1995, 3, 15, 14, 30}, &u, &m);
    Become(u);
    EXPECT_TRUE(Module(std::string("QL_") + name, m)) << u.birthdate << " " << m.year;
  }
}

}  // namespace

namespace {

// Both sides of a rule that can go both ways, each example replayed through
// the module; the dead terms as (first, last, by).
struct Verdicts {
  an::Answer canPass = an::Answer::Unknown, canLock = an::Answer::Unknown;
  std::vector<std::tuple<size_t, size_t, int32_t>> dead;
};

// The budget counts the bytes of key names as the module counts them. ROOT
// negates 628 tests of a key of 2,000 bytes: past the budget it is refused,
// so it never passes, though no user holds the key; one middle of 157 leaves
// is within it, and passes for the user who holds the key.
TEST_F(AnalysisTest, KeyNameBytesCountAgainstTheBudget) {
  const std::string key = std::string(1999, 'A') + "Z";
  std::string root;
  for (int m = 0; m < 4; ++m) {
    std::string middle;
    for (int l = m * 157; l < (m + 1) * 157; ++l) {
      Load("L" + std::to_string(l), "$KEY_" + key);
      middle += (middle.empty() ? "$KEY_QL_L" : "|$KEY_QL_L") + std::to_string(l);
    }
    Load("M" + std::to_string(m), middle);
    root += (root.empty() ? "$KEY_QL_M" : "|$KEY_QL_M") + std::to_string(m);
  }
  Load("ROOT", "NOT (" + root + ")");
  const an::Board board = Board();
  an::Pool pool;
  an::Solver solver(pool, board);
  an::User holder;
  holder.keys = {key};
  for (const auto& [name, passes] : {std::pair{"ROOT", false}, std::pair{"M0", true}}) {
    SCOPED_TRACE(name);
    const an::Check check = an::ModelCheck(pool, board, name);
    ASSERT_FALSE(check.unknown) << check.reason;
    an::World example;
    std::string reason;
    EXPECT_EQ(solver.Find(check.answer, &example, &reason) == an::Answer::Yes, passes) << reason;
    for (const an::User& u : {an::User{}, holder}) {
      Become(u);
      EXPECT_EQ(an::ModelAnswer(pool, board, check.answer, u, an::Moment{}),
                Module(std::string("QL_") + name, an::Moment{}));
    }
  }
}

}  // namespace

// $AGE compared with another fact: the bounds of the ages move with the day,
// so the split of days follows every literal that reaches $AGE through other
// facts. The verdicts and dead terms are the same whatever moment the search
// starts from, and every example it gives answers so in the module.
TEST_F(AnalysisTest, AgeComparedWithOtherFactsIsExactFromEveryHome) {
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"R1", "$AGE = $DAYS AND $DAYS >= 1900"},
      {"R2", "$AGE = $CHGROUP AND $CHGROUP = -8020"},
      {"R3", "$AGE < $CREDITS OR $CREDITS <= 1990"},
      {"R4", "$AGE > $CREDITS AND $CREDITS > 1895 AND $YEAR = 2050"},
      {"R5", "$RPN $age $days = $days $year = and"},  // through a date fact: never, as no age reaches its year
      {"R6", "$AGE >= $BAUD AND $BAUD = $CHANNEL AND $CHANNEL > 2006"},
  };
  for (const auto& [name, text] : rules) Load(name, text);
  Load("DAYSNEG", "$DAYS < 0");
  const an::Board board = Board();
  const std::vector<an::Moment> homes = {{1980, 1, 1, 0, 0}, {1995, 3, 15, 14, 30}, {2107, 12, 31, 23, 59}};
  std::map<std::string, Verdicts> first;
  for (const an::Moment& home : homes) {
    an::Pool pool;
    an::Solver solver(pool, board);
    solver.SetHome(home);
    for (const auto& [name, text] : rules) {
      SCOPED_TRACE(name + " from " + std::to_string(home.year));
      const an::Check check = an::ModelCheck(pool, board, name);
      Verdicts v;
      an::World pass, lock;
      std::string reason;
      v.canPass = solver.Find(check.answer, &pass, &reason);
      v.canLock = solver.Find(pool.Not(check.answer), &lock, &reason);
      ASSERT_NE(v.canPass, an::Answer::Unknown) << reason;
      ASSERT_NE(v.canLock, an::Answer::Unknown) << reason;
      for (const auto& [world, expected, answer] :
           {std::tuple{pass, true, v.canPass}, std::tuple{lock, false, v.canLock}}) {
        if (answer != an::Answer::Yes) continue;
        an::User u;
        an::Moment m;
        an::Concrete(world, home, &u, &m);
        Become(u);
        EXPECT_EQ(Module("QL_" + name, m), expected) << u.birthdate << " at " << m.year;
      }
      std::vector<an::DeadTerm> dead;
      ASSERT_NE(an::DeadTerms(pool, board, name, solver, &dead, &reason), an::Answer::Unknown) << reason;
      for (const an::DeadTerm& d : dead) v.dead.emplace_back(d.term.first, d.term.last, d.by);
      if (name == "R1") {  // not the same as a rule that never passes
        an::World differ;
        const an::Id other = an::ModelCheck(pool, board, "DAYSNEG").answer;
        EXPECT_EQ(solver.Find(pool.Differ(check.answer, other), &differ, &reason), an::Answer::Yes);
      }
      const auto [at, added] = first.emplace(name, v);
      if (!added) {
        EXPECT_EQ(v.canPass, at->second.canPass);
        EXPECT_EQ(v.canLock, at->second.canLock);
        EXPECT_EQ(v.dead, at->second.dead);
      }
    }
  }
  for (const char* name : {"R1", "R2", "R3", "R4", "R6"}) {
    EXPECT_EQ(first[name].canPass, an::Answer::Yes) << name;
    EXPECT_EQ(first[name].canLock, an::Answer::Yes) << name;
    EXPECT_TRUE(first[name].dead.empty()) << name;  // $YEAR = 2050 of R4 among them
  }
  EXPECT_EQ(first["R5"].canPass, an::Answer::No);
  // The users of the findings, as the module answers them.
  struct Seen {
    const char* key;
    an::User user;
    an::Moment at;
    bool passes;
  };
  an::User old1900, young8020, old1995;
  old1900.birthdate = "01/01/0100";
  old1900.days = 1900;
  young8020.birthdate = "12/31/9999";
  young8020.group = -8020;
  old1995.birthdate = "01/01/0100";
  old1995.credits = 1995;
  for (const Seen& s :
       {Seen{"QL_R1", old1900, {2000, 1, 1, 0, 0}, true}, Seen{"QL_R2", young8020, {1980, 1, 1, 0, 0}, true},
        Seen{"QL_R3", old1995, {2100, 6, 1, 0, 0}, false}}) {
    Become(s.user);
    EXPECT_EQ(Module(s.key, s.at), s.passes) << s.key;
  }
}

// Each question is bounded by the work and memory the search counts as it
// goes: the same question spends the same, and past a bound it is unknown
// with the bound it met, never a guess.
TEST_F(AnalysisTest, QuestionsAnswerWithinTheirBounds) {
  Load("SLOW1",
       "(($CHGROUP > -1) OR ((($MONTH > $NOW) AND $PPAGENAME_MAIN) OR $TODAY)) AND (($TODAY >= 76075) OR $CLASS_VIP)");
  Load("SLOW2", "($TODAY AND $DATE > $NOW) OR ($TODAY AND $MONTH > $NOW) OR ($TODAY AND $DATE < $NOW)");
  Load("HARD", "$TODAY = $CREDITS AND $NOW = $DAYS AND $CREDITS < 0");
  const an::Board board = Board();
  an::Pool pool;
  an::Solver solver(pool, board);
  std::string reason;
  an::World example;
  for (const char* name : {"SLOW1", "SLOW2"}) {
    SCOPED_TRACE(name);
    const an::Check check = an::ModelCheck(pool, board, name);
    EXPECT_EQ(solver.Find(check.answer, &example, &reason), an::Answer::Yes);
    EXPECT_LT(solver.Work(), an::Limits::kWorkBound / 4);
    EXPECT_EQ(solver.Find(pool.Not(check.answer), &example, &reason), an::Answer::Yes);
    std::vector<an::DeadTerm> dead;
    EXPECT_EQ(an::DeadTerms(pool, board, name, solver, &dead, &reason), an::Answer::Yes) << reason;
    // $TODAY is never 0: each of SLOW2's three is dead, and SLOW1's first half always holds.
    EXPECT_EQ(dead.size(), std::string(name) == "SLOW1" ? 1u : 3u);
  }
  const an::Id hard = an::ModelCheck(pool, board, "HARD").answer;
  EXPECT_EQ(solver.Find(hard, &example, &reason), an::Answer::Unknown);
  EXPECT_NE(reason.find("passed"), std::string::npos) << reason;
  for (const auto& [limits, says] : {std::pair{an::Limits{200000, 20000, 5000000}, "5000000 units of work"},
                                     std::pair{an::Limits{200000, 20000, an::Limits::kWorkBound, 1 << 20}, "1 MB"}}) {
    SCOPED_TRACE(says);
    an::Pool fresh;
    an::Solver bounded(fresh, board, limits);
    const an::Id answer = an::ModelCheck(fresh, board, "HARD").answer;
    ASSERT_EQ(bounded.Find(answer, &example, &reason), an::Answer::Unknown);
    EXPECT_NE(reason.find(says), std::string::npos) << reason;
    const long spent = bounded.Work();
    an::Pool again;
    an::Solver same(again, board, limits);
    const an::Id twin = an::ModelCheck(again, board, "HARD").answer;
    EXPECT_EQ(same.Find(twin, &example, &reason), an::Answer::Unknown);
    EXPECT_EQ(same.Work(), spent);
    std::vector<an::Region> regions;
    bool more = false;
    EXPECT_EQ(same.Regions(twin, 12, &regions, &more, &reason), an::Answer::Unknown);
    EXPECT_TRUE(regions.empty());
  }
}

// The ways a rule can pass, each said in words by the splits that make it
// (the fields, the clock and the calendar, the comparisons of facts with
// each other), and each, made a user and a moment, passing in the module.
TEST_F(AnalysisTest, RegionsSayTheirSplitsAndPassInTheModule) {
  struct Case {
    const char* text;
    std::vector<const char*> words;  // each in the words of some region
  };
  const std::vector<Case> cases = {
      {"$BAUD >= 9600 AND $DAYS < 30", {"baud 9600 or more", "days 29 or less"}},
      {"$CHANNEL = 3 OR $CHGROUP = 4", {"channel 3", "group 4"}},
      {"$ANSI AND NOT $CSGUI", {"ansi true; csgui false"}},
      {"$EXEMPT OR $TERMINAL OR $AA", {"exempt true", "terminal true", "aa true"}},
      {"NOT $MALE", {"sex not M"}},
      {"NOT $FEMALE", {"sex not F"}},
      {"$MALE OR $FEMALE", {"sex M or F"}},
      {"NOT $PAGENAME_FORUMS", {"a page other than FORUMS or an empty page"}},
      {"$PAGENAME_FORUMS", {"page FORUMS or a page beginning with ?"}},
      {"$PPAGENAME_MAIN", {"parent_page MAIN, an empty parent_page or a parent_page beginning with ?"}},
      {"NOT $PPAGENAME_MAIN", {"a parent_page other than MAIN"}},
      {"$MINUTE = 0", {"from 00:00, 01:00, 02:00 or in 21 more spans of the day"}},
      {"$MONTH = 2 AND $DATE = 29 AND $DAY = 1", {"on Mondays, in February, on day 29 of the month"}},
      {"$YEAR = 2000 AND $DATE = 31", {"on day 31 of the month, in 2000"}},
      {"$DATE = 1 AND $TODAY >= 200101", {"on the days where `($DATE = 1) AND ($TODAY >= 200101)` holds"}},
      {"$CREDITS > $DAYS", {"where `$CREDITS > $DAYS` holds"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) Load("G" + std::to_string(i), cases[i].text);
  const an::Board board = Board();
  an::Pool pool;
  an::Solver solver(pool, board);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    const std::string name = "G" + std::to_string(i);
    const an::Check check = an::ModelCheck(pool, board, name);
    std::vector<an::Region> regions;
    bool more = false;
    std::string reason, said;
    ASSERT_EQ(solver.Regions(check.answer, 12, &regions, &more, &reason), an::Answer::Yes) << reason;
    for (const an::Region& region : regions) {
      for (const std::string& w : region.words) said += w + "; ";
      said += "| ";
      an::User u;
      an::Moment m;
      an::Concrete(region.world, an::Moment{1995, 3, 15, 14, 30}, &u, &m);
      Become(u);
      EXPECT_TRUE(Module("QL_" + name, m)) << "a region that locks: " << said;
    }
    for (const char* w : cases[i].words) EXPECT_NE(said.find(w), std::string::npos) << w << " not in " << said;
  }
}

// A comparison of a fact with a literal settles to a constant exactly when
// every value of the fact's range in the opcode list gives the same, the
// literal on either side, at the ends of each range and beyond them.
TEST_F(AnalysisTest, ComparisonsSettleByTheFactsRanges) {
  an::Pool pool;
  for (const OpcodeInfo& fact : kOpcodes) {
    if (fact.role != ROLE_FACT || fact.value != VALUE_NUMBER) continue;
    const int64_t low = fact.low, high = fact.high;
    for (const OpcodeInfo& op : kOpcodes) {
      if (!IsComparisonWord(op.code)) continue;
      for (const int64_t literal : {low - 1, low, low + 1, high - 1, high, high + 1}) {
        if (literal < INT32_MIN || literal > INT32_MAX) continue;
        const an::Id c = pool.Const(static_cast<int32_t>(literal));
        for (const bool factLeft : {true, false}) {
          SCOPED_TRACE(std::string(fact.name) + " " + op.name + " " + std::to_string(literal) +
                       (factLeft ? "" : ", the literal on the left"));
          const an::Id f = pool.Fact(fact.code);
          const an::Id expr = factLeft ? pool.Op(op.code, f, c) : pool.Op(op.code, c, f);
          // The answers at the ends and about the literal, inside the range:
          // a comparison changes its answer only there.
          std::set<int32_t> answers;
          for (const int64_t v : {low, high, literal - 1, literal, literal + 1}) {
            if (v < low || v > high) continue;
            an::World w;  // under the word the model reads the fact by (SV_NOW for SV_TIME)
            w.Set(pool.at(f).word, static_cast<int32_t>(v));
            answers.insert(pool.Value(expr, w, 0, 0));
          }
          const an::Id settled = pool.Settle(expr);
          EXPECT_EQ(pool.IsConst(settled), answers.size() == 1);
          if (pool.IsConst(settled)) {
            EXPECT_EQ(pool.at(settled).value, *answers.begin());
          }
        }
      }
    }
  }
}

// Hand-made programs, as no compiler writes them: words that are no opcode
// are passed over, a push cut from its operand ends the program, a name test
// of an index past the string stack tests no name; a word that finds too few
// values, or values left over, fail every check. The model answers each as
// the module does.
TEST_F(AnalysisTest, HandMadeProgramsAnswerAsTheModuleRunsThem) {
  AddProgram("SKIPS", {SV_MALE, 20, 57, OPCODE_LIMIT, -1, SV_CREDITS, OP_AND});
  AddProgram("CUT", {SV_FEMALE, OP_PUSHNUM});
  AddProgram("CUTPAIR", {SV_FEMALE, SV_ANSI, OP_PUSHSTR});
  AddProgram("PAST", {OP_PUSHSTR, 9999, SV_CLASS, OP_PUSHSTR, -5, SV_PAGENAME, OP_OR});
  AddProgram("SHORT", {SV_MALE, OP_PUSHNUM, 3, OP_INSIDE});
  AddProgram("NONAME", {SV_KEY});
  AddProgram("LEFTOVER", {SV_MALE, SV_FEMALE});
  const an::Board board = Board();
  an::Pool pool;
  Random r;
  const std::pair<const char*, bool> programs[] = {{"SKIPS", false},  {"CUT", false},  {"CUTPAIR", true},
                                                   {"PAST", false},   {"SHORT", true}, {"NONAME", true},
                                                   {"LEFTOVER", true}};  // and whether every check fails
  for (const auto& [name, fails] : programs) {
    SCOPED_TRACE(name);
    const an::Check check = an::ModelCheck(pool, board, name);
    ASSERT_FALSE(check.unknown) << check.reason;
    EXPECT_EQ(check.fails, fails);
    for (int i = 0; i < 100; ++i) {
      const an::Moment m = RandomMoment(r);
      const an::User u = RandomUser(r, m);
      Become(u);
      ASSERT_EQ(an::ModelAnswer(pool, board, check.answer, u, m), Module(std::string("QL_") + name, m))
          << "sex " << u.sex << " credits " << u.credits << " page " << u.page;
    }
  }
  // A name taken from a fact, not a literal: the model cannot say which name
  // is tested, and says so rather than guess.
  AddProgram("COMPUTED", {SV_DAYS, SV_CLASS});
  const an::Check computed = an::ModelCheck(pool, Board(), "COMPUTED");
  EXPECT_TRUE(computed.unknown);
  EXPECT_EQ(computed.reason, "a name test takes its name from a value that is no literal");
  // Nor can it say which of its terms are dead.
  const an::Board withComputed = Board();
  an::Solver solver(pool, withComputed);
  std::vector<an::DeadTerm> dead;
  std::string reason;
  EXPECT_EQ(an::DeadTerms(pool, withComputed, "COMPUTED", solver, &dead, &reason), an::Answer::Unknown);
  EXPECT_EQ(reason, computed.reason);
  // A name whose index is a literal only as the program stands: two equal
  // terms compared give 1, but with one of them replaced the index is a
  // formula. The search for dead terms then stops with the same words
  // rather than claim a term is dead.
  AddProgram("SAMETWICE", {SV_MALE, SV_FEMALE, OP_AND, SV_MALE, SV_FEMALE, OP_AND, OP_EQ, SV_CLASS});
  const an::Board withTwice = Board();
  const an::Check twice = an::ModelCheck(pool, withTwice, "SAMETWICE");
  ASSERT_FALSE(twice.unknown) << twice.reason;
  an::Solver twiceSolver(pool, withTwice);
  dead.clear();
  EXPECT_EQ(an::DeadTerms(pool, withTwice, "SAMETWICE", twiceSolver, &dead, &reason), an::Answer::Unknown);
  EXPECT_EQ(reason, computed.reason);
  EXPECT_TRUE(dead.empty());
}

// A nested check whose frame would reach past the 16-bit top of the work
// stack is refused, as the module refuses it. Each of the hand-made programs
// P0 to P12 holds 2,500 values on the stack while it tests the next (no
// macro file is long enough to), so P12 reached from P0 sits above 30,000
// entries and fails the whole check, while from P1 it fits.
TEST_F(AnalysisTest, NestedFramesPastTheWorkStackTopFailTheCheck) {
  constexpr int kChain = 13, kHeld = 2500;
  for (int i = 0; i < kChain; ++i) {
    KeyProgram* saved = Model.CurrentKey;
    KeyProgram* key = NewKeyProgram(("P" + std::to_string(i)).c_str());
    for (int k = 0; k < kHeld; ++k) AppendCodeWord(SV_MALE);
    if (i + 1 < kChain) {
      AppendCodeWord(OP_PUSHSTR);
      AppendCodeWord(StringStackAdd(("QL_P" + std::to_string(i + 1)).c_str()));
      AppendCodeWord(SV_KEY);
    }
    for (int k = i + 1 < kChain ? 0 : 1; k < kHeld; ++k) AppendCodeWord(OP_AND);
    Model.CurrentKey = saved;
    LinkKeyProgram(key);
    EnsureWorkStack(key->count);
  }
  const an::Board board = Board();
  an::Pool pool;
  an::User male;
  male.sex = "M";
  for (const auto& [name, fails] : {std::pair{"P0", true}, std::pair{"P1", false}}) {
    SCOPED_TRACE(name);
    const an::Check check = an::ModelCheck(pool, board, name);
    ASSERT_FALSE(check.unknown) << check.reason;
    EXPECT_EQ(check.fails, fails);
    for (const an::User& u : {an::User{}, male}) {
      Become(u);
      EXPECT_EQ(an::ModelAnswer(pool, board, check.answer, u, an::Moment{}),
                Module(std::string("QL_") + name, an::Moment{}));
    }
  }
  Become(male);
  EXPECT_TRUE(Module("QL_P1", an::Moment{}));
}

// A world decides only the facts and keys it holds: a key it does not name
// stays in the expression, unless the world holds every key there is.
TEST_F(AnalysisTest, WorldsDecideOnlyWhatTheyHold) {
  an::Pool pool;
  const an::Id key = pool.Named(SV_KEY, "vip");
  const an::Id age = pool.Op(OP_GE, pool.Fact(SV_AGE), pool.Const(18));
  an::World partial;
  partial.known |= an::FactBit(SV_KEY);
  partial.keys["x1"] = true;
  EXPECT_EQ(pool.Put(key, partial, 0, 0), key);
  EXPECT_EQ(pool.Put(age, partial, 0, 0), age);
  partial.allKeys = true;
  partial.Set(SV_AGE, 18);
  EXPECT_EQ(pool.Put(key, partial, 0, 0), pool.Const(0));
  EXPECT_EQ(pool.Put(age, partial, 0, 0), pool.Const(1));
  partial.keys["vip"] = true;
  EXPECT_EQ(pool.Put(key, partial, 0, 0), pool.Const(1));
}

// Each bound of a search, met, makes the question unknown with the bound it
// met: the splits and the combinations of one question, the splits and the
// work of the search for dead terms.
TEST_F(AnalysisTest, EachBoundMetSaysWhich) {
  Load("PAIRS", "$CREDITS = $DAYS AND $BAUD = $CHANNEL AND $CHGROUP < $DAYS");
  Load("WIDE", "($AGE > 18 AND $HOUR < 12) OR ($CREDITS > 100 AND $DAY = 3) OR ($BAUD > 9600 AND $MONTH = 5)");
  const an::Board board = Board();
  std::string reason;
  an::World example;
  {
    an::Pool pool;
    an::Solver few(pool, board, an::Limits{200000, 10});
    EXPECT_EQ(few.Find(an::ModelCheck(pool, board, "PAIRS").answer, &example, &reason), an::Answer::Unknown);
    EXPECT_NE(reason.find("facts with each other over more than 10 combinations of values"), std::string::npos)
        << reason;
  }
  {
    an::Pool pool;
    an::Solver short_(pool, board, an::Limits{1});
    EXPECT_EQ(short_.Find(an::ModelCheck(pool, board, "WIDE").answer, &example, &reason), an::Answer::Unknown);
    EXPECT_EQ(reason, "the search passed 1 splits");
  }
  for (const auto& [limits, says] :
       {std::pair{an::Limits{1}, "the search for dead terms passed 1 splits"},
        std::pair{an::Limits{200000, 20000, 1}, "the search for dead terms passed 1 units of work"}}) {
    an::Pool pool;
    an::Solver solver(pool, board);
    std::vector<an::DeadTerm> dead;
    EXPECT_EQ(an::DeadTerms(pool, board, "WIDE", solver, &dead, &reason, limits), an::Answer::Unknown);
    EXPECT_EQ(reason, says);
  }
}

// A search whose caches grew past half its memory bound drops them at its
// next question, and answers each question after as a fresh search does.
TEST_F(AnalysisTest, CachesDroppedAtTheMemoryBoundLoseNoAnswer) {
  for (int k = 0; k < 8; ++k)
    Load("ON" + std::to_string(k), "$DATE = " + std::to_string(k + 1) + " AND $DAY = " + std::to_string(k % 7));
  const an::Board board = Board();
  an::Pool pool;
  an::Solver tight(pool, board, an::Limits{200000, 20000, an::Limits::kWorkBound, int64_t{1} << 20});
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const an::Id answer = an::ModelCheck(pool, board, "ON" + std::to_string(k)).answer;
    an::World seen, fresh;
    std::string reason;
    ASSERT_EQ(tight.Find(answer, &seen, &reason), an::Answer::Yes) << reason;
    an::Solver once(pool, board);
    ASSERT_EQ(once.Find(answer, &fresh, &reason), an::Answer::Yes) << reason;
    EXPECT_EQ(pool.Value(answer, seen, board.nopgdef, board.noppdef), 1);
    EXPECT_EQ(seen.fact[FactSlot(SV_DATE)], fresh.fact[FactSlot(SV_DATE)]);
  }
}
