// A program's expression (the analysis's reading of its code words) written
// as fully parenthesised infix text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/analysis/expression.h"

namespace workbench {

// The expression and its reading, as the workbench's files name them.
using analysis::Expression;
using analysis::Node;
using analysis::Rebuild;
using analysis::StackEffect;
using analysis::StackEffectOf;

// The fully parenthesised infix text of a node; names from the string stack.
std::string Render(const Expression& e, int node, const std::vector<std::string>& strings);
std::string RenderAll(const Expression& e, const std::vector<std::string>& strings);
// The infix spelling of an operator or a fact ("AND", ">=", "$AGE", "$KEY_").
std::string Spelling(int32_t word);
// The lowest code word index below a node: where its text begins.
size_t FirstWord(const Expression& e, int node);

bool IsComparison(int32_t word);
bool IsFact(int32_t word);      // plain system variable
bool IsNameTest(int32_t word);  // SV_CLASS .. SV_PPAGENAME

}  // namespace workbench
