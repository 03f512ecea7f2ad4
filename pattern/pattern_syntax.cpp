// The two grammars share one reader: they differ in which characters are
// operators and which need a backslash to be one, and in where '^', '$' and
// '*' are ordinary characters. Errors use the C library's words, so that a
// pattern refused on one host reads the same on the other.
#include "pattern/pattern_syntax.h"

namespace tin {
namespace {

// One kind for both grammars: whether an operator was written bare or behind a backslash is
// settled by read and readEscape, so the parsing methods rarely need to ask which grammar is in
// use.
enum class TokenKind : std::uint8_t {
  End,
  Byte,
  AnyByte,
  Bracket,
  Open,
  Close,
  Or,
  Star,
  Plus,
  Question,
  Interval,
  Anchor,
  ByteClass,  // \w \W \s \S
  BackReference,
  TrailingBackslash,
};

// A default token is End with length 0, so advancing from the end of the pattern stays there.
// Bracket and Interval tokens cover just their opening characters; parseBracket and readInterval
// go through the rest of the text themselves and then set at_ by hand.
struct Token {
  TokenKind kind = TokenKind::End;
  unsigned char byte = 0;  // Byte, ByteClass
  Assertion assertion{};   // Anchor
  std::size_t length = 0;  // characters of the pattern it takes
};

// Deep enough for any pattern typed by hand; shallow enough for the stack.
constexpr int MaxNesting = 500;

constexpr std::string_view UnmatchedBracket = "Unmatched [, [^, [:, [., or [=";
constexpr std::string_view BadRepetition = "Invalid preceding regular expression";
constexpr std::string_view BadInterval = "Invalid content of \\{\\}";
constexpr std::string_view BadRange = "Invalid range end";

// These tests compare ASCII codes and ignore the process locale, so a byte of 128 or more belongs
// to no class. Callers pass values from 0 to 255, never a plain char that might be negative.
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isAlpha(int c) { return isUpper(c) || isLower(c); }
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isPrint(int c) { return c >= 0x20 && c < 0x7f; }

// The classes of the C locale, by name.
std::optional<ByteSet> namedClass(std::string_view name) {
  bool (*test)(int) = nullptr;
  if (name == "alpha") test = isAlpha;
  if (name == "upper") test = isUpper;
  if (name == "lower") test = isLower;
  if (name == "digit") test = isDigit;
  if (name == "xdigit")
    test = [](int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  if (name == "alnum") test = [](int c) { return isAlpha(c) || isDigit(c); };
  if (name == "space") test = isSpace;
  if (name == "blank") test = [](int c) { return c == ' ' || c == '\t'; };
  if (name == "punct")
    test = [](int c) { return isPrint(c) && c != ' ' && !isAlpha(c) && !isDigit(c); };
  if (name == "print") test = isPrint;
  if (name == "graph") test = [](int c) { return isPrint(c) && c != ' '; };
  if (name == "cntrl") test = [](int c) { return c < 0x20 || c == 0x7f; };
  // An unknown name leaves the test unset; readMember turns the empty result into an error. The
  // names are case-sensitive.
  if (test == nullptr) return std::nullopt;
  ByteSet set;
  for (int c = 0; c < 256; ++c) set[static_cast<std::size_t>(c)] = test(c);
  return set;
}

ByteSet wordBytes() {
  ByteSet set = *namedClass("alnum");
  set.set('_');
  return set;
}

// Recursive descent with one token of lookahead: token_ is the token that starts at at_ and is not
// yet consumed. The parse methods return the index of a node in tree_, or -1 once error_ is set,
// and a caller that gets -1 must return at once. The tree is held by reference and has to outlive
// the parser.
class Parser {
 public:
  Parser(std::string_view pattern, PatternGrammar grammar, bool ignoreCase, PatternTree& tree)
      : text_(pattern),
        basic_(grammar == PatternGrammar::Basic),
        ignoreCase_(ignoreCase),
        tree_(tree) {}

  // The first token is read with caretHere true because the pattern's start is also an
  // expression's start. On an error the root stays -1, though nodes added before it remain in the
  // tree.
  std::optional<std::string> run() {
    token_ = read(true);
    const int root = parseAlternatives(0);
    if (root >= 0 && token_.kind != TokenKind::End) fail(BadRepetition);
    if (error_) return error_;
    tree_.root = root;
    return std::nullopt;
  }

 private:
  std::string_view text_;
  bool basic_;
  bool ignoreCase_;
  PatternTree& tree_;
  std::size_t at_ = 0;  // where token_ starts
  Token token_;
  std::optional<std::string> error_;

  // Keeps the first reason, so a later failure cannot replace it. The -1 lets a method that
  // returns a node index write "return fail(...)".
  int fail(std::string_view reason) {
    if (!error_) error_ = std::string(reason);
    return -1;
  }

  // Nodes refer to each other by index because the vector may move them as it grows. Parts are
  // added before the node that holds them, which is the order PatternTree promises.
  int add(PatternNode node) {
    tree_.nodes.push_back(std::move(node));
    return static_cast<int>(tree_.nodes.size()) - 1;
  }

  // A set of bytes as the pattern means it: both cases of a letter when case
  // is ignored, never a line end.
  int addBytes(ByteSet set, bool negated = false) {
    // Folding has to come before negation. For [^a] with case ignored, {a} becomes {a, A} and the
    // flip leaves out both; flipping first would leave 'A' in the set, and folding would then
    // bring 'a' back.
    if (ignoreCase_) {
      for (int c = 'a'; c <= 'z'; ++c) {
        const auto lower = static_cast<std::size_t>(c);
        const auto upper = static_cast<std::size_t>(c - 'a' + 'A');
        if (set[lower] || set[upper]) set.set(lower).set(upper);
      }
    }
    if (negated) set.flip();
    // This comes last because the flip would put the line end back. It also takes LF out of \s and
    // [[:space:]], and a list of nothing but LF ends up as an empty set, which no byte matches.
    set.reset('\n');
    PatternNode node;
    node.kind = NodeKind::Bytes;
    node.bytes = set;
    return add(std::move(node));
  }

  int addByte(unsigned char byte) { return addBytes(ByteSet().set(byte)); }

  // The operators that the extended grammar writes bare and the basic one
  // behind a backslash.
  static std::optional<TokenKind> operatorKind(unsigned char c) {
    switch (c) {
      case '(':
        return TokenKind::Open;
      case ')':
        return TokenKind::Close;
      case '|':
        return TokenKind::Or;
      case '+':
        return TokenKind::Plus;
      case '?':
        return TokenKind::Question;
      case '{':
        return TokenKind::Interval;
      default:
        return std::nullopt;
    }
  }

  // Looks at the token at at_ without consuming it. caretHere says whether a '^' here would start
  // an expression, which matters to the basic grammar alone.
  Token read(bool caretHere) const {
    Token token;
    if (at_ >= text_.size()) return token;
    const auto c = static_cast<unsigned char>(text_[at_]);
    token.length = 1;
    token.kind = TokenKind::Byte;
    token.byte = c;
    if (c == '\\') return readEscape();
    const auto anchor = [&token](Assertion assertion) {
      token.kind = TokenKind::Anchor;
      token.assertion = assertion;
      return token;
    };
    switch (c) {
      case '.':
        token.kind = TokenKind::AnyByte;
        return token;
      case '[':
        token.kind = TokenKind::Bracket;
        return token;
      case '*':
        token.kind = TokenKind::Star;
        return token;
      case '^':
        // Basic: an anchor only where an expression starts.
        return !basic_ || caretHere ? anchor(Assertion::LineStart) : token;
      case '$':
        // Basic: an anchor only where an expression ends.
        return !basic_ || endsExpression(at_ + 1) ? anchor(Assertion::LineEnd) : token;
      default:
        break;
    }
    if (!basic_) token.kind = operatorKind(c).value_or(token.kind);
    return token;
  }

  // Decides whether a basic '$' is an anchor: in "a$\|b" it is, in "a$b" it is an ordinary
  // character. The caller passes at most the text's size, which substr accepts.
  bool endsExpression(std::size_t at) const {
    const std::string_view rest = text_.substr(at);
    return rest.empty() || rest.starts_with("\\)") || rest.starts_with("\\|");
  }

  Token readEscape() const {
    Token token;
    if (at_ + 1 >= text_.size()) {
      token.kind = TokenKind::TrailingBackslash;
      token.length = 1;
      return token;
    }
    const auto c = static_cast<unsigned char>(text_[at_ + 1]);
    token.length = 2;
    token.kind = TokenKind::Byte;
    token.byte = c;
    // In an extended expression the same characters fall through and stay ordinary bytes, so "\("
    // is a group in one grammar and a literal parenthesis in the other.
    if (const auto kind = operatorKind(c); basic_ && kind) {
      token.kind = *kind;
      return token;
    }
    const auto anchor = [&token](Assertion assertion) {
      token.kind = TokenKind::Anchor;
      token.assertion = assertion;
      return token;
    };
    switch (c) {
      case '<':
        return anchor(Assertion::WordStart);
      case '>':
        return anchor(Assertion::WordEnd);
      case 'b':
        return anchor(Assertion::WordBoundary);
      case 'B':
        return anchor(Assertion::NotWordBoundary);
      case '`':
        return anchor(Assertion::TextStart);
      case '\'':
        return anchor(Assertion::TextEnd);
      case 'w':
      case 'W':
      case 's':
      case 'S':
        token.kind = TokenKind::ByteClass;
        return token;
      default:
        break;
    }
    // Any other escaped character stands for itself: "\." is a dot and "\n" is the letter n, not a
    // line end.
    if (c >= '1' && c <= '9') token.kind = TokenKind::BackReference;
    return token;
  }

  // Pass true after whatever lets a basic '^' still be an anchor: an opening group, an alternation
  // sign or another anchor.
  void advance(bool caretHere = false) {
    at_ += token_.length;
    token_ = read(caretHere);
  }

  // On success token_ is left on what ended the last branch: End, or a Close when inside a group.
  // The caller checks which. A single branch is returned as it is, with no node around it.
  int parseAlternatives(int depth) {
    std::vector<int> choices;
    for (;;) {
      const int branch = parseBranch(depth);
      if (branch < 0) return -1;
      choices.push_back(branch);
      if (token_.kind != TokenKind::Or) break;
      advance(true);
    }
    if (choices.size() == 1) return choices[0];
    PatternNode node;
    node.kind = NodeKind::Alternatives;
    node.parts = std::move(choices);
    return add(std::move(node));
  }

  int parseBranch(int depth) {
    std::vector<int> items;
    // At depth 0 a Close does not end the branch but goes to parseExpression, which takes it as a
    // character or refuses it, depending on the grammar.
    while (token_.kind != TokenKind::End && token_.kind != TokenKind::Or &&
           !(depth > 0 && token_.kind == TokenKind::Close)) {
      const int item = parseExpression(depth);
      if (item < 0) return -1;
      items.push_back(item);
    }
    if (items.size() == 1) return items[0];
    PatternNode node;
    // An empty branch is allowed: "a|" and "()" each give an Empty node.
    node.kind = items.empty() ? NodeKind::Empty : NodeKind::Sequence;
    node.parts = std::move(items);
    return add(std::move(node));
  }

  int parseExpression(int depth) {
    int atom = -1;
    switch (token_.kind) {
      case TokenKind::Byte:
        atom = addByte(token_.byte);
        advance();
        break;
      case TokenKind::AnyByte:
        // The empty set negated is every byte, from which addBytes then takes the line end.
        atom = addBytes(ByteSet(), true);
        advance();
        break;
      case TokenKind::ByteClass: {
        const bool word = token_.byte == 'w' || token_.byte == 'W';
        const bool negated = token_.byte == 'W' || token_.byte == 'S';
        atom = addBytes(word ? wordBytes() : *namedClass("space"), negated);
        advance();
        break;
      }
      case TokenKind::Bracket:
        atom = parseBracket();
        if (atom < 0) return -1;
        break;
      case TokenKind::Open:
        // Each group costs several stack frames, so the depth is checked before recursing: 500
        // nested groups are accepted, the 501st is refused.
        if (depth >= MaxNesting) return fail("the pattern nests too deep");
        advance(true);
        atom = parseAlternatives(depth + 1);
        if (atom < 0) return -1;
        if (token_.kind != TokenKind::Close) return fail("Unmatched ( or \\(");
        advance();
        break;
      case TokenKind::Anchor: {
        PatternNode node;
        node.kind = NodeKind::Assert;
        node.assertion = token_.assertion;
        // An anchor takes no repetition; in a basic expression a '^' may follow it.
        advance(true);
        // Returning here skips the repetition loop. In "^*a" the star is then read as a new
        // expression: a literal '*' in the basic grammar, an error in the extended one. A group
        // around an anchor can still be repeated.
        return add(std::move(node));
      }
      case TokenKind::Star:
      case TokenKind::Plus:
      case TokenKind::Question:
        // Nothing to repeat: an ordinary character in a basic expression.
        if (!basic_) return fail(BadRepetition);
        atom = addByte(token_.kind == TokenKind::Star   ? '*'
                       : token_.kind == TokenKind::Plus ? '+'
                                                        : '?');
        advance();
        break;
      case TokenKind::Close:
        // An unmatched ')' is an ordinary character in an extended expression.
        if (basic_) return fail("Unmatched ) or \\)");
        atom = addByte(')');
        advance();
        break;
      case TokenKind::BackReference:
        return fail("back-references (\\1 to \\9) are not supported");
      case TokenKind::TrailingBackslash:
        return fail("Trailing backslash");
      case TokenKind::Interval:
      case TokenKind::End:
      case TokenKind::Or:
        return fail(BadRepetition);
    }
    bool first = true;
    // Each operator wraps what has been built so far, so the extended "a+?" becomes an optional
    // repeat of a repeated 'a'. A new node starts as 0 to Unbounded, and each case changes just
    // the bound that differs.
    for (;;) {
      PatternNode node;
      node.kind = NodeKind::Repeat;
      switch (token_.kind) {
        case TokenKind::Star:
          node.most = Unbounded;
          break;
        case TokenKind::Plus:
          node.least = 1;
          break;
        case TokenKind::Question:
          node.most = 1;
          break;
        case TokenKind::Interval:
          break;
        default:
          return atom;
      }
      // A basic expression repeats an atom once, save for \+ and \?.
      if (basic_ && !first &&
          (token_.kind == TokenKind::Star || token_.kind == TokenKind::Interval))
        return fail(BadRepetition);
      if (token_.kind == TokenKind::Interval) {
        if (!readInterval(node.least, node.most)) return -1;
      } else {
        advance();
      }
      node.parts.push_back(atom);
      atom = add(std::move(node));
      first = false;
    }
  }

  // Reads a number of at most MaxRepetition + 1 from `at`; false when there is no digit.
  bool readNumber(std::size_t& at, int& value) const {
    const std::size_t start = at;
    value = 0;
    while (at < text_.size() && isDigit(static_cast<unsigned char>(text_[at]))) {
      // Capping at each digit keeps a long number from overflowing: "99999" goes 9, 99, 999, 9999,
      // 32768, and readInterval then refuses it as one above the limit. The digits are still
      // consumed to the end.
      value = std::min(value * 10 + (text_[at] - '0'), MaxRepetition + 1);
      ++at;
    }
    return at > start;
  }

  // {m}, {m,}, {m,n} or {,n}, in a basic expression with backslashes.
  bool readInterval(int& least, int& most) {
    std::size_t at = at_ + token_.length;
    const bool hasLeast = readNumber(at, least);
    if (!hasLeast) least = 0;
    if (at < text_.size() && text_[at] == ',') {
      ++at;
      if (!readNumber(at, most)) most = Unbounded;
    } else if (hasLeast) {
      // "{3}" means exactly three. With neither a number nor a comma, as in "{}", the interval is
      // refused.
      most = least;
    } else {
      fail(at >= text_.size() ? "Unmatched \\{" : BadInterval);
      return false;
    }
    const std::string_view close = basic_ ? "\\}" : "}";
    if (!text_.substr(at).starts_with(close)) {
      fail(at >= text_.size() ? "Unmatched \\{" : BadInterval);
      return false;
    }
    if (least > MaxRepetition || most > MaxRepetition) {
      fail("Regular expression too big");
      return false;
    }
    // Unbounded is -1, so it must be set aside before comparing; otherwise "{2,}" would look like
    // a reversed interval.
    if (most != Unbounded && least > most) {
      fail(BadInterval);
      return false;
    }
    // advance would step over the opening brace alone, so the position and the next token are set
    // here.
    at_ = at + close.size();
    token_ = read(false);
    return true;
  }

  // One member of a bracket expression: a byte (perhaps written [.c.] or
  // [=c=]) or a class ([:name:]).
  struct Member {
    bool isClass = false;
    unsigned char byte = 0;
    ByteSet bytes;
  };

  // Needs at to be inside the text and leaves it behind the member. For "[:alpha:]" at 0, the
  // closing ":]" is found at 7, the name is the 5 characters from 2, and at becomes 9. A backslash
  // has no special meaning here.
  bool readMember(std::size_t& at, Member& member) {
    const char c = text_[at];
    if (c == '[' && at + 1 < text_.size() &&
        (text_[at + 1] == '.' || text_[at + 1] == '=' || text_[at + 1] == ':')) {
      const char kind = text_[at + 1];
      // The closing NUL is needed because find reads this as a C string.
      const char closing[] = {kind, ']', '\0'};
      const std::size_t end = text_.find(closing, at + 2);
      if (end == std::string_view::npos) {
        fail(UnmatchedBracket);
        return false;
      }
      const std::string_view name = text_.substr(at + 2, end - at - 2);
      at = end + 2;
      if (kind == ':') {
        const std::optional<ByteSet> set = namedClass(name);
        if (!set) {
          fail("Invalid character class name");
          return false;
        }
        member.isClass = true;
        member.bytes = *set;
        return true;
      }
      // The C locale collates bytes alone: a name of one byte is that byte.
      if (name.size() != 1) {
        fail("Invalid collation character");
        return false;
      }
      member.byte = static_cast<unsigned char>(name[0]);
      return true;
    }
    member.byte = static_cast<unsigned char>(c);
    ++at;
    return true;
  }

  // Reads from behind the '[' while token_ still stands on it.
  int parseBracket() {
    std::size_t at = at_ + 1;
    const bool negated = at < text_.size() && text_[at] == '^';
    if (negated) ++at;
    ByteSet set;
    for (bool first = true;; first = false) {
      if (at >= text_.size()) return fail(UnmatchedBracket);
      // A ']' in first place, also after '^', is a member: "[]a]" holds ']' and 'a'.
      if (text_[at] == ']' && !first) {
        ++at;
        break;
      }
      Member low;
      if (!readMember(at, low)) return -1;
      // A '-' makes a range only between two members, so "[a-]" holds 'a' and '-'. After a class
      // it is read as a member of its own.
      const bool range =
          !low.isClass && at + 1 < text_.size() && text_[at] == '-' && text_[at + 1] != ']';
      if (!range) {
        if (low.isClass) {
          set |= low.bytes;
        } else {
          set.set(low.byte);
        }
        continue;
      }
      ++at;  // the '-'
      Member high;
      if (!readMember(at, high)) return -1;
      if (high.isClass || high.byte < low.byte) return fail(BadRange);
      // The counter is an int because an unsigned char could not pass 255, and a range ending
      // there would loop forever.
      for (int c = low.byte; c <= high.byte; ++c) set.set(static_cast<std::size_t>(c));
    }
    at_ = at;
    token_ = read(false);
    // Negation is left to addBytes, which must fold case first.
    return addBytes(set, negated);
  }
};

}  // namespace

std::optional<std::string> parsePattern(std::string_view pattern, PatternGrammar grammar,
                                        bool ignoreCase, PatternTree& tree) {
  // Clears whatever the caller's tree held, since node indices are counted from the start of its
  // vector.
  tree = PatternTree{};
  Parser parser(pattern, grammar, ignoreCase, tree);
  return parser.run();
}

}  // namespace tin
