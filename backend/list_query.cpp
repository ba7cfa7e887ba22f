/*
 * Turns a parsed filter tree and a sort text into pieces of SQL. Column names are looked up
 * through filterable_field and written from the schema's own spelling, while texts, numbers,
 * booleans and the account id become `?` placeholders with their values in `params`. A Builder
 * walks the tree recursively and appends to a single fragment, so the order of the walk decides
 * the order of the parameters. An unknown field ends the work with an error and the partial
 * fragment is dropped.
 */
#include "list_query.hpp"

#include <array>

namespace orvane::backend {
namespace {

// These have static storage, so filterable_field can hand out pointers to them.
constexpr std::array<Field, 3> kSystemFields = {
    Field{.name = "id", .max_length = 64},
    Field{.name = "created", .type = FieldType::kDate},
    Field{.name = "updated", .type = FieldType::kDate},
};

// Null stands for an operand that is not a field and answers false.
bool is_texty(const Field* f) {
  return f && (f->type == FieldType::kText || f->type == FieldType::kDate ||
               f->type == FieldType::kRelation);
}

bool is_empty_literal(const FilterOperand& o) {
  return o.kind == FilterOperand::Kind::kNull ||
         (o.kind == FilterOperand::Kind::kText && o.text.empty());
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Collects one fragment for one filter. It keeps a reference to the collection and a view of the
// account id, so both must outlive it, and it is spent once take() has moved the fragment out.
class Builder {
 public:
  Builder(const Collection& c, std::string_view auth_id) : collection_(c), auth_id_(auth_id) {}

  // Each group gets its own parentheses, so SQL's precedence cannot regroup the tree. For `a = 1
  // || b = 2 && c = 3` the shape is ((a) OR ((b) AND (c))).
  std::expected<void, std::string> node(const FilterNode& n) {
    if (n.kind == FilterNode::Kind::kCompare) return compare(n);
    out_.sql += '(';
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      if (i) out_.sql += n.kind == FilterNode::Kind::kAnd ? " AND " : " OR ";
      if (auto r = node(n.children[i]); !r) return r;
    }
    out_.sql += ')';
    return {};
  }

  SqlFragment take() { return std::move(out_); }

 private:
  // Resolves both sides before writing anything, since operand() dereferences the field pointer of
  // a kField side without a check.
  std::expected<void, std::string> compare(const FilterNode& n) {
    const Field* lf = nullptr;
    const Field* rf = nullptr;
    if (n.left.kind == FilterOperand::Kind::kField) {
      lf = filterable_field(collection_, n.left.text);
      if (!lf) return std::unexpected("unknown field " + n.left.text);
    }
    if (n.right.kind == FilterOperand::Kind::kField) {
      rf = filterable_field(collection_, n.right.text);
      if (!rf) return std::unexpected("unknown field " + n.right.text);
    }
    // Texts compare "" and null alike, so `revoked_at = ""` finds the records never revoked.
    if ((n.op == CompareOp::kEq || n.op == CompareOp::kNe) &&
        ((is_texty(lf) && is_empty_literal(n.right)) ||
         (is_texty(rf) && is_empty_literal(n.left)))) {
      // Just one side can be a field here, because the other has been found to be an empty
      // literal. `"" = name` therefore gives the same SQL as `name = ""`: COALESCE("name", '') =
      // ''.
      const Field* f = lf ? lf : rf;
      out_.sql += "COALESCE(" + quoted(f->name) + ", '') ";
      out_.sql += n.op == CompareOp::kEq ? "= ''" : "<> ''";
      return {};
    }
    switch (n.op) {
      case CompareOp::kLike:
      case CompareOp::kNotLike: {
        // NOT LIKE on a NULL column yields NULL, which would drop the row. COALESCE turns the NULL
        // into an empty text, so records without a value count as not matching the pattern.
        out_.sql += n.op == CompareOp::kLike ? "(" : "(COALESCE(";
        operand(n.left, lf);
        out_.sql += n.op == CompareOp::kLike ? " LIKE " : ", '') NOT LIKE ";
        like_pattern(n.right, rf);
        out_.sql += " ESCAPE '\\')";
        return {};
      }
      default:
        break;
    }
    // Indexed by CompareOp, so the order must match kEq to kGe in the enum; kLike and kNotLike
    // would lie past the end and have returned above. IS and IS NOT answer true or false for NULL
    // too, where = and <> would answer NULL.
    static constexpr std::array<const char*, 6> kOps = {" IS ", " IS NOT ", " < ",
                                                        " <= ", " > ",      " >= "};
    out_.sql += '(';
    operand(n.left, lf);
    out_.sql += kOps[static_cast<std::size_t>(n.op)];
    operand(n.right, rf);
    out_.sql += ')';
    return {};
  }

  void operand(const FilterOperand& o, const Field* f) {
    switch (o.kind) {
      case FilterOperand::Kind::kField:
        out_.sql += quoted(f->name);
        return;
      case FilterOperand::Kind::kNull:
        out_.sql += "NULL";
        return;
      case FilterOperand::Kind::kText:
        param(o.text);
        return;
      case FilterOperand::Kind::kNumber:
        param(o.number);
        return;
      case FilterOperand::Kind::kBool:
        param(std::int64_t{o.boolean ? 1 : 0});
        return;
      case FilterOperand::Kind::kAuthId:
        param(std::string(auth_id_));
        return;
    }
  }

  // A pattern without % matches anywhere and its own % _ \ are taken literally; a pattern with %
  // is the caller's own LIKE pattern.
  void like_pattern(const FilterOperand& o, const Field* f) {
    // A field, number or other non-text operand serves as the pattern unchanged, without added %
    // signs.
    if (o.kind != FilterOperand::Kind::kText) {
      operand(o, f);
      return;
    }
    if (o.text.find('%') != std::string::npos) {
      param(o.text);
      return;
    }
    // The added backslash works together with the ESCAPE clause that compare() writes. `a_b`
    // becomes `%a\_b%`, which finds a real underscore and not just any character.
    std::string pattern = "%";
    for (char c : o.text) {
      if (c == '_' || c == '\\') pattern += '\\';
      pattern += c;
    }
    pattern += '%';
    param(std::move(pattern));
  }

  // The value and its placeholder are added together, which keeps the count and order of `params`
  // equal to those of the `?` signs.
  void param(SqlValue value) {
    out_.params.push_back(std::move(value));
    out_.sql += '?';
  }

  const Collection& collection_;
  std::string_view auth_id_;
  SqlFragment out_;
};

}  // namespace

// The system fields are searched first, so they win over a collection field of the same name.
const Field* filterable_field(const Collection& collection, std::string_view name) {
  for (const Field& f : kSystemFields) {
    if (f.name == name) return &f;
  }
  const Field* f = collection.field(name);
  if (!f || f->type == FieldType::kJson) return nullptr;
  return f;
}

std::expected<SqlFragment, std::string> filter_to_sql(const FilterNode& node,
                                                      const Collection& collection,
                                                      std::string_view auth_id) {
  Builder builder(collection, auth_id);
  if (auto r = builder.node(node); !r) return std::unexpected(r.error());
  return builder.take();
}

// Spaces around an item are trimmed and empty items skipped, so `-created, +name` gives "created"
// DESC, "name" ASC, and an empty sort gives an empty text, for which the caller must leave out
// ORDER BY.
std::expected<std::string, std::string> sort_to_sql(std::string_view sort,
                                                    const Collection& collection) {
  std::string sql;
  std::size_t start = 0;
  int items = 0;
  // `start` may equal the size after a trailing comma; substr accepts that position and yields an
  // empty item, which ends the loop.
  while (start <= sort.size()) {
    std::size_t comma = sort.find(',', start);
    std::string_view item = sort.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) {
      bool descending = item.front() == '-';
      if (item.front() == '-' || item.front() == '+') item.remove_prefix(1);
      const Field* f = filterable_field(collection, item);
      if (!f) return std::unexpected("unknown sort field " + std::string(item));
      // Sixteen fields pass and the seventeenth is refused; skipped empty items do not count.
      if (++items > 16) return std::unexpected("too many sort fields");
      if (!sql.empty()) sql += ", ";
      sql += quoted(f->name) + (descending ? " DESC" : " ASC");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return sql;
}

}  // namespace orvane::backend
