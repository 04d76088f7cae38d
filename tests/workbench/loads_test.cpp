// Loads as the workbench reads them, straight through its library with the
// module linked in: each problem the module reports is placed at its line
// and column in the file, an RPN compiler's console line at its token, and
// the console lines of several loads each in its own file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/records.h"
#include "refhost/host_state.h"
#include "tests/support/messages.h"
#include "tests/support/scratch.h"

namespace {

using workbench::Load;
using workbench::Problem;

// Where a problem stands, and of what kind.
struct Place {
  int line, column;
  std::string token;  // the RPN token a console line names, else ""
  bool warning;
  bool operator==(const Place& other) const {
    return line == other.line && column == other.column && token == other.token && warning == other.warning;
  }
};

std::vector<Place> PlacesOf(const Load& load) {
  std::vector<Place> places;
  for (const Problem& p : load.problems) places.push_back({p.line, p.column, p.token, p.warning});
  return places;
}

void PrintTo(const Place& p, std::ostream* out) {
  *out << p.line << ":" << p.column << " '" << p.token << "'" << (p.warning ? " warning" : "");
}

class LoadsTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    HostUser sysop;
    sysop.keys = {"SYSOP"};
    HostAddUser(sysop);
    HostSetOptions({"x", "SYSOP", "x", "QL_", "keys/*.mac", "LOCK", "PASS"});
    _INIT__QL();
    HostClearRecords();
  }
};

struct Case {
  const char* what;
  std::string text;
  std::vector<Place> places;
};

TEST_F(LoadsTest, EachProblemIsPlacedInTheFile) {
  const std::vector<Case> cases = {
      {"a sound infix file", "$AGE >= 18\n", {}},
      {"a zero byte on the second line", std::string("$AGE >= 18 OR\n  $MALE\0junk", 26), {{2, 8, "", false}}},
      {"an RPN file with a bad variable", "$RPN\n$age 18 >=\n$bogus and\n", {{3, 1, "$bogus", false}}},
      {"an RPN word taken as a key", "$RPN\n$age 18 >= sysop and\n", {{2, 12, "sysop", true}}},
      {"the same bad token twice", "$RPN $nope\n$nope or\n", {{1, 6, "$nope", false}, {2, 1, "$nope", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("keys/case.mac", c.text);
    const Load load = workbench::LoadOne("keys/case.mac");
    EXPECT_EQ(load.path, "keys/case.mac");
    EXPECT_TRUE(load.opened);
    EXPECT_EQ(PlacesOf(load), c.places);
    for (const Problem& p : load.problems) {
      if (p.offset != std::string::npos) {
        int line = 0, column = 0;
        workbench::LineColumn(workbench::TextOf(load), p.offset, &line, &column);
        EXPECT_EQ(line, p.line);
        EXPECT_EQ(column, p.column);
      }
    }
  }
}

// A quiet span inside another (a sysop line during a quiet load) keeps the
// sinks off until the outer one ends; then the sinks that were in use are
// given back, whichever they are.
TEST_F(LoadsTest, QuietSpansNestAndGiveBackTheSinksInUse) {
  Write("keys/bad.mac", "$RPN $nope\n");
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  HostSinks sinks;
  sinks.audit = sinks.console = sinks.output = file;
  HostSetSinks(sinks);
  workbench::Record(true, [&] {
    workbench::SysopLine("/qlload keys/bad.mac");
    HostSetInputLine("/qlload keys/bad.mac");  // after the inner span, still in the outer one
    HostOfferCommand(HOST_CONSOLE_USER);
  });
  struct stat written {};
  ASSERT_EQ(fstat(fileno(file), &written), 0);
  EXPECT_EQ(written.st_size, 0);
  EXPECT_EQ(HostSinksInUse().console, file);
  EXPECT_EQ(HostSinksInUse().audit, file);
  HostSetSinks(HostSinks{});
  std::fclose(file);
}

// Loads recorded together, as at start-up: each load keeps its own Quillet
// and problems; a file that did not open makes no Quillet, its error in no
// place; and the RPN compiler's console lines, which name only their token,
// go each to the file that holds the token next: the second "$nope" line to
// the third file, though the second file holds "$nope" too.
TEST_F(LoadsTest, LoadsRecordedTogetherAreSplitByFile) {
  Write("keys/first.mac", "$RPN $age 18 >=\n");
  Write("keys/second.mac", "$RPN $nope $age 18 >=\n");
  Write("keys/third.mac", "$RPN\n$age $nope >=\n");
  const std::vector<std::string> paths = {"keys/first.mac", "keys/missing.mac", "keys/second.mac", "keys/third.mac"};
  const std::vector<workbench::ModuleEntry> entries = workbench::Record(true, [&] {
    for (const std::string& path : paths) workbench::SysopLine("/qlload " + path);
  });
  const std::vector<Load> loads = workbench::SplitLoads(entries, paths);
  ASSERT_EQ(loads.size(), paths.size());
  const std::vector<std::string> quillets = {"FIRST", "", "SECOND", "THIRD"};
  const std::vector<std::vector<Place>> places = {
      {}, {{0, 0, "", false}}, {{1, 6, "$nope", false}}, {{2, 6, "$nope", false}}};
  for (size_t k = 0; k < loads.size(); ++k) {
    SCOPED_TRACE(paths[k]);
    EXPECT_EQ(loads[k].path, paths[k]);
    EXPECT_EQ(loads[k].quillet, quillets[k]);
    EXPECT_EQ(loads[k].opened, k != 1);
    EXPECT_EQ(PlacesOf(loads[k]), places[k]);
    // A text is read and kept only for a load with a problem.
    EXPECT_EQ(loads[k].textRead, !places[k].empty());
  }
}

// An error the module goes past is a warning, as the module holds it: a
// run form it found no memory for leaves the Quillet usable, and the load's
// problem says so; an error that stops the compile leaves it faulty.
TEST_F(LoadsTest, AProblemIsAWarningWhereTheModuleWentPastIt) {
  Write("keys/grow.mac", "$KEY_A OR $KEY_B OR $KEY_C OR $KEY_D OR $AGE > 18");
  workbench::LoadOne("keys/grow.mac");  // made first: a reload makes no registry node, which no failure may miss
  bool met = false;
  for (long n = 1; n < 200 && !met; ++n) {
    HostFaultPlan().failAlloc = HostFaultPlan().allocCalls + n;
    const Load load = workbench::LoadOne("keys/grow.mac");
    HostFaultPlan().failAlloc = 0;
    for (const Problem& p : load.problems) {
      if (p.message != Filled(MSG_RUN_FORM_NO_MEMORY, {"GROW"})) continue;
      met = true;
      EXPECT_TRUE(p.warning);
      EXPECT_EQ(FindKeyProgram("GROW")->faulty, 0);
    }
  }
  EXPECT_TRUE(met) << "no allocation of the load was the run form's";
  Write("keys/grow.mac", "$AGE => 18");
  const Load broken = workbench::LoadOne("keys/grow.mac");
  ASSERT_EQ(broken.problems.size(), 1u);
  EXPECT_FALSE(broken.problems[0].warning);
  EXPECT_NE(FindKeyProgram("GROW")->faulty, 0);
}

}  // namespace
