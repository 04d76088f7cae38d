// Cases the analysis finds: a user of the board and a moment where an
// expression holds, or, where no user of the board fits, one in words.
#include <cstdio>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/workbench/found_case.h"
#include "app/workbench/quillet_analysis.h"
#include "compiler/fact_values.h"
#include "compiler/opcodes.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

namespace an = analysis;

an::Moment MomentOf(const std::string& text) {
  an::Moment m;
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &m.year, &m.month, &m.day, &m.hour, &m.minute);
  return m;
}

std::string MomentText(const an::Moment& m) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", m.year, m.month, m.day, m.hour, m.minute);
  return text;
}

namespace {

uint32_t UserOnlyFacts() {
  uint32_t clock = 0;
  for (const int32_t w : kFactWords.word)
    if (SubjectOfWord(w) != SUBJECT_USER || ReadsOf(w) == READS_AGE)
      clock |= an::FactBit(w);  // the age changes with the day
  return ~clock;
}

}  // namespace

// A user of the board and a moment where want holds: the preferred user at
// the moment first, then each user near it.
bool BoardUserFor(an::Pool& pool, const an::Board& board, an::Solver& solver, an::Id want, int16_t preferred,
                  const an::Moment& home, Found* found) {
  std::vector<int16_t> order{preferred};
  for (int u = 0; u < HostUserCount(); ++u)
    if (u != preferred) order.push_back(static_cast<int16_t>(u));
  for (int16_t u : order) {
    const an::User fields = UserOf(u);
    if (pool.Value(want, an::WorldOf(fields, home), board.nopgdef, board.noppdef) != 0) {
      *found = Found{true, u, fields, home, {}, false};
      return true;
    }
  }
  solver.SetHome(home);
  for (int16_t u : order) {
    const an::User fields = UserOf(u);
    an::World userOnly = an::WorldOf(fields, home);
    userOnly.known &= UserOnlyFacts();
    const an::Id rest = pool.Put(want, userOnly, board.nopgdef, board.noppdef);
    an::World world;
    std::string reason;
    const an::Answer answer = solver.Find(rest, &world, &reason);
    if (answer == an::Answer::Unknown) found->unsure = true;
    if (answer != an::Answer::Yes) continue;
    an::User ignored;
    an::Moment moment;
    an::Concrete(world, home, &ignored, &moment);
    if (pool.Value(want, an::WorldOf(fields, moment), board.nopgdef, board.noppdef) != 0) {
      *found = Found{true, u, fields, moment, {}, false};
      return true;
    }
    found->unsure = true;  // a moment where the user's age fits may still be
  }
  return false;
}

// Any user at a moment where want holds, in words; false when none is.
bool AnyUserFor(an::Solver& solver, an::Id want, const an::Moment& home, Found* found, std::string* reason) {
  solver.SetHome(home);
  std::vector<an::Region> regions;
  bool more = false;
  const an::Answer answer = solver.Regions(want, 1, &regions, &more, reason);
  if (answer != an::Answer::Yes || regions.empty()) return false;
  found->board = false;
  an::Concrete(regions[0].world, home, &found->fields, &found->moment);
  found->words = regions[0].words;
  return true;
}

std::string QuotedName(const std::string& name) {
  return name.find_first_of(" \t") != std::string::npos ? "\"" + name + "\"" : name;
}

// "one with credits 49 or less, with class MEMBER": the words of the users, not the moments.
std::string WhoWords(const std::vector<std::string>& words) {
  std::string who;
  for (const std::string& w : words) {
    if (w.rfind("from ", 0) == 0 || w.rfind("on ", 0) == 0 || w.rfind("in ", 0) == 0) continue;
    who += (who.empty() ? "" : ", ") + (w.rfind("with", 0) == 0 ? w : "with " + w);
  }
  return who.empty() ? "any user" : "one " + who;
}

}  // namespace workbench
