// The picture of which Quillets test which: an SVG element that stands in a
// page on its own, its labels as text whatever they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/workbench/board_graph.h"

namespace {

TEST(BoardGraphTest, AnInlineSvgOfTheNodesAndEdgesWithLabelsAsText) {
  const std::vector<workbench::GraphNode> nodes{
      {"QL_LOUNGE", "#q1", "#c9efc9"},
      {"QL_<script>x=1</script>", "#q2", "#f6cccc"},
      {"QL_A\\nB", "#q3", "#f3e3b5"},
  };
  std::string error;
  const std::string svg = workbench::TestGraphSvg(nodes, {{0, 1}, {0, 2}}, &error);
  ASSERT_EQ(svg.rfind("<svg", 0), 0u) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_NE(svg.rfind("</svg>"), std::string::npos);
  // Nothing that refers outside the page, and no markup from a label.
  for (const char* outside : {"<?xml", "<!DOCTYPE", "<!--", "xmlns", "http:", "<script"})
    EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
  EXPECT_NE(svg.find(">QL_&lt;script&gt;x=1&lt;/script&gt;</text>"), std::string::npos) << svg;
  // A backslash in a label is shown as one, not read as a line break.
  EXPECT_NE(svg.find(">QL_A\\nB</text>"), std::string::npos) << svg;
  // Each node leads to its section, filled as given; each edge is titled.
  EXPECT_NE(svg.find("xlink:href=\"#q2\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#f6cccc\""), std::string::npos);
  EXPECT_NE(svg.find("<title>QL_LOUNGE&#45;&gt;QL_A\\nB</title>"), std::string::npos) << svg;
}

}  // namespace
