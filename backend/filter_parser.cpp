/*
 * Turns filter text into a tree of FilterNode by recursive descent. Lexer cuts the text into
 * tokens on demand, and Parser holds exactly one of them, `current_`, as lookahead. Each parsing
 * method starts with `current_` on its first token and, on success, leaves it on the first token
 * after its part. The first error ends the parse and travels up unchanged. Field names are passed
 * on as written; nothing here checks that they exist.
 */
#include "filter_parser.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

namespace orvane::backend {
namespace {

// Bounds that keep a hostile filter from exhausting the stack or SQLite's parameter slots.
constexpr int kMaxDepth = 16;
// Counted over the whole filter: the 64th comparison passes, the 65th is refused.
constexpr int kMaxComparisons = 64;

// `text` is filled for kIdent and kText, `op` for kOp and `number` for kNumber; otherwise they
// keep their defaults.
struct Token {
  enum class Kind { kEnd, kLParen, kRParen, kAnd, kOr, kOp, kIdent, kText, kNumber };
  Kind kind = Kind::kEnd;
  std::string text;
  CompareOp op = CompareOp::kEq;
  double number = 0;
};

// Writes one code point as one to four bytes: six bits go in each trailing byte, the rest in the
// lead byte. U+20AC becomes E2 82 AC. Surrogates must be paired or refused before this call, as
// quoted() does.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::expected<Token, std::string> next() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // At the end each further call answers kEnd again.
    if (pos_ >= text_.size()) return Token{};
    char c = text_[pos_];
    // At the last character this view is one long and matches no pair. The pairs are tried before
    // the single characters; otherwise "<=" would be read as "<" followed by a stray "=".
    auto two = text_.substr(pos_, 2);
    if (c == '(') return single(Token::Kind::kLParen);
    if (c == ')') return single(Token::Kind::kRParen);
    if (two == "&&") return pair(Token::Kind::kAnd);
    if (two == "||") return pair(Token::Kind::kOr);
    if (two == "!=") return op(CompareOp::kNe, 2);
    if (two == "!~") return op(CompareOp::kNotLike, 2);
    if (two == "<=") return op(CompareOp::kLe, 2);
    if (two == ">=") return op(CompareOp::kGe, 2);
    if (c == '=') return op(CompareOp::kEq, 1);
    if (c == '<') return op(CompareOp::kLt, 1);
    if (c == '>') return op(CompareOp::kGt, 1);
    if (c == '~') return op(CompareOp::kLike, 1);
    if (c == '"' || c == '\'') return quoted(c);
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return number();
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@') return identifier();
    return std::unexpected("unexpected character at " + std::to_string(pos_));
  }

 private:
  Token single(Token::Kind kind) {
    ++pos_;
    return Token{.kind = kind};
  }
  Token pair(Token::Kind kind) {
    pos_ += 2;
    return Token{.kind = kind};
  }
  Token op(CompareOp o, std::size_t length) {
    pos_ += length;
    return Token{.kind = Token::Kind::kOp, .op = o};
  }

