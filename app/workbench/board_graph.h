// A picture of which Quillets test which: an inline SVG laid out by
// Graphviz's library, for the board's page.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace workbench {

struct GraphNode {
  std::string label;   // as shown (the key), each node's its own
  std::string link;    // where a click leads ("#q3")
  std::string colour;  // its fill, "#rrggbb"
};

// The graph of the nodes with an edge from a to b for each (a, b) (a tests
// b's key), left to right, as an SVG element with no reference outside it:
// no XML header, namespace or script. "" with *error when Graphviz fails.
std::string TestGraphSvg(const std::vector<GraphNode>& nodes, const std::vector<std::pair<size_t, size_t>>& edges,
                         std::string* error);

}  // namespace workbench
