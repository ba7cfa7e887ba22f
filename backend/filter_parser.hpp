#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::backend {

// One side of a comparison in a list filter.
struct FilterOperand {
  enum class Kind { kField, kText, kNumber, kBool, kNull, kAuthId };
  Kind kind = Kind::kNull;
  std::string text;  // field name or text value
  double number = 0;
  bool boolean = false;
};

enum class CompareOp { kEq, kNe, kLt, kLe, kGt, kGe, kLike, kNotLike };

struct FilterNode {
  enum class Kind { kCompare, kAnd, kOr };
  Kind kind = Kind::kCompare;
  FilterOperand left;
  CompareOp op = CompareOp::kEq;
  FilterOperand right;
  std::vector<FilterNode> children;  // for kAnd and kOr
};

// Parses the filter grammar the client library writes: identifiers, quoted texts with escapes,
// numbers, true, false, null, the comparison operators = != < <= > >= ~ !~, && and || (&& binds
// tighter) and parentheses. An empty or blank filter answers no node.
std::expected<std::optional<FilterNode>, std::string> parse_filter(std::string_view text);

}  // namespace orvane::backend