  // Reads a text up to the same kind of quote that opened it, so the other kind may stand inside
  // unescaped. Escapes follow JSON, with \' in addition.
  std::expected<Token, std::string> quoted(char quote) {
    std::string value;
    ++pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == quote) return Token{.kind = Token::Kind::kText, .text = std::move(value)};
      if (c != '\\') {
        value += c;
        continue;
      }
      // A backslash as the last character has nothing to escape and ends as unterminated text.
      if (pos_ >= text_.size()) break;
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\'':
        case '\\':
        case '/':
          value += e;
          break;
        case 'b':
          value += '\b';
          break;
        case 'f':
          value += '\f';
          break;
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::unexpected(cp.error());
          char32_t code = *cp;
          if (code >= 0xD800 && code < 0xDC00) {
            if (text_.substr(pos_, 2) != "\\u") return std::unexpected("lone surrogate");
            pos_ += 2;
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::unexpected("bad surrogate");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return std::unexpected("lone surrogate");
          }
          append_utf8(value, code);
          break;
        }
        default:
          return std::unexpected("unknown escape");
      }
    }
    return std::unexpected("unterminated text");
  }

  std::expected<char32_t, std::string> hex4() {
    if (pos_ + 4 > text_.size()) return std::unexpected("short \\u escape");
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
    // from_chars stops quietly at the first character that is no hex digit, so the end is compared
    // too: "12G4" is refused.
    if (ec != std::errc{} || end != text_.data() + pos_ + 4) {
      return std::unexpected("bad \\u escape");
    }
    pos_ += 4;
    return static_cast<char32_t>(value);
  }

  // Takes an optional minus, digits and an optional fraction with at least one digit, so "-" and
  // "1." fail. Exponents are not read: "1e5" gives the number 1 and then the identifier e5, which
  // the parser refuses.
  std::expected<Token, std::string> number() {
    std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    std::size_t digits = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ == digits) return std::unexpected("bad number");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      std::size_t fraction = pos_;
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      if (pos_ == fraction) return std::unexpected("bad number");
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (ec != std::errc{} || end != text_.data() + pos_ || !std::isfinite(value)) {
      return std::unexpected("bad number");
    }
    return Token{.kind = Token::Kind::kNumber, .number = value};
  }

  std::expected<Token, std::string> identifier() {
    std::size_t start = pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // Dots and @ belong to the name, so "@request.auth.id" arrives as one token.
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '@') break;
      ++pos_;
    }
    return Token{.kind = Token::Kind::kIdent,
                 .text = std::string(text_.substr(start, pos_ - start))};
  }

  // A view, not a copy: the filter text must outlive the lexer.
  std::string_view text_;
  std::size_t pos_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) {}

  // Good for one call, since it uses up the lexer. Blank text gives an empty optional, which means
  // no filter and is no error.
  std::expected<std::optional<FilterNode>, std::string> parse() {
    if (auto r = advance(); !r) return std::unexpected(r.error());
    if (current_.kind == Token::Kind::kEnd) return std::optional<FilterNode>{};
    auto node = expression(0);
    if (!node) return std::unexpected(node.error());
    // Without this, "a=1 b=2" would pass as "a=1" and silently lose its second condition.
    if (current_.kind != Token::Kind::kEnd) return std::unexpected("unexpected trailing input");
    return std::optional<FilterNode>(std::move(*node));
  }

 private:
  std::expected<void, std::string> advance() {
    auto token = lexer_.next();
    if (!token) return std::unexpected(token.error());
    current_ = std::move(*token);
    return {};
  }

  using Result = std::expected<FilterNode, std::string>;

  // Both || and && chain left to right; && groups first.
  Result expression(int depth) { return chain(depth, Token::Kind::kOr); }

  // Handles both levels: the || level asks the && level for its parts, and that one asks
  // primary(). "a=1 || b=2 && c=3" becomes an or of a=1 and an and-node of the other two. A run of
  // one joiner makes a single node with many children, and a part without a joiner is returned
  // without a wrapper.
  Result chain(int depth, Token::Kind joiner) {
    const bool is_or = joiner == Token::Kind::kOr;
    auto first = is_or ? chain(depth, Token::Kind::kAnd) : primary(depth);
    if (!first) return first;
    if (current_.kind != joiner) return first;
    FilterNode node{.kind = is_or ? FilterNode::Kind::kOr : FilterNode::Kind::kAnd};
    node.children.push_back(std::move(*first));
    while (current_.kind == joiner) {
      if (auto r = advance(); !r) return std::unexpected(r.error());
      auto next = is_or ? chain(depth, Token::Kind::kAnd) : primary(depth);
      if (!next) return next;
      node.children.push_back(std::move(*next));
    }
    return node;
  }

  Result primary(int depth) {
    if (current_.kind == Token::Kind::kLParen) {
      // Only parentheses deepen the recursion, so the depth is counted here: 16 nested pairs pass,
      // a 17th is refused.
      if (depth + 1 > kMaxDepth) return std::unexpected("filter nested too deeply");
      if (auto r = advance(); !r) return std::unexpected(r.error());
      auto inner = expression(depth + 1);
      if (!inner) return inner;
      if (current_.kind != Token::Kind::kRParen) return std::unexpected("missing )");
      if (auto r = advance(); !r) return std::unexpected(r.error());
      return inner;
    }
    // Counted before the operands are read, so an overlong filter stops at once.
    if (++comparisons_ > kMaxComparisons) return std::unexpected("filter too long");
    auto left = operand();
    if (!left) return std::unexpected(left.error());
    if (current_.kind != Token::Kind::kOp) return std::unexpected("expected an operator");
    CompareOp op = current_.op;
    if (auto r = advance(); !r) return std::unexpected(r.error());
    auto right = operand();
    if (!right) return std::unexpected(right.error());
    return FilterNode{.kind = FilterNode::Kind::kCompare,
                      .left = std::move(*left),
                      .op = op,
                      .right = std::move(*right)};
  }

  // Either side of a comparison may be any kind of operand, so a literal may stand on the left.
  // Only bare words become true, false or null; the quoted "true" stays text.
  std::expected<FilterOperand, std::string> operand() {
    FilterOperand result;
    switch (current_.kind) {
      case Token::Kind::kText:
        result = {.kind = FilterOperand::Kind::kText, .text = std::move(current_.text)};
        break;
      case Token::Kind::kNumber:
        result = {.kind = FilterOperand::Kind::kNumber, .number = current_.number};
        break;
      case Token::Kind::kIdent:
        if (current_.text == "true" || current_.text == "false") {
          result = {.kind = FilterOperand::Kind::kBool, .boolean = current_.text == "true"};
        } else if (current_.text == "null") {
          result = {.kind = FilterOperand::Kind::kNull};
        } else if (current_.text == "@request.auth.id") {
          result = {.kind = FilterOperand::Kind::kAuthId};
        } else {
          result = {.kind = FilterOperand::Kind::kField, .text = std::move(current_.text)};
        }
        break;
      default:
        return std::unexpected("expected an operand");
    }
    // Comes last because the branches above read, and partly move from, the current token, which
    // this replaces.
    if (auto r = advance(); !r) return std::unexpected(r.error());
    return result;
  }

  Lexer lexer_;
  Token current_;
  int comparisons_ = 0;
};

}  // namespace

// Builds a new Parser for each call, so the position and the comparison count start from zero.
std::expected<std::optional<FilterNode>, std::string> parse_filter(std::string_view text) {
  return Parser(text).parse();
}

}  // namespace orvane::backend
