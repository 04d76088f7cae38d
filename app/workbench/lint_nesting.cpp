// lint's rule over the Quillets together: those that test each other's keys
// in a cycle, and chains of checks deeper than the module runs.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/workbench/dump.h"
#include "app/workbench/keys.h"
#include "app/workbench/linter.h"
#include "app/workbench/macro_text.h"
#include "compiler/letter_case.h"
#include "evaluator/evaluator.h"

namespace workbench::lint {

namespace {

// How the Quillets test each other's keys, from one depth-first walk over
// every Quillet: an edge back to a Quillet still on the walk's path closes a
// cycle; the longest chain from each Quillet (edges that close a cycle left
// out) is kept, so that no chain is walked twice, whatever the fan-out.
struct TestGraph {
  std::map<std::string, size_t> depth;             // the longest chain from each, counting it
  std::map<std::string, std::string> deepestNext;  // the next Quillet of that chain
  std::vector<std::vector<std::string>> cycles;    // each ends with the Quillet it starts with
};

TestGraph WalkTests(const Session& session, const ModuleDump& dump) {
  std::map<std::string, std::vector<std::string>> edges;
  for (const CompiledQuillet& q : dump.quillets) edges[q.name] = TestedQuillets(session, q, dump);
  TestGraph graph;
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> walk = [&](const std::string& name) {
    state[name] = 1;
    path.push_back(name);
    graph.depth[name] = 1;
    for (const std::string& next : edges[name]) {
      if (state[next] == 1) {
        std::vector<std::string> cycle(std::find(path.begin(), path.end(), next), path.end());
        cycle.push_back(next);
        graph.cycles.push_back(cycle);
        continue;
      }
      if (state[next] == 0) walk(next);
      if (graph.depth[next] + 1 > graph.depth[name]) {
        graph.depth[name] = graph.depth[next] + 1;
        graph.deepestNext[name] = next;
      }
    }
    path.pop_back();
    state[name] = 2;
  };
  for (const CompiledQuillet& q : dump.quillets)
    if (state[q.name] == 0) walk(q.name);
  return graph;
}

std::string Chain(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " → ") + n;
  return text;
}

// A cycle told from the Quillet in it that comes first by name, so that it
// is told once whichever Quillet it was found from.
std::vector<std::string> FromFirstByName(std::vector<std::string> cycle) {
  cycle.pop_back();
  std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
  cycle.push_back(cycle.front());
  return cycle;
}

}  // namespace

// Quillets that test each other's keys: cycles, and chains deeper than the
// module runs.
void Linter::Nesting() {
  TestGraph graph = WalkTests(session_, dump_);
  // The cycles each Quillet stands in.
  std::map<std::string, std::vector<size_t>> cyclesOf;
  for (size_t c = 0; c < graph.cycles.size(); ++c)
    for (size_t k = 0; k + 1 < graph.cycles[c].size(); ++k) cyclesOf[graph.cycles[c][k]].push_back(c);
  std::set<std::string> reported;
  for (FileLint& f : files_) {
    if (f.load.quillet.empty()) continue;
    const std::string start = UpperCased(f.load.quillet);
    // The text was let go after the file's checks: read again for a finding.
    const auto add = [&](const std::string& message) {
      bool opened = false;
      size_t size = 0;
      f.text = MacroText(f.load.path, &opened, &size);
      Add(f, f.prefixOffset, true, message);
      Release(f.text);
    };
    const auto standsIn = cyclesOf.find(start);
    const bool inCycle = standsIn != cyclesOf.end() && !standsIn->second.empty();
    for (size_t c : inCycle ? standsIn->second : std::vector<size_t>{}) {
      const std::vector<std::string> cycle = FromFirstByName(graph.cycles[c]);
      if (reported.insert(Chain(cycle)).second)
        add("Quillets test each other in a cycle: " + Chain(cycle) +
            "; the module refuses the check that comes back, and the key locks");
    }
    if (!inCycle && graph.depth[start] > static_cast<size_t>(NEST_LIMIT)) {
      std::vector<std::string> chain{start};
      while (graph.deepestNext.count(chain.back()) != 0) chain.push_back(graph.deepestNext[chain.back()]);
      add("a check of " + start + " nests " + std::to_string(chain.size()) + " deep (" + Chain(chain) +
          "); the module runs at most " + std::to_string(NEST_LIMIT) + " checks inside one another");
    }
  }
}

}  // namespace workbench::lint
