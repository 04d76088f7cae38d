// The picture of which Quillets test which, laid out by Graphviz (dot) with
// only its layout and core plugins built in: no plugin is loaded from disk and
// no font is read, so the picture is the same on every machine.
#include "app/workbench/board_graph.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <string>
#include <utility>
#include <vector>

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

namespace workbench {

namespace {

const lt_symlist_t kBuiltins[] = {
    {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
    {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
    {nullptr, nullptr},
};

// Graphviz reads \N, \G, \n, \l and \r in a label as its own: a backslash is
// written twice to stand for itself.
std::string LabelText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void Set(void* object, const char* name, const std::string& value) {
  agsafeset(object, const_cast<char*>(name), const_cast<char*>(value.c_str()), const_cast<char*>(""));
}

// The <svg> element of Graphviz's document, without the XML header, the
// doctype, the comments and the namespace declarations (an SVG inside HTML
// needs none of them).
std::string InlineSvg(const std::string& document) {
  const size_t start = document.find("<svg");
  if (start == std::string::npos) return "";
  std::string svg = document.substr(start);
  for (const char* attribute : {" xmlns=\"", " xmlns:xlink=\""}) {
    const size_t at = svg.find(attribute);
    if (at == std::string::npos) continue;
    const size_t end = svg.find('"', at + std::char_traits<char>::length(attribute));
    if (end != std::string::npos) svg.erase(at, end + 1 - at);
  }
  for (size_t at = svg.find("<!--"); at != std::string::npos; at = svg.find("<!--", at)) {
    const size_t end = svg.find("-->", at);
    if (end == std::string::npos) break;
    svg.erase(at, end + 3 - at);
  }
  return svg;
}

}  // namespace

std::string TestGraphSvg(const std::vector<GraphNode>& nodes, const std::vector<std::pair<size_t, size_t>>& edges,
                         std::string* error) {
  GVC_t* context = gvContextPlugins(kBuiltins, 0);
  if (context == nullptr) {
    *error = "Graphviz could not start";
    return "";
  }
  Agraph_t* graph = agopen(const_cast<char*>("tests"), Agdirected, nullptr);
  Set(graph, "rankdir", "LR");
  Set(graph, "bgcolor", "transparent");
  agattr(graph, AGNODE, const_cast<char*>("shape"), const_cast<char*>("box"));
  agattr(graph, AGNODE, const_cast<char*>("style"), const_cast<char*>("filled"));
  agattr(graph, AGNODE, const_cast<char*>("fontname"), const_cast<char*>("sans-serif"));
  agattr(graph, AGNODE, const_cast<char*>("fontsize"), const_cast<char*>("11"));
  std::vector<Agnode_t*> made;
  for (size_t i = 0; i < nodes.size(); ++i) {
    // A node's name is its title in the picture (what a pointer over it
    // shows); Graphviz reads no escape in a name.
    Agnode_t* node = agnode(graph, const_cast<char*>(nodes[i].label.c_str()), 1);
    Set(node, "label", LabelText(nodes[i].label));
    Set(node, "fillcolor", nodes[i].colour);
    Set(node, "URL", nodes[i].link);
    made.push_back(node);
  }
  for (const auto& [from, to] : edges) agedge(graph, made[from], made[to], nullptr, 1);
  std::string svg;
  if (gvLayout(context, graph, "dot") != 0) {
    *error = "Graphviz could not lay out the graph";
  } else {
    char* data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(context, graph, "svg", &data, &length) == 0 && data != nullptr)
      svg = InlineSvg(std::string(data, length));
    else
      *error = "Graphviz could not draw the graph";
    if (data != nullptr) gvFreeRenderData(data);
    gvFreeLayout(context, graph);
  }
  agclose(graph);
  gvFreeContext(context);
  if (svg.empty() && error->empty()) *error = "Graphviz drew no picture";
  return svg;
}

}  // namespace workbench
