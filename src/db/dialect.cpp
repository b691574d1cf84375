/*
 * Turns SQL written in Oracle's dialect into text for SQLite and, on request, for PostgreSQL.
 * translate() cuts the text into tokens, nests the parentheses into a tree and hands each
 * statement to statement(), which rewrites names, running sums and row limits on the tree before
 * an Emitter writes it out. The PostgreSQL text is made by reading that first result again and
 * rewriting it. Names are merged before the other rewrites, because those recognise a
 * schema-qualified name by its double underscore. Thread-local flags carry the target and any use
 * of session objects between functions. dateComparedParams() works afterwards on the finished
 * text.
 */
#include "db/dialect.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <unordered_set>

#include "db/names.h"

namespace db {

// Gives the 0-based position, one less than the N of the ?N written in the statements, or -1 when
// the name is absent. lex() stores names that differ only by case once, so the first match is the
// only one.
int Translation::paramIndex(std::string_view name) const {
  for (std::size_t i = 0; i < params.size(); ++i)
    if (equalNoCase(params[i], name)) return static_cast<int>(i);
  return -1;
}

namespace {

// The translation under way is for a PostgreSQL server (see pgStatement).
thread_local bool tPostgres = false;
// The PostgreSQL statement being written uses the session's own objects.
thread_local bool tSessionUse = false;

// ---------------------------------------------------------------- lexing

enum class Kind { Space, Comment, String, Quoted, Number, Ident, Param, Op };

// The rewriting passes overwrite tokens in place. Keyword tests read up while the emitter writes
// from text, so a pass that renames an identifier has to set both, as mergeNames() does; changing
// text alone would leave word() matching the old name.
struct Token {
  Kind kind;
  std::string text;     // as written (Ident: upper-cased when emitted)
  int param = 0;        // Param: 1-based index into Translation::params
  bool call = false;    // Ident: a function without parentheses, emit "()"
  std::string up = {};  // Ident: upper case, for keyword tests
};

// Bytes from 0x80 up count as letters, which keeps a name with multi-byte UTF-8 characters in one
// token. The cast is needed because char may be signed, and such bytes would then compare as
// negative.
bool identStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool identChar(char c) {
  return identStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Each token's text is an exact slice of the input, blanks and comments included, so the tokens
// joined together give the input back. Parameter names are added to params in order of first
// appearance, and that vector may already hold names, which are then reused.
std::vector<Token> lex(std::string_view s, std::vector<std::string>& params) {
  std::vector<Token> out;
  out.reserve(s.size() / 3 + 16);
  std::size_t i = 0, n = s.size();
  while (i < n) {
    char c = s[i];
    std::size_t start = i;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f'))
        ++i;
      out.push_back({Kind::Space, std::string(s.substr(start, i - start))});
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      out.push_back({Kind::Comment, std::string(s.substr(start, i - start))});
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      std::size_t end = s.find("*/", i + 2);
      // An unclosed comment is an error and not a token running to the end, since whatever follows
      // would otherwise vanish from the statement unnoticed.
      if (end == std::string_view::npos) throw Error("SQL: unterminated comment");
      i = end + 2;
      out.push_back({Kind::Comment, std::string(s.substr(start, i - start))});
    } else if (c == '\'' || c == '"') {
      ++i;
      for (;;) {
        if (i >= n)
          throw Error(c == '\'' ? "SQL: unterminated string literal"
                                : "SQL: unterminated quoted identifier");
        if (s[i] == c) {
          // A doubled quote is part of the text and does not end it: 'a''b' is one token, kept
          // with its outer quotes and the inner pair as written. The same loop reads double-quoted
          // identifiers.
          if (i + 1 < n && s[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      out.push_back(
          {c == '\'' ? Kind::String : Kind::Quoted, std::string(s.substr(start, i - start))});
    } else if (digit(c) || (c == '.' && i + 1 < n && digit(s[i + 1]))) {
      while (i < n && (digit(s[i]) || s[i] == '.')) ++i;
      // The exponent is taken only when a digit follows, with or without a sign: 1e5 and 1E-3 are
      // one token each, while in 1ELSE the number stops at 1 and ELSE becomes a word of its own.
      if (i < n && (s[i] == 'e' || s[i] == 'E') &&
          (i + 1 < n && (digit(s[i + 1]) ||
                         ((s[i + 1] == '+' || s[i + 1] == '-') && i + 2 < n && digit(s[i + 2]))))) {
        i += 2;
        while (i < n && digit(s[i])) ++i;
      }
      out.push_back({Kind::Number, std::string(s.substr(start, i - start))});
    } else if (identStart(c)) {
      while (i < n && identChar(s[i])) ++i;
      std::string word(s.substr(start, i - start));
      out.push_back({Kind::Ident, word, 0, false, upper(word)});
    } else if (c == ':' && i + 1 < n && (identChar(s[i + 1]))) {
      // The colon starts a parameter only when a name character follows, digits included, so :1 is
      // a parameter too; := falls through to the operators below.
      ++i;
      while (i < n && identChar(s[i])) ++i;
      std::string name(s.substr(start + 1, i - start - 1));
      int idx = 0;
      // idx is 1-based, with 0 meaning not found yet. In "a = :x OR b = :X" both tokens get index
      // 1 and params holds one entry, so the caller binds the value once.
      for (std::size_t k = 0; k < params.size(); ++k)
        if (equalNoCase(params[k], name)) idx = static_cast<int>(k) + 1;
      if (!idx) {
        params.push_back(name);
        idx = static_cast<int>(params.size());
      }
      out.push_back({Kind::Param, std::string(s.substr(start, i - start)), idx});
    } else {
      // The operator is one character unless it begins one of these pairs. At the last character
      // substr(i, 2) yields a single character, which equals none of them, so no bounds test is
      // needed.
      static const std::array<std::string_view, 7> two = {"||", "<=", ">=", "<>", "!=", "^=", ":="};
      std::string_view op = s.substr(i, 1);
      for (std::string_view t : two)
        if (s.substr(i, 2) == t) op = t;
      i += op.size();
      out.push_back({Kind::Op, std::string(op)});
    }
  }
  return out;
}

// w must be given in upper case, since it is compared with the upper-cased form. A double-quoted
// identifier has another kind, so a column named "ORDER" in quotes is not taken for the keyword.
bool isWord(const Token& t, std::string_view w) {
  return t.kind == Kind::Ident && t.up == w;
}
bool isOp(const Token& t, std::string_view o) {
  return t.kind == Kind::Op && t.text == o;
}
bool significant(const Token& t) {
  return t.kind != Kind::Space && t.kind != Kind::Comment;
}

// The ERP's schemas, and Oracle's own packages (DBMS_SESSION and the like),
// whose qualified names become one identifier.
bool isSchema(std::string_view name) {
  // The length tests ask for at least one character after the prefix: ZEFRA_FIS and DBMS_SESSION
  // pass, a bare ZEFRA_ does not. The name is the part before the first dot, or before the first
  // double underscore once mergeNames() has run.
  return equalNoCase(name, "ZEFRA") ||
         (name.size() > 6 && equalNoCase(name.substr(0, 6), "ZEFRA_")) ||
         (name.size() > 5 && equalNoCase(name.substr(0, 5), "DBMS_"));
}

// Words that end an operand or never start one.
bool reserved(std::string_view w) {
  // Expects an upper-case word. Besides operands, it decides whether the word after a table is its
  // alias, so a keyword missing here could be read as a column or as an alias. Adding one stops
  // columns of that name from being recognised as operands.
  static const std::unordered_set<std::string_view> kWords = {
      "ALL",    "AND",       "ANY",       "AS",        "ASC",     "BEGIN",    "BETWEEN", "BY",
      "CASE",   "CONNECT",   "CROSS",     "DELETE",    "DESC",    "DISTINCT", "ELSE",    "END",
      "ESCAPE", "EXCEPT",    "EXISTS",    "FROM",      "FULL",    "GROUP",    "HAVING",  "IN",
      "INNER",  "INSERT",    "INTERSECT", "INTO",      "IS",      "JOIN",     "LEFT",    "LIKE",
      "LIMIT",  "MINUS",     "NATURAL",   "NOT",       "ON",      "OR",       "ORDER",   "OUTER",
      "OVER",   "PARTITION", "PRIOR",     "RIGHT",     "ROWS",    "SELECT",   "SET",     "START",
      "THEN",   "UNION",     "UPDATE",    "USING",     "VALUES",  "WHEN",     "WHERE",   "WITH",
      "RANGE",  "UNBOUNDED", "PRECEDING", "FOLLOWING", "CURRENT", "ROW",      "NULLS",   "FIRST",
      "LAST",   "COLLATE"};
  return kWords.count(w) > 0;
}

// ------------------------------------------------------------ structure

// Deepest nesting of parentheses (and of expressions in the emitter) the
// translator accepts; SQLite's own limits lie in the same range.
constexpr int kMaxNesting = 200;

// A token or a parenthesised group of elements.
struct Element {
  // For a group the token stays unset, its kind included, so isGroup() has to be asked before tok
  // is read; word(), op() and sig() do so. The unique_ptr makes elements movable but not copyable,
  // which is why the passes move elements between sequences.
  Token tok;
  std::unique_ptr<std::vector<Element>> group;  // set for "( ... )"
  bool isGroup() const { return group != nullptr; }
};
using Seq = std::vector<Element>;

// Reads one level, calling itself at each "(" with the position shared by reference. An inner
// level returns just past its ")", the outermost one at the end of the tokens. For "f(a, (b))" the
// result is the word f and a group, whose last element is a group holding b. The depth limit is
// checked first, so hostile or generated nesting ends in an error before the stack runs out.
Seq nest(std::vector<Token>& toks, std::size_t& i, int depth) {
  if (depth > kMaxNesting)
    throw Error("SQL: parentheses nested deeper than " + std::to_string(kMaxNesting) + " levels");
  bool inner = depth > 0;
  Seq seq;
  while (i < toks.size()) {
    Token& t = toks[i];
    if (isOp(t, ")")) {
      if (!inner) throw Error("SQL: unbalanced parentheses (unexpected ')')");
      ++i;
      return seq;
    }
    if (isOp(t, "(")) {
      ++i;
      Element e;
      e.group = std::make_unique<Seq>(nest(toks, i, depth + 1));
      seq.push_back(std::move(e));
      continue;
    }
    // The token is moved into the tree, so toks is spent once the outermost call returns.
    seq.push_back(Element{std::move(t), nullptr});
    ++i;
  }
  if (inner) throw Error("SQL: unbalanced parentheses (missing ')')");
  return seq;
}

bool sig(const Element& e) {
  return e.isGroup() || significant(e.tok);
}
bool word(const Element& e, std::string_view w) {
  return !e.isGroup() && isWord(e.tok, w);
}
bool op(const Element& e, std::string_view o) {
  return !e.isGroup() && isOp(e.tok, o);
}

// Returns s.size() when nothing significant is left, even when the caller works on a range that
// ends earlier, so callers with an end e compare the result with e before using it. A start beyond
// the end comes back unchanged, which lets calls be chained without a test after each.
std::size_t nextSig(const Seq& s, std::size_t i) {
  while (i < s.size() && !sig(s[i])) ++i;
  return i;
}
// The mirror of nextSig(): -1 means there is no significant element before, so the result has to
// be tested before it is cast to an unsigned index.
std::ptrdiff_t prevSig(const Seq& s, std::ptrdiff_t i) {
  while (i >= 0 && !sig(s[static_cast<std::size_t>(i)])) --i;
  return i;
}

// Refuses the two constructs the dialect does not translate, anywhere.
void refuse(const Seq& s) {
  // An outer join mark is a group whose one significant element is a plus sign, so ( + ) with
  // blanks is caught as well, while (+1) passes. Other groups are searched recursively, so a
  // subquery cannot hide either construct.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i].isGroup()) {
      const Seq& g = *s[i].group;
      std::size_t a = nextSig(g, 0);
      if (a < g.size() && op(g[a], "+") && nextSig(g, a + 1) == g.size())
        throw Error("SQL: Oracle outer join (+) is not supported; write LEFT JOIN");
      refuse(g);
    } else if (word(s[i], "CONNECT")) {
      std::size_t j = nextSig(s, i + 1);
      if (j < s.size() && word(s[j], "BY"))
        throw Error("SQL: CONNECT BY is not supported; write a recursive WITH");
    }
  }
}

// Merges schema-qualified names (ZEFRA_FIS . EMPRESA) into one identifier
// and turns the pseudo-columns USER and SYSDATE into the session's functions.
void mergeNames(Seq& s) {
  // ZEFRA_FIS.EMPRESA becomes ZEFRA_FIS__EMPRESA, and a package function such as ZEFRA.PKG.F
  // becomes ZEFRA__PKG__F. The emitter and pgName() find schema names by that double underscore,
  // so this pass has to run before either of them.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i].isGroup()) {
      mergeNames(*s[i].group);
      continue;
    }
    Token& t = s[i].tok;
    if (t.kind != Kind::Ident) continue;
    // A name straight after a dot belongs to what precedes it: in T.USER the column USER stays a
    // column and does not become the session function.
    if (i > 0 && op(s[i - 1], ".")) continue;
    // A dot after the word means it qualifies something, as in USER.NAME, so it is not the
    // pseudo-column either.
    bool dotAfter = i + 1 < s.size() && op(s[i + 1], ".");
    if (!dotAfter && (equalNoCase(t.text, "USER") || equalNoCase(t.text, "SYSDATE"))) {
      t.text = t.up = equalNoCase(t.text, "USER") ? "ORA_USER" : "ORA_SYSDATE";
      t.call = true;
      continue;
    }
    if (!isSchema(t.text)) continue;
    std::size_t j = i;
    std::string name = upper(t.text);
    // Takes every dotted part that follows, moving j two elements at a time over the dot and the
    // name. The parts must touch: a blank around the dot ends the name.
    while (j + 2 < s.size() && op(s[j + 1], ".") && !s[j + 2].isGroup() &&
           s[j + 2].tok.kind == Kind::Ident) {
      name += "__" + upper(s[j + 2].tok.text);
      j += 2;
    }
    if (j == i) continue;
    t.text = t.up = name;
    // Blank out the merged parts rather than erase them: erasing from a long
    // sequence would move its tail once per name.
    for (std::size_t k = i + 1; k <= j; ++k) s[k].tok = Token{Kind::Space, ""};
    // Continues after the blanked parts; they are Space tokens with empty text, so they add
    // nothing to the output.
    i = j;
  }
}

// ------------------------------------------------------------- emitting

bool isComparison(const Element& x) {
  return !x.isGroup() && x.tok.kind == Kind::Op &&
         (x.tok.text == "=" || x.tok.text == "<>" || x.tok.text == "!=" || x.tok.text == "^=" ||
          x.tok.text == "<" || x.tok.text == ">" || x.tok.text == "<=" || x.tok.text == ">=");
}
bool isNumberLit(const Element& x) {
  return !x.isGroup() && x.tok.kind == Kind::Number;
}

// Writes the text of a tree. The methods call each other recursively, working on a half-open range
// [b, e) of one sequence. maxParam gathers the highest parameter index written, which statement()
// reports as the parameter count, so a parameter has to go through element() to be counted.
struct Emitter {
  int maxParam = 0;
  int depth = 0;

  std::string seq(const Seq& s, std::size_t b, std::size_t e, bool selectLevel);
  std::string group(const Seq& g);
  // End (exclusive) of the primary starting at significant element i, or i.
  std::size_t primary(const Seq& s, std::size_t i, std::size_t e);
  std::size_t term(const Seq& s, std::size_t i, std::size_t e);
  // An operand chain t0 op t1 ... (op: + - ||) from i; end is i when no
  // operand starts there.
  std::string chain(const Seq& s, std::size_t i, std::size_t e, std::size_t& end);
  std::string emitTerm(const Seq& s, std::size_t b, std::size_t e);
  std::string emitPrimary(const Seq& s, std::size_t b, std::size_t e);
  // Elements one by one, without looking for operand chains.
  std::string flat(const Seq& s, std::size_t b, std::size_t e);
  std::string flatOne(const Seq& s, std::size_t i, std::size_t e, std::size_t& next);
  std::string decode(const Seq& args);
  std::string orderBy(const Seq& s, std::size_t b, std::size_t e, std::size_t& end);
  std::string element(const Seq& s, std::size_t i);

  // Holds one level for the life of a scope. group() and the seq() it calls take one each, so
  // plain nested parentheses cost two: with the outer seq() at 1, n of them reach 1 + 2n, and 99
  // pass while 100 are refused. decode() and CASE take a level too.
  struct Depth {
    explicit Depth(Emitter& em) : e(em) {
      if (++e.depth > kMaxNesting)
        throw Error("SQL: expressions nested deeper than " + std::to_string(kMaxNesting) +
                    " levels");
    }
    ~Depth() { --e.depth; }
    Emitter& e;
  };
};

// Keeps the comments between two operands, where the surrounding blanks are rewritten. A line
// comment gets a line end after it, since the operand that follows would otherwise become part of
// the comment.
std::string gapText(const Seq& s, std::size_t b, std::size_t e) {
  std::string r;
  for (std::size_t k = b; k < e; ++k)
    if (!s[k].isGroup() && s[k].tok.kind == Kind::Comment) {
      r += ' ' + s[k].tok.text + (s[k].tok.text.starts_with("--") ? "\n" : " ");
    }
  return r;
}

// Measures one operand without writing anything: for "- a.b(c) + 1" starting at the minus, the end
// lies just after the group (c). Returning the start itself means no operand begins here, which
// chain() and seq() rely on to fall back to copying elements one by one.
std::size_t Emitter::primary(const Seq& s, std::size_t i, std::size_t e) {
  std::size_t start = i;
  // Unary signs, any number of them, without recursion.
  while (i < e && (op(s[i], "-") || op(s[i], "+"))) i = nextSig(s, i + 1);
  // Signs with nothing after them are not an operand.
  if (i >= e) return start;
  const Element& x = s[i];
  if (x.isGroup()) return i + 1;
  const Token& t = x.tok;
  if (t.kind == Kind::String || t.kind == Kind::Number || t.kind == Kind::Param) return i + 1;
  if (t.kind == Kind::Ident && t.up == "CASE") {
    // Counts nested CASE words of this level so that the matching END is found; a CASE inside
    // parentheses lies within a group and is not seen here.
    int depth = 0;
    for (std::size_t k = i; k < e; ++k) {
      if (word(s[k], "CASE")) ++depth;
      if (word(s[k], "END") && --depth == 0) return k + 1;
    }
    throw Error("SQL: CASE without END");
  }
  // DATE followed by a string literal is one operand. Without the literal the word falls through
  // to the next test and is read as an ordinary name, so a column called DATE still works.
  if (t.kind == Kind::Ident && t.up == "DATE") {
    std::size_t k = nextSig(s, i + 1);
    if (k < e && !s[k].isGroup() && s[k].tok.kind == Kind::String) return k + 1;
  }
  if (t.kind == Kind::Ident && (t.up == "NULL" || !reserved(t.up))) {
    // identifier chain a.b.c, optionally called, optionally OVER (...)
    std::size_t k = i + 1;
    while (k + 1 < e && op(s[k], ".") && !s[k + 1].isGroup() &&
           (s[k + 1].tok.kind == Kind::Ident || s[k + 1].tok.kind == Kind::Quoted ||
            isOp(s[k + 1].tok, "*")))
      k += 2;
    // Blanks may stand between a name and its arguments. OVER joins the operand only when a
    // parenthesised window follows it; otherwise the operand ends with the arguments.
    std::size_t g = nextSig(s, k);
    if (g < e && s[g].isGroup()) {
      k = g + 1;
      std::size_t o = nextSig(s, k);
      if (o < e && word(s[o], "OVER")) {
        std::size_t w = nextSig(s, o + 1);
        if (w < e && s[w].isGroup()) k = w + 1;
      }
    }
    return k;
  }
  if (t.kind == Kind::Quoted) {
    std::size_t k = i + 1;
    while (k + 1 < e && op(s[k], ".") && !s[k + 1].isGroup() &&
           (s[k + 1].tok.kind == Kind::Ident || s[k + 1].tok.kind == Kind::Quoted))
      k += 2;
    return k;
  }
  return start;
}

// Extends a primary over each * or / that has an operand on its right. An operator without one is
// left out of the term, and the term ends before it. It only measures; emitTerm() walks the same
// range again to write it.
std::size_t Emitter::term(const Seq& s, std::size_t i, std::size_t e) {
  std::size_t k = primary(s, i, e);
  if (k == i) return i;
  for (;;) {
    std::size_t o = nextSig(s, k);
    if (o < e && (op(s[o], "*") || op(s[o], "/"))) {
      std::size_t p = nextSig(s, o + 1);
      std::size_t q = primary(s, p, e);
      if (q == p) return k;
      k = q;
    } else {
      return k;
    }
  }
}

// The chain t0 op t1 op t2 ...: Oracle's || has the precedence of + and -,
// left to right, and skips NULLs (ORA_CONCAT); + and - follow Oracle's
// types (ORA_ADD, ORA_SUB: exact decimals, date arithmetic) unless both
// sides are plain numbers.
std::string Emitter::chain(const Seq& s, std::size_t b, std::size_t e, std::size_t& end) {
  // "a || b || c - 1" gives four parts and the text ORA_SUB(ORA_CONCAT(a,b,c),1). end returns
  // where the chain stopped, equal to b with empty text when no operand starts there. A single
  // operand without any operator also passes through here, so a lone product or call is written by
  // emitTerm().
  std::size_t t0 = term(s, b, e);
  end = t0;
  if (t0 == b) return {};
  struct Part {
    std::string op;
    std::size_t from, to, gapFrom;
  };
  // The first part has no operator. gapFrom is where the previous operand ended, so a comment on
  // either side of an operator ends up after it in the output.
  std::vector<Part> parts{{"", b, t0, b}};
  std::size_t k = t0;
  for (;;) {
    std::size_t o = nextSig(s, k);
    if (o >= e || !(op(s[o], "||") || op(s[o], "+") || op(s[o], "-"))) break;
    std::size_t p = nextSig(s, o + 1);
    std::size_t q = term(s, p, e);
    if (q == p) break;
    parts.push_back({s[o].tok.text, p, q, k});
    k = q;
  }
  end = k;
  // The nested calls open in reverse order: their heads are collected
  // first, so a long chain costs linear time, not a copy per operand.
  // Integers add exactly in SQLite too; decimals go through ORA_ADD.
  auto number = [&](const Part& p) {
    // A plain number is one unsigned integer literal: a sign would make the part two elements
    // long, and a point or exponent makes it a decimal.
    return p.to == p.from + 1 && isNumberLit(s[p.from]) &&
           s[p.from].tok.text.find_first_of(".eE") == std::string::npos;
  };
  std::vector<const char*> heads(parts.size(), nullptr);
  // accNumber says that everything so far is plain integers. "1 + 2 + x" keeps its first sum as
  // written and becomes ORA_ADD(1 + 2,x); once a call has been opened, the rest of the chain uses
  // calls as well.
  bool accNumber = number(parts[0]);
  for (std::size_t n = 1; n < parts.size(); ++n) {
    if (parts[n].op == "||") {
      heads[n] = "ORA_CONCAT(";
      accNumber = false;
    } else if (!(accNumber && number(parts[n]))) {
      heads[n] = parts[n].op == "+" ? "ORA_ADD(" : "ORA_SUB(";
      accNumber = false;
    }
  }
  // A run of || is one call with many arguments (within SQLite's limit):
  // no text in between. cont[n]: part n joins the call of part n - 1.
  std::vector<char> cont(parts.size() + 1, 0);
  // args counts the arguments of the call being filled, two for its first pair. With 101 operands,
  // the first 100 share one call and the last opens a new one around it:
  // ORA_CONCAT(ORA_CONCAT(p0,...,p99),p100). The extra entry of cont lets the last part look at n
  // + 1 without a bounds test.
  for (std::size_t n = 2, args = 2; n < parts.size(); ++n) {
    bool join = parts[n].op == "||" && parts[n - 1].op == "||" && args < 100;
    cont[n] = join;
    args = join ? args + 1 : 2;
  }
  std::string acc;
  // The last operator is applied last, so its call is the outermost and its head is written first.
  // A part that joins its predecessor's call has no head of its own, and the loop below closes
  // that call only after the last part that joined it.
  for (std::size_t n = parts.size(); n-- > 1;)
    if (heads[n] && !cont[n]) acc += heads[n];
  acc += emitTerm(s, parts[0].from, parts[0].to);
  for (std::size_t n = 1; n < parts.size(); ++n) {
    std::string gap = gapText(s, parts[n].gapFrom, parts[n].from);
    std::string rhs = emitTerm(s, parts[n].from, parts[n].to);
    if (!heads[n])
      acc += " " + parts[n].op + gap + " " + rhs;
    else if (cont[n + 1])
      acc += "," + gap + rhs;
    else
      acc += "," + gap + rhs + ")";
  }
  return acc;
}

// Primaries joined by * and /. Oracle divides numbers exactly where SQLite
// divides integers as integers: the dividend is made real first.
std::string Emitter::emitTerm(const Seq& s, std::size_t b, std::size_t e) {
  // 7 / 2 is written as 7 * 1.0 / 2 and gives 3.5, where integer division would give 3. The range
  // must be one measured by term(), so that an operand is known to follow each operator found
  // here.
  std::size_t k = primary(s, b, e);
  std::string acc = emitPrimary(s, b, k);
  for (;;) {
    std::size_t o = nextSig(s, k);
    if (o >= e) break;
    std::size_t p = nextSig(s, o + 1);
    std::size_t q = primary(s, p, e);
    std::string gap = gapText(s, k, p);
    acc += op(s[o], "/") ? " * 1.0 /" : " *";
    acc += gap + " " + emitPrimary(s, p, q);
    k = q;
  }
  return acc;
}

std::string Emitter::emitPrimary(const Seq& s, std::size_t b, std::size_t e) {
  std::string out;
  std::size_t i = b;
  while (i < e && (op(s[i], "-") || op(s[i], "+"))) {
    if (!out.empty()) out += ' ';  // "- -1" must not become the comment "--1"
    out += s[i].tok.text;
    i = nextSig(s, i + 1);
  }
  if (i >= e) return out;
  const Element& x = s[i];
  std::string rest;
  if (x.isGroup()) {
    rest = group(*x.group);
  } else if (word(x, "CASE")) {
    // The last element of the range is the matching END, because primary() stopped just past it,
    // so the body is everything between the two words. Its blanks are elements of that range and
    // get copied, which is why no space is added around it.
    Depth d(*this);
    rest = "CASE" + seq(s, i + 1, e - 1, false) + "END";
  } else {
    rest = flat(s, i, e);
  }
  if (!out.empty() && (rest[0] == '-' || rest[0] == '+')) out += ' ';
  return out + rest;
}

std::string Emitter::group(const Seq& g) {
  Depth d(*this);
  std::size_t a = nextSig(g, 0);
  // Only a group that starts with SELECT or WITH is a query level; seq() then gives unaliased
  // schema tables their own name as an alias. Argument lists and bracketed expressions get no such
  // alias.
  bool sel = a < g.size() && (word(g[a], "SELECT") || word(g[a], "WITH"));
  return "(" + seq(g, 0, g.size(), sel) + ")";
}

std::string Emitter::flat(const Seq& s, std::size_t b, std::size_t e) {
  std::string out;
  for (std::size_t i = b; i < e;) {
    if (!sig(s[i])) {
      out += s[i].tok.text;
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    out += flatOne(s, i, e, next);
    i = next;
  }
  return out;
}

// Oracle functions whose names SQLite's own functions have: calls go to the
// layer's ORA_ versions, so SQLite's built-ins stay untouched on a host's
// connection.
bool sharedName(std::string_view name) {
  static const std::unordered_set<std::string_view> kNames = {
      "SUM",   "SUBSTR", "REPLACE", "TRIM",  "LTRIM", "RTRIM", "UPPER",
      "LOWER", "LENGTH", "ROUND",   "INSTR", "MOD",   "FLOOR", "CEIL"};
  return kNames.count(name) > 0;
}

std::string identText(const Token& t) {
  return upper(t.text) + (t.call ? "()" : "");
}

// Writes the one construct at i and sets next past whatever it consumed, which is more than one
// element for TABLE(...), DATE '...' and DECODE(...). Other names with arguments are written
// alone, and their group comes out when the caller reaches it.
std::string Emitter::flatOne(const Seq& s, std::size_t i, std::size_t e, std::size_t& next) {
  const Element& x = s[i];
  next = i + 1;
  if (x.isGroup()) return group(*x.group);
  bool dotBefore = i > 0 && op(s[i - 1], ".");
  std::size_t nx = nextSig(s, i + 1);
  bool groupNext = nx < e && s[nx].isGroup();
  // A schema-qualified name outside a table position is a function.
  if (x.tok.kind == Kind::Ident && !groupNext && x.tok.text.find("__") != std::string::npos &&
      isSchema(x.tok.text.substr(0, x.tok.text.find("__"))))
    return upper(x.tok.text) + "()";
  // The word TABLE and its parentheses are dropped and the content is written alone, leaving f(x)
  // as the source.
  if (word(x, "TABLE") && groupNext) {  // TABLE(f(x)) is SQLite's table-valued f(x)
    next = nx + 1;
    return seq(*s[nx].group, 0, s[nx].group->size(), false);
  }
  if (word(x, "DATE") && nx < e && !s[nx].isGroup() && s[nx].tok.kind == Kind::String) {
    next = nx + 1;  // DATE 'YYYY-MM-DD' is the stored text itself
    // The server needs the type named, and TIMESTAMP keeps a time of day as Oracle's DATE type
    // does.
    return tPostgres ? "TIMESTAMP " + s[nx].tok.text : s[nx].tok.text;
  }
  // The ROWNUM conditions that limit rows were taken out by takeRownum() beforehand, so what is
  // left here is ROWNUM used as a value.
  if (word(x, "ROWNUM")) return "ROW_NUMBER() OVER ()";
  if (word(x, "DECODE") && !dotBefore && groupNext) {
    next = nx + 1;
    return decode(*s[nx].group);
  }
  return element(s, i);
}

// DECODE(e, s1, r1, ..., [default]) as CASE, so that only the matching
// branch is evaluated; IS matches NULL with NULL as DECODE does. A number as
// first search value makes a parameter compare as a number.
std::string Emitter::decode(const Seq& g) {
  Depth d(*this);
  // The arguments are kept as index ranges, split at the commas of this level; commas of nested
  // calls sit inside their own groups and do not split anything. The loop runs one step past the
  // end so that the last argument is closed too.
  std::vector<std::pair<std::size_t, std::size_t>> args;
  std::size_t from = 0;
  for (std::size_t k = 0; k <= g.size(); ++k)
    if (k == g.size() || op(g[k], ",")) {
      args.emplace_back(from, k);
      from = k + 1;
    }
  if (args.size() < 3) throw Error("SQL: DECODE needs at least three arguments");
  // Writes argument n without the blanks around it. The result is placed before a closing
  // parenthesis or a keyword, so text containing a line comment gets a line end, or the comment
  // would swallow what follows.
  auto arg = [&](std::size_t n) {
    std::string a = seq(g, args[n].first, args[n].second, false);
    std::size_t b = a.find_first_not_of(" \t\r\n"), z = a.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) throw Error("SQL: DECODE with an empty argument");
    // A trailing line comment keeps its line end.
    return a.substr(b, z - b + 1) + (a.find("--") != std::string::npos ? "\n" : "");
  };
  // Gives the index of an argument's one significant element, or g.size() when the argument is a
  // longer expression. Callers test against g.size() before they look at the element.
  auto single = [&](std::size_t n) {
    std::size_t a = nextSig(g, args[n].first);
    return a < args[n].second && nextSig(g, a + 1) >= args[n].second ? a : g.size();
  };
  std::string key = arg(0);
  // DECODE(:P, 1, 'a', 'b') therefore becomes CASE WHEN (ORA_NUM(?1)) IS (1) THEN 'a' ELSE 'b'
  // END, and a parameter holding the text "1" still matches.
  std::size_t k0 = single(0), s1 = single(1);
  if (k0 < g.size() && !g[k0].isGroup() && g[k0].tok.kind == Kind::Param && s1 < g.size() &&
      isNumberLit(g[s1]))
    key = "ORA_NUM(" + key + ")";
  std::string out = "CASE";
  std::size_t n = 1;
  // Oracle gives every result the first one's type; the server needs it
  // said where the first is a literal.
  std::string (*as)(std::string) = [](std::string r) { return r; };
  if (tPostgres && args.size() > 2) {
    const std::size_t r1 = single(2);
    if (r1 < g.size() && !g[r1].isGroup() && g[r1].tok.kind == Kind::String)
      as = [](std::string r) { return "ORA_TXT(" + r + ")"; };
    else if (r1 < g.size() && isNumberLit(g[r1]))
      as = [](std::string r) { return "ORA_NUM(" + r + ")"; };
  }
  // Takes search and result in pairs from argument 1. Six arguments give two pairs and leave the
  // last as the default; five give two pairs and no ELSE, and CASE then yields NULL when nothing
  // matches, as DECODE does. The key's text is repeated in each branch. The parentheses after IS
  // matter: pgText() turns "IS (" into the server's comparison, while IS NULL is left as it is.
  for (; n + 1 < args.size(); n += 2) {
    std::size_t sn = single(n);
    if (sn < g.size() && word(g[sn], "NULL") && tPostgres && k0 < g.size() && !g[k0].isGroup() &&
        g[k0].tok.kind == Kind::Param)
      // The server types a parameter at its first use, and IS NULL says
      // nothing of the type: the branch's result says it, as in Oracle.
      out += " WHEN (CASE WHEN 1 = 0 THEN " + arg(n + 1) + " ELSE " + key + " END) IS NULL";
    else if (sn < g.size() && word(g[sn], "NULL"))
      out += " WHEN (" + key + ") IS NULL";
    else
      out += " WHEN (" + key + ") IS (" + arg(n) + ")";
    out += " THEN " + as(arg(n + 1));
  }
  if (n < args.size()) out += " ELSE " + as(arg(n));
  return out + " END";
}

std::string Emitter::element(const Seq& s, std::size_t i) {
  const Element& x = s[i];
  if (x.isGroup()) return group(*x.group);
  const Token& t = x.tok;
  switch (t.kind) {
    case Kind::Ident: {
      std::size_t g = nextSig(s, i + 1);
      bool dotBefore = i > 0 && op(s[i - 1], ".");
      // The ORA_ name is used only for a call that is not qualified: a column named LENGTH, or a
      // dotted T.LENGTH, keeps its name.
      if (!dotBefore && g < s.size() && s[g].isGroup() && sharedName(t.up))
        return "ORA_" + upper(t.text);
      return identText(t);
    }
    case Kind::Param:
      // The numbered form ?N lets a parameter that appears several times be bound once, and the
      // highest number written becomes the statement's parameter count.
      maxParam = std::max(maxParam, t.param);
      return "?" + std::to_string(t.param);
    case Kind::String:
      return t.text == "''" ? "NULL" : t.text;  // Oracle's empty string is NULL
    default:
      return t.text;
  }
}

// p is the significant element before a name, or negative when the name opens its range, where no
// table can stand. A comma introduces a table only within a FROM list; elsewhere it separates
// expressions. DELETE is here because Oracle lets the table follow it directly.
bool tableContext(const Seq& s, std::ptrdiff_t p, bool inFrom) {
  if (p < 0) return false;
  const Element& x = s[static_cast<std::size_t>(p)];
  return word(x, "FROM") || word(x, "JOIN") || word(x, "INTO") || word(x, "UPDATE") ||
         word(x, "DELETE") || (inFrom && op(x, ","));
}

bool clauseEndsFrom(const Element& x) {
  static const std::unordered_set<std::string_view> kWords = {
      "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "MINUS",  "EXCEPT", "INTERSECT",
      "ON",    "USING", "SET",   "VALUES", "START", "SELECT", "WINDOW", "LIMIT"};
  return !x.isGroup() && x.tok.kind == Kind::Ident && kWords.count(x.tok.up) > 0;
}

// ROWS, RANGE and GROUPS are here because the ORDER BY of a window is followed by its frame: in
// "ORDER BY D ROWS UNBOUNDED PRECEDING" the place for NULLs must be written before ROWS.
bool endsOrderList(const Element& x) {
  static const std::unordered_set<std::string_view> kWords = {
      "LIMIT",  "ROWS",      "RANGE", "GROUPS", "UNION",  "MINUS",
      "EXCEPT", "INTERSECT", "FOR",   "FETCH",  "OFFSET", "WINDOW"};
  return !x.isGroup() && x.tok.kind == Kind::Ident && kWords.count(x.tok.up) > 0;
}

// ORDER BY's terms, each given Oracle's place for NULLs (last when
// ascending, first when descending; SQLite does the opposite) unless it
// names one. b is the first element after BY.
std::string Emitter::orderBy(const Seq& s, std::size_t b, std::size_t e, std::size_t& end) {
  // "a, b DESC" becomes "a NULLS LAST, b DESC NULLS FIRST". seq() calls this for each ORDER BY it
  // meets, those inside a window's parentheses included. end returns the element where the list
  // stopped, which seq() then handles itself.
  std::string out;
  std::size_t i = b;
  while (i < e && !endsOrderList(s[i])) {
    std::size_t k = i;
    while (k < e && !op(s[k], ",") && !endsOrderList(s[k])) ++k;
    // The term without the blanks and comments that trail it.
    std::ptrdiff_t last = prevSig(s, static_cast<std::ptrdiff_t>(k) - 1);
    if (last < static_cast<std::ptrdiff_t>(i)) throw Error("SQL: empty ORDER BY term");
    auto z = static_cast<std::size_t>(last) + 1;
    bool named = false;
    for (std::size_t m = i; m < z; ++m) named = named || word(s[m], "NULLS");
    out += seq(s, i, z, false);
    if (!named) out += word(s[z - 1], "DESC") ? " NULLS FIRST" : " NULLS LAST";
    // The blanks and comments after a term are copied after the NULLS words. Put before them, a
    // line comment that trails the term would hide them.
    for (std::size_t m = z; m < k; ++m) out += s[m].isGroup() ? "" : s[m].tok.text;
    if (k < e && op(s[k], ",")) {
      out += ",";
      ++k;
    }
    i = k;
  }
  end = i;
  return out;
}

// The main walk over one level. At each significant element it tries the special cases first, then
// an operand chain, and last a single element through flatOne(), which is how keywords and commas
// get copied. The order matters: chain() would accept a table name, MINUS would be copied
// unchanged, and a parameter next to a number would lose its conversion.
std::string Emitter::seq(const Seq& s, std::size_t b, std::size_t e, bool selectLevel) {
  Depth d(*this);
  std::string out;
  bool inFrom = false;
  for (std::size_t i = b; i < e;) {
    const Element& x = s[i];
    if (!sig(x)) {
      out += x.tok.text;
      ++i;
      continue;
    }
    if (word(x, "FROM")) inFrom = true;
    if (clauseEndsFrom(x)) inFrom = false;
    std::ptrdiff_t p = prevSig(s, static_cast<std::ptrdiff_t>(i) - 1);
    // Only what lies inside the range counts as context, so a word before b does not make the
    // first name a table.
    if (p < static_cast<std::ptrdiff_t>(b)) p = -1;
    // Schema-qualified names in table position are tables.
    if (!x.isGroup() && x.tok.kind == Kind::Ident && x.tok.text.find("__") != std::string::npos &&
        isSchema(x.tok.text.substr(0, x.tok.text.find("__"))) && tableContext(s, p, inFrom)) {
      std::size_t nx = nextSig(s, i + 1);
      out += x.tok.text;
      // Oracle lets a query name the table by its own name; give it that alias.
      bool aliased = nx < e && !s[nx].isGroup() &&
                     (s[nx].tok.kind == Kind::Quoted ||
                      (s[nx].tok.kind == Kind::Ident && !reserved(s[nx].tok.up)));
      // "FROM ZEFRA_FIS.EMPRESA" is written as "FROM ZEFRA_FIS__EMPRESA EMPRESA", so that
      // EMPRESA.NOME elsewhere in the query still resolves. selectLevel keeps the alias out of
      // DELETE FROM, which also sets inFrom.
      if (selectLevel && !aliased && inFrom)
        out += " " + x.tok.text.substr(x.tok.text.rfind("__") + 2);
      ++i;
      continue;
    }
    // DELETE table WHERE ... lacks Oracle's optional FROM.
    if (word(x, "DELETE")) {
      std::size_t nx = nextSig(s, i + 1);
      out += "DELETE";
      if (nx < e && !word(s[nx], "FROM")) out += " FROM";
      ++i;
      continue;
    }
    if (word(x, "MINUS")) {
      out += "EXCEPT";
      ++i;
      continue;
    }
    if (word(x, "ORDER")) {
      std::size_t by = nextSig(s, i + 1);
      if (by < e && word(s[by], "BY")) {
        out += "ORDER";
        // Only blanks and comments can lie between the two words, since by is the next significant
        // element; they are copied so that a comment there is kept.
        for (std::size_t m = i + 1; m < by; ++m) out += s[m].tok.text;
        out += "BY";
        std::size_t end = by + 1;
        out += orderBy(s, by + 1, e, end);
        i = end;
        continue;
      }
    }
    // A parameter compared with a number converts as Oracle converts text.
    if (!x.isGroup() && x.tok.kind == Kind::Param) {
      // Covers :P = 5, :P > -1, :P BETWEEN 1 AND 9 and 5 < :P. The first becomes ORA_NUM(?1) = 5.
      std::size_t nx = nextSig(s, i + 1);
      std::size_t after = nx < e ? nextSig(s, nx + 1) : e;
      if (after < e && op(s[after], "-")) after = nextSig(s, after + 1);
      bool numberAfter = nx < e && (isComparison(s[nx]) || word(s[nx], "BETWEEN")) && after < e &&
                         isNumberLit(s[after]);
      std::ptrdiff_t before = p >= 0 ? prevSig(s, p - 1) : -1;
      if (before >= static_cast<std::ptrdiff_t>(b) && op(s[static_cast<std::size_t>(before)], "-"))
        before = prevSig(s, before - 1);
      bool numberBefore = p >= 0 && isComparison(s[static_cast<std::size_t>(p)]) &&
                          before >= static_cast<std::ptrdiff_t>(b) &&
                          isNumberLit(s[static_cast<std::size_t>(before)]);
      // The parameter has to be the whole operand. When it is part of a product, or a + - or ||
      // follows, chain() takes the complete expression instead; wrapping the parameter here would
      // cut the chain off from its first operand.
      if ((numberAfter || numberBefore) && term(s, i, e) == i + 1 &&
          !(nx < e && (op(s[nx], "+") || op(s[nx], "-") || op(s[nx], "||")))) {
        out += "ORA_NUM(" + element(s, i) + ")";
        ++i;
        continue;
      }
    }
    std::size_t end = i;
    std::string c = chain(s, i, e, end);
    // chain() leaves end at i when no operand starts here, as with a keyword or a comma; that
    // element is then copied by flatOne().
    if (end > i) {
      out += c;
      i = end;
      continue;
    }
    std::size_t next = i + 1;
    out += flatOne(s, i, e, next);
    i = next;
  }
  return out;
}

// ----------------------------------------------------- statement level

void trimSeq(Seq& s) {
  // Strips the blanks at both ends and the closing semicolons, repeated ones too. Comments are
  // kept, since a leading one may carry something the reader of the SQL needs.
  std::size_t lead = 0;
  while (lead < s.size() && !sig(s[lead]) && s[lead].tok.kind == Kind::Space) ++lead;
  s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(lead));
  while (!s.empty() && !sig(s.back()) && s.back().tok.kind == Kind::Space) s.pop_back();
  while (!s.empty() && !s.back().isGroup() && isOp(s.back().tok, ";")) {
    s.pop_back();
    while (!s.empty() && !sig(s.back()) && s.back().tok.kind == Kind::Space) s.pop_back();
  }
  // Text appended later (a LIMIT) must not land inside a closing line comment.
  if (!s.empty() && !s.back().isGroup() && s.back().tok.kind == Kind::Comment &&
      s.back().tok.text.starts_with("--"))
    s.push_back(Element{Token{Kind::Space, "\n"}, nullptr});
}

// "<= 10" gives 10, "< 11" gives (11) - 1, "= 1" gives 1 and "= 3" gives 0: the first row has
// number 1, fails the test, and no later row ever gets number 3. A parameter's value is unknown
// here, so the same choice is written as a CASE. The operand goes through the caller's emitter, so
// that its parameter is counted although the limit is later inserted as finished text.
std::string limitFor(const Seq& s, std::size_t opIdx, std::size_t valIdx, Emitter& em) {
  const std::string& o = s[opIdx].tok.text;
  const Element& v = s[valIdx];
  std::string val = em.element(s, valIdx);
  if (o == "=") {
    if (v.tok.kind == Kind::Number) return val == "1" ? "1" : "0";
    return "(CASE WHEN " + val + " = 1 THEN 1 ELSE 0 END)";
  }
  if (o == "<=") return val;
  if (o == "<") return "(" + val + ") - 1";
  throw Error("SQL: ROWNUM condition with '" + o + "' is not supported");
}

// A LIMIT written after a compound select applies to the combined rows and not to one member, so
// the condition cannot be carried over and is refused.
void compoundCheck(const Seq& s) {
  for (const Element& x : s)
    if (word(x, "UNION") || word(x, "MINUS") || word(x, "INTERSECT") || word(x, "EXCEPT"))
      throw Error("SQL: ROWNUM in a member of a compound select is not supported");
}

// Removes the ROWNUM conditions at this level and returns the LIMIT text
// ("" when there is none). ROWNUM > n and >= n are decided by the first row
// (ROWNUM only grows from 1), so they compare 1 instead.
std::string takeRownum(Seq& s, Emitter& em) {
  // Works on one level only; addLimits() visits the groups. The sequence shrinks while it is being
  // read, so indexes taken before an erase are not used after it.
  std::string limit;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!word(s[i], "ROWNUM")) {
      ++i;
      continue;
    }
    std::size_t o = nextSig(s, i + 1);
    if (o >= s.size() || s[o].isGroup() || s[o].tok.kind != Kind::Op ||
        !(s[o].tok.text == "=" || s[o].tok.text == "<" || s[o].tok.text == "<=" ||
          s[o].tok.text == ">" || s[o].tok.text == ">=")) {
      ++i;
      continue;  // ROWNUM as a value: the row number
    }
    std::size_t v = nextSig(s, o + 1);
    if (v >= s.size() || s[v].isGroup() ||
        !(s[v].tok.kind == Kind::Number || s[v].tok.kind == Kind::Param))
      throw Error("SQL: ROWNUM must be compared with a number or a parameter");
    if (s[o].tok.text[0] == '>') {
      // ROWNUM > 0 becomes 1 > 0, which is true for each row, and ROWNUM > 5 becomes 1 > 5, which
      // lets none through. The condition stays in place, so neither a limit nor a check of the
      // words around it is needed.
      s[i].tok = Token{Kind::Number, "1"};
      i = v + 1;
      continue;
    }
    compoundCheck(s);
    std::string l = limitFor(s, o, v, em);
    limit = limit.empty() ? l : "min(" + limit + ", " + l + ")";
    std::ptrdiff_t before = prevSig(s, static_cast<std::ptrdiff_t>(i) - 1);
    std::size_t after = nextSig(s, v + 1);
    // The condition is removed together with one joining word, so that what remains is still
    // valid: "WHERE A = 1 AND ROWNUM <= 10" loses the AND before it, "WHERE ROWNUM <= 10 AND A =
    // 1" the AND after it, and a condition standing alone takes the WHERE with it. OR is refused,
    // because a limit would also cut the rows let through by the other side.
    std::size_t from = i, to = v + 1;
    if ((after < s.size() && word(s[after], "OR")) ||
        (before >= 0 && word(s[static_cast<std::size_t>(before)], "OR")))
      throw Error("SQL: ROWNUM condition must be joined with AND");
    if (before >= 0 && word(s[static_cast<std::size_t>(before)], "AND")) {
      from = static_cast<std::size_t>(before);
    } else if (after < s.size() && word(s[after], "AND")) {
      to = after + 1;
    } else if (before >= 0 && word(s[static_cast<std::size_t>(before)], "WHERE")) {
      from = static_cast<std::size_t>(before);
    } else {
      throw Error("SQL: ROWNUM condition must be joined with AND");
    }
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(from),
            s.begin() + static_cast<std::ptrdiff_t>(to));
    // The following elements have moved down to from, so the search resumes there and finds a
    // further condition.
    i = from;
  }
  return limit;
}

bool isSelect(const Seq& g) {
  std::size_t a = nextSig(g, 0);
  return a < g.size() && (word(g[a], "SELECT") || word(g[a], "WITH"));
}

// An aggregate call at this level (not in a subquery, not a window).
bool aggregateIn(const Seq& s) {
  static const std::unordered_set<std::string_view> kAggregates = {
      "COUNT",        "SUM",     "MIN",    "MAX",      "AVG",
      "GROUP_CONCAT", "LISTAGG", "STDDEV", "VARIANCE", "TOTAL"};
  // Looks into argument lists, so SUM is found in NVL(SUM(X), 0), but not into subqueries, whose
  // aggregates concern their own rows. It runs before the emitter has renamed anything, so the
  // names are still Oracle's.
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k].isGroup()) {
      if (!isSelect(*s[k].group) && aggregateIn(*s[k].group)) return true;
      continue;
    }
    if (s[k].tok.kind != Kind::Ident || !kAggregates.count(s[k].tok.up)) continue;
    std::size_t g = nextSig(s, k + 1);
    if (g >= s.size() || !s[g].isGroup()) continue;
    std::size_t o = nextSig(s, g + 1);
    if (!(o < s.size() && word(s[o], "OVER"))) return true;
  }
  return false;
}

// Inserted identifiers need their upper-case form set, or word() would not recognise them and the
// emitter would treat an inserted FROM or LIMIT as an ordinary name.
Element tokenElement(Kind kind, std::string text) {
  Token t{kind, text};
  if (kind == Kind::Ident) t.up = upper(text);
  return Element{std::move(t), nullptr};
}

// Oracle numbers the rows as the WHERE clause passes them, before grouping,
// aggregation, DISTINCT and sorting: the limited rows come from a subquery
// over the level's single FROM item, which keeps its name.
void limitBeforeGrouping(Seq& s, const std::string& limit) {
  // "SELECT COUNT(*) FROM T WHERE A = 1 AND ROWNUM <= 10" arrives here without its ROWNUM
  // condition and becomes "SELECT COUNT(*) FROM (SELECT * FROM T WHERE A = 1 LIMIT 10 OFFSET 0)
  // T". Counting over a LIMIT at the end would limit the one result row and not the rows counted.
  // at() gives the first of the words at this level, or s.size().
  auto at = [&](std::size_t from, std::initializer_list<std::string_view> words) {
    for (std::size_t k = from; k < s.size(); ++k)
      for (std::string_view w : words)
        if (word(s[k], w)) return k;
    return s.size();
  };
  std::size_t f = at(0, {"FROM"});
  if (f == s.size()) throw Error("SQL: ROWNUM needs a FROM clause");
  // The source lies between f and fe and the WHERE clause between fe and we; without a WHERE the
  // two ends are equal. Everything from we on stays in the outer query.
  std::size_t fe = at(f + 1, {"WHERE", "GROUP", "ORDER", "HAVING", "WINDOW"});
  std::size_t we = fe < s.size() && word(s[fe], "WHERE")
                       ? at(fe + 1, {"GROUP", "ORDER", "HAVING", "WINDOW"})
                       : fe;
  std::vector<std::size_t> items;
  for (std::size_t k = f + 1; k < fe; ++k) {
    if (op(s[k], ",") || word(s[k], "JOIN"))
      throw Error(
          "SQL: ROWNUM over a join with ORDER BY, GROUP BY, DISTINCT or aggregates is not "
          "supported; limit the rows in a subquery");
    if (sig(s[k])) items.push_back(k);
  }
  if (items.empty()) throw Error("SQL: ROWNUM needs a FROM clause");
  // The subquery takes the alias the source had, or else the table's own name (EMPRESA for
  // ZEFRA_FIS__EMPRESA), so that qualified columns in the outer query still resolve. A subquery
  // without an alias stays without one.
  std::string alias;
  const Element& last = s[items.back()];
  if (items.size() >= 2 && !last.isGroup() &&
      (last.tok.kind == Kind::Quoted || (last.tok.kind == Kind::Ident && !reserved(last.tok.up))))
    alias = last.tok.text;
  else if (items.size() == 1 && !last.isGroup() && last.tok.kind == Kind::Ident)
    alias = last.tok.text.find("__") != std::string::npos
                ? last.tok.text.substr(last.tok.text.rfind("__") + 2)
                : last.tok.text;
  Seq inner;
  inner.push_back(tokenElement(Kind::Ident, "SELECT"));
  inner.push_back(tokenElement(Kind::Space, " "));
  inner.push_back(tokenElement(Kind::Op, "*"));
  inner.push_back(tokenElement(Kind::Space, " "));
  inner.push_back(tokenElement(Kind::Ident, "FROM"));
  for (std::size_t k = f + 1; k < we; ++k) inner.push_back(std::move(s[k]));
  inner.push_back(tokenElement(Kind::Space, " "));
  inner.push_back(tokenElement(Kind::Ident, "LIMIT"));
  inner.push_back(tokenElement(Kind::Space, " "));
  // The limit is finished text, possibly a whole CASE expression. As an Op token it is copied
  // unchanged by the emitter, where another kind could be translated a second time.
  inner.push_back(tokenElement(Kind::Op, limit));
  // An offset keeps SQLite from merging the subquery into the sorted query
  // (which would take the first rows after sorting).
  inner.push_back(tokenElement(Kind::Space, " "));
  inner.push_back(tokenElement(Kind::Ident, "OFFSET"));
  inner.push_back(tokenElement(Kind::Space, " "));
  inner.push_back(tokenElement(Kind::Number, "0"));
  // Each part of the old sequence is moved exactly once, into inner or into out; s holds emptied
  // elements until it is replaced at the end.
  Seq out;
  for (std::size_t k = 0; k <= f; ++k) out.push_back(std::move(s[k]));
  out.push_back(tokenElement(Kind::Space, " "));
  Element g;
  g.group = std::make_unique<Seq>(std::move(inner));
  out.push_back(std::move(g));
  if (!alias.empty()) {
    out.push_back(tokenElement(Kind::Space, " "));
    out.push_back(tokenElement(alias[0] == '"' ? Kind::Quoted : Kind::Ident, alias));
  }
  out.push_back(tokenElement(Kind::Space, " "));
  for (std::size_t k = we; k < s.size(); ++k) out.push_back(std::move(s[k]));
  s = std::move(out);
}

void addLimits(Seq& s, bool selectLevel, Emitter& em) {
  // Groups come first, so the subquery that limitBeforeGrouping() builds at this level is not
  // visited again. Groups that are not queries are entered too, since a subquery may sit inside an
  // argument list, but no limit is taken from their own level.
  for (Element& x : s)
    if (x.isGroup()) addLimits(*x.group, isSelect(*x.group), em);
  if (!selectLevel) return;
  std::string limit = takeRownum(s, em);
  if (limit.empty()) return;
  // A plain LIMIT at the end gives the same rows only when nothing regroups or reorders them after
  // the WHERE clause; otherwise the limit has to move inside.
  bool ordered = false;
  for (const Element& x : s)
    ordered =
        ordered || word(x, "GROUP") || word(x, "ORDER") || word(x, "HAVING") || word(x, "DISTINCT");
  if (ordered || aggregateIn(s)) return limitBeforeGrouping(s, limit);
  s.push_back(tokenElement(Kind::Space, " "));
  s.push_back(tokenElement(Kind::Ident, "LIMIT"));
  s.push_back(tokenElement(Kind::Space, " "));
  s.push_back(tokenElement(Kind::Op, limit));
}

// ---------------------------------------------------- running totals

using Sigs = std::vector<std::size_t>;  // indexes of a sequence's significant elements

// Lets the code below step from one meaningful element to the next as v[k], v[k + 1], without
// skipping blanks each time. The entries are positions in s, so they hold only while nothing is
// inserted or erased before them.
Sigs sigsOf(const Seq& s, std::size_t b = 0, std::size_t e = SIZE_MAX) {
  Sigs v;
  for (std::size_t i = b; i < std::min(e, s.size()); ++i)
    if (sig(s[i])) v.push_back(i);
  return v;
}

struct ColumnRef {
  std::string text;    // as written, a.b or b
  std::string column;  // b, upper-cased
};

// A column reference a.b or b starting at v[k]; k moves past it.
bool columnRef(const Seq& s, const Sigs& v, std::size_t& k, ColumnRef& out) {
  // Accepts unquoted names that are neither keywords nor calls, USER and SYSDATE included among
  // the calls. On failure k is unchanged, but out may already be partly filled, so the caller must
  // discard it.
  auto ident = [&](std::size_t j) {
    return j < v.size() && !s[v[j]].isGroup() && s[v[j]].tok.kind == Kind::Ident &&
           !reserved(s[v[j]].tok.up) && !s[v[j]].tok.call;
  };
  if (!ident(k)) return false;
  std::size_t n = k + 1;
  out.text = s[v[k]].tok.text;
  out.column = s[v[k]].tok.up;
  if (n < v.size() && op(s[v[n]], ".")) {
    if (!ident(n + 1)) return false;
    out.text += "." + s[v[n + 1]].tok.text;
    out.column = s[v[n + 1]].tok.up;
    n += 2;
  }
  if (n < v.size() && s[v[n]].isGroup()) return false;  // a call
  k = n;
  return true;
}

struct OrderTerm {
  ColumnRef ref;
  bool desc = false;
  bool nullsFirst = false;
  // Compares the column without its qualifier, so M.DATA equals DATA. That is sound because
  // streamRunningSums() accepts one source only, where a column name can mean just one thing.
  bool operator==(const OrderTerm& o) const {
    return ref.column == o.ref.column && desc == o.desc && nullsFirst == o.nullsFirst;
  }
};

// An ORDER BY list of plain columns from v[k] up to v[e]; k ends past it.
bool orderTerms(const Seq& s, const Sigs& v, std::size_t& k, std::size_t e,
                std::vector<OrderTerm>& out) {
  // Anything but plain columns makes it fail: a position such as ORDER BY 1, an expression or a
  // call. Directions and NULL places are resolved to flags, so that "D" and "D ASC NULLS LAST"
  // compare as equal.
  while (k < e) {
    OrderTerm t;
    if (!columnRef(s, v, k, t.ref)) return false;
    if (k < e && (word(s[v[k]], "ASC") || word(s[v[k]], "DESC"))) t.desc = word(s[v[k++]], "DESC");
    t.nullsFirst = t.desc;  // Oracle's default
    if (k < e && word(s[v[k]], "NULLS")) {
      if (k + 1 >= e || !(word(s[v[k + 1]], "FIRST") || word(s[v[k + 1]], "LAST"))) return false;
      t.nullsFirst = word(s[v[k + 1]], "FIRST");
      k += 2;
    }
    out.push_back(std::move(t));
    if (k < e && !op(s[v[k]], ",")) return false;
    if (k < e) ++k;
  }
  return !out.empty();
}

// SUM(c) OVER (PARTITION BY k, ... ORDER BY ... ROWS UNBOUNDED PRECEDING)
// in v[b..e) without its alias; e is where the alias starts.
struct Window {
  ColumnRef argument;
  std::vector<ColumnRef> keys;
  std::vector<OrderTerm> order;
};
bool runningWindow(const Seq& s, const Sigs& v, std::size_t b, std::size_t e, Window& w) {
  // The item must be exactly SUM, its argument, OVER and the window: four elements. A longer
  // expression such as a sum plus 1 is refused, since only the bare total can be replaced by a
  // value computed outside.
  if (e != b + 4 || !word(s[v[b]], "SUM") || !s[v[b + 1]].isGroup() || !word(s[v[b + 2]], "OVER") ||
      !s[v[b + 3]].isGroup())
    return false;
  const Seq& args = *s[v[b + 1]].group;
  Sigs a = sigsOf(args);
  std::size_t k = 0;
  if (!columnRef(args, a, k, w.argument) || k != a.size()) return false;
  const Seq& spec = *s[v[b + 3]].group;
  Sigs p = sigsOf(spec);
  k = 0;
  if (p.size() < 2 || !word(spec[p[0]], "PARTITION") || !word(spec[p[1]], "BY")) return false;
  for (k = 2;;) {
    ColumnRef r;
    if (!columnRef(spec, p, k, r)) return false;
    w.keys.push_back(std::move(r));
    if (k < p.size() && op(spec[p[k]], ",")) {
      ++k;
      continue;
    }
    break;
  }
  if (k + 1 >= p.size() || !word(spec[p[k]], "ORDER") || !word(spec[p[k + 1]], "BY")) return false;
  k += 2;
  // The order list must run right up to ROWS. A window without a ROWS frame fails here or below:
  // its default frame gives rows with equal order values the same total, which adding up row by
  // row would not.
  std::size_t rows = k;
  while (rows < p.size() && !word(spec[p[rows]], "ROWS")) ++rows;
  if (!orderTerms(spec, p, k, rows, w.order) || k != rows) return false;
  auto words = [&](std::initializer_list<std::string_view> ws) {
    std::size_t j = rows;
    for (std::string_view x : ws)
      if (j >= p.size() || !word(spec[p[j++]], x)) return false;
    return j == p.size();
  };
  return words({"ROWS", "UNBOUNDED", "PRECEDING"}) ||
         words({"ROWS", "BETWEEN", "UNBOUNDED", "PRECEDING", "AND", "CURRENT", "ROW"});
}

// Takes the running totals out of the outermost query when its rows come
// in each total's order: a single source, no grouping, DISTINCT, set
// operator or row limit, and an ORDER BY of plain columns that is the
// window's own, the partition keys first.
void streamRunningSums(Seq& s, TranslatedStatement& out) {
  // Each test that fails simply returns and leaves the window functions in the SQL, so a query
  // that does not qualify still gives its result. When it succeeds, each total becomes NULL in the
  // select list, and its argument and partition keys are added as trailing columns, described in
  // runningSums, from which the total is to be added up.
  const Sigs v = sigsOf(s);
  std::size_t sel = 0;
  if (v.empty()) return;
  // The bodies of the WITH list are groups, so the first SELECT at this level is that of the outer
  // query.
  if (word(s[v[0]], "WITH"))
    while (sel < v.size() && !word(s[v[sel]], "SELECT")) ++sel;
  if (sel >= v.size() || !word(s[v[sel]], "SELECT")) return;
  std::size_t from = 0, order = 0;
  for (std::size_t k = sel + 1; k < v.size(); ++k) {
    const Element& x = s[v[k]];
    for (std::string_view w : {"SELECT", "UNION", "INTERSECT", "MINUS", "EXCEPT", "GROUP", "HAVING",
                               "CONNECT", "START", "ROWNUM", "LIMIT", "OFFSET", "FETCH", "FOR",
                               "WINDOW", "DISTINCT", "UNIQUE", "JOIN", "QUALIFY"})
      if (word(x, w)) return;
    if (!from && word(x, "FROM")) from = k;
    if (from && word(x, "ORDER")) order = k;
  }
  if (!from || !order || order + 1 >= v.size() || !word(s[v[order + 1]], "BY")) return;
  // One source: a table or subquery and its alias.
  std::size_t sourceEnd = from + 1;
  while (sourceEnd < order && !word(s[v[sourceEnd]], "WHERE")) ++sourceEnd;
  // One element is a table or subquery, two are the same with an alias. A comma join has at least
  // three and is left alone.
  if (sourceEnd - from - 1 < 1 || sourceEnd - from - 1 > 2) return;
  std::vector<OrderTerm> finalOrder;
  std::size_t k = order + 2;
  if (!orderTerms(s, v, k, v.size(), finalOrder) || k != v.size()) return;

  // The select list, item by item: [begin, end) over v, end at the comma.
  std::vector<std::pair<std::size_t, std::size_t>> items;
  // i runs up to and including FROM, which closes the last item. An empty item means the list was
  // not understood, and nothing is changed.
  for (std::size_t b = sel + 1, i = b;; ++i) {
    if (i == from || op(s[v[i]], ",")) {
      if (i == b) return;
      items.emplace_back(b, i);
      if (i == from) break;
      b = i + 1;
    }
  }
  auto star = [&](std::size_t b, std::size_t e) { return op(s[v[e - 1]], "*") && e - b <= 3; };
  std::vector<std::string> aliases;
  // ORDER BY resolves a name to a select-list alias before a source column, so a sort on an alias
  // may follow computed values and not the column of that name. Such a query keeps its windows.
  for (auto [b, e] : items)
    if (!star(b, e) && e - b >= 2 && !s[v[e - 1]].isGroup() &&
        (s[v[e - 1]].tok.kind == Kind::Ident || s[v[e - 1]].tok.kind == Kind::Quoted))
      aliases.push_back(s[v[e - 1]].tok.kind == Kind::Ident ? s[v[e - 1]].tok.up
                                                            : s[v[e - 1]].tok.text);
  auto isAlias = [&](const ColumnRef& r) {
    return std::find(aliases.begin(), aliases.end(), r.column) != aliases.end();
  };
  for (const OrderTerm& t : finalOrder)
    if (isAlias(t.ref)) return;

  std::string appended;
  for (std::size_t n = 0; n < items.size(); ++n) {
    auto [b, e] = items[n];
    // alias ends up at the AS or, without one, at the alias itself, so that [b, alias) is the
    // expression. A total without an alias fails runningWindow(), because its last element is then
    // missing from the range.
    std::size_t alias = e - 1;
    if (alias > b && word(s[v[alias - 1]], "AS")) --alias;
    Window w;
    if (alias <= b || !runningWindow(s, v, b, alias, w) || w.order != finalOrder) continue;
    if (isAlias(w.argument)) continue;
    // The keys are the first terms of the order, in any order.
    std::vector<std::string> keys, first;
    // The rows of a partition must arrive together. PARTITION BY B, A with ORDER BY A, B, D
    // qualifies, since the two keys are the first two terms; ORDER BY D, A, B does not, because
    // partitions would alternate. Both lists are sorted to compare them as sets, with repeated
    // keys dropped.
    for (const ColumnRef& r : w.keys) keys.push_back(r.column);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() > w.order.size()) continue;
    for (std::size_t j = 0; j < keys.size(); ++j) first.push_back(w.order[j].ref.column);
    std::sort(first.begin(), first.end());
    if (keys != first) continue;
    TranslatedStatement::RunningSum r;
    // The item is located by counting the ones after it, since a star before it stands for an
    // unknown number of columns. A star after it makes that count unknown as well, and the total
    // stays in the SQL.
    for (std::size_t j = n + 1; j < items.size(); ++j) {
      if (star(items[j].first, items[j].second)) r.fromEnd = -1;
      if (r.fromEnd >= 0) ++r.fromEnd;
    }
    if (r.fromEnd < 0) continue;
    // Adds one hidden column and returns its position among the trailing ones, which is one less
    // than the number in its name.
    auto trail = [&](const ColumnRef& c) {
      appended += ", " + c.text + " \"ORA#" + std::to_string(out.trailing + 1) + "\"";
      return out.trailing++;
    };
    r.argument = trail(w.argument);
    for (const ColumnRef& c : w.keys) r.keys.push_back(trail(c));
    out.runningSums.push_back(std::move(r));
    // NULL takes the window's place; its alias stays.
    s[v[b]].tok = Token{Kind::Ident, "NULL", 0, false, "NULL"};
    // The rest of the window is blanked and not erased, so that the positions in v stay right for
    // the items still to come.
    for (std::size_t j = v[b] + 1; j <= v[b + 3]; ++j) s[j] = tokenElement(Kind::Space, "");
  }
  if (appended.empty()) return;
  // The added columns are read by the same lexer into elements and inserted just before FROM,
  // after the last use of v. They hold no parameters, so the name list stays empty; the blank at
  // the end separates them from FROM.
  std::vector<std::string> none;
  std::vector<Token> toks = lex(appended + " ", none);
  std::size_t at = 0;
  Seq extra = nest(toks, at, 0);
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(v[from]), std::make_move_iterator(extra.begin()),
           std::make_move_iterator(extra.end()));
}

// Doubles each single quote, so a'b is written as 'a''b' and remains one literal.
std::string sqlQuote(std::string_view v) {
  std::string r = "'";
  for (char c : v) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r + "'";
}

// Tells statements from procedure calls: COMMIT, or VALUES (1), has the same shape as a call, a
// word alone or with one group, and would otherwise be written as a SELECT of a function.
bool statementWord(const Element& x) {
  static const std::unordered_set<std::string_view> kWords = {
      "SELECT",  "WITH",     "INSERT",    "UPDATE",  "DELETE",  "CREATE", "DROP",   "ALTER",
      "REPLACE", "PRAGMA",   "VALUES",    "EXPLAIN", "ANALYZE", "VACUUM", "ATTACH", "DETACH",
      "COMMIT",  "ROLLBACK", "SAVEPOINT", "RELEASE", "REINDEX", "BEGIN",  "END"};
  return !x.isGroup() && x.tok.kind == Kind::Ident && kWords.count(x.tok.up) > 0;
}

// Handles one statement, outside or inside a block, and takes over its elements. The running sums
// are examined before addLimits() changes the tree, while a ROWNUM that rules them out can still
// be seen.
TranslatedStatement statement(Seq s) {
  trimSeq(s);
  TranslatedStatement out;
  std::size_t a = nextSig(s, 0);
  if (a >= s.size()) throw Error("SQL: empty statement");
  // SET ROLE r IDENTIFIED BY pw: the database checks the role's password.
  if (word(s[a], "SET")) {
    std::size_t r = nextSig(s, a + 1);
    if (r < s.size() && word(s[r], "ROLE")) {
      // nextSig() returns a start beyond the end unchanged, so when any of these parts is missing,
      // pw is past the end as well. That test comes first in the condition below and keeps the
      // others from reading outside the sequence.
      std::size_t name = nextSig(s, r + 1);
      std::size_t ident = nextSig(s, name + 1);
      std::size_t by = nextSig(s, ident + 1);
      std::size_t pw = nextSig(s, by + 1);
      if (pw >= s.size() || s[name].isGroup() || !word(s[ident], "IDENTIFIED") ||
          !word(s[by], "BY") || s[pw].isGroup() || nextSig(s, pw + 1) != s.size())
        throw Error("SQL: malformed SET ROLE statement");
      std::string pass = s[pw].tok.text;
      if (s[pw].tok.kind == Kind::Quoted || s[pw].tok.kind == Kind::String)
        pass = pass.substr(1, pass.size() - 2);
      Emitter em;
      std::string role = upper(s[name].tok.text);
      if (s[pw].tok.kind == Kind::Param) {
        out.sql = "SELECT ORA_SET_ROLE(" + sqlQuote(role) + ", " + em.element(s, pw) + ")";
        out.paramCount = em.maxParam;
      } else {
        out.sql = "SELECT ORA_SET_ROLE(" + sqlQuote(role) + ", " + sqlQuote(pass) + ")";
      }
      return out;
    }
  }
  Emitter em;
  mergeNames(s);
  // A procedure call: name or name(args) alone.
  if (!s[a].isGroup() && s[a].tok.kind == Kind::Ident && !statementWord(s[a])) {
    std::size_t g = nextSig(s, a + 1);
    // The name must be the whole statement, with at most one group after it. PKG__P(:A) becomes
    // SELECT PKG__P(?1), and a call without arguments gets empty parentheses.
    bool call = g >= s.size() || (s[g].isGroup() && nextSig(s, g + 1) == s.size());
    if (call) {
      std::string args = g < s.size() ? em.group(*s[g].group) : "()";
      out.sql = "SELECT " + upper(s[a].tok.text) + args;
      out.paramCount = em.maxParam;
      return out;
    }
  }
  bool sel = word(s[a], "SELECT") || word(s[a], "WITH");
  // The server adds running sums up exactly by itself.
  if (sel && !tPostgres) streamRunningSums(s, out);
  addLimits(s, sel, em);
  out.sql = em.seq(s, 0, s.size(), sel);
  out.paramCount = em.maxParam;
  return out;
}

// --------------------------------------------------- the PostgreSQL form

// Oracle's functions as the session's pg_temp functions (pg_temp is never
// searched for functions, so every call is qualified); aggregates and the
// functions whose server versions already behave as Oracle's keep them.
std::string pgFunction(const std::string& up) {
  // Expects the names the emitter wrote, such as ORA_SUBSTR, and returns "" when the name is to
  // stay as it is. ORA_SUM, ORA_FLOOR and ORA_CEIL lose their four-character prefix and become the
  // server's own functions. Any pg_temp name returned also marks the statement as using the
  // session, which keeps it off the read replica.
  static const std::unordered_set<std::string_view> kOwn = {
      "ORA_ADD",   "ORA_SUB",    "ORA_NUM",   "ORA_USER",  "ORA_SYSDATE",  "ORA_SUBSTR",
      "ORA_INSTR", "ORA_TRIM",   "ORA_LTRIM", "ORA_RTRIM", "ORA_REPLACE",  "ORA_UPPER",
      "ORA_LOWER", "ORA_LENGTH", "ORA_ROUND", "ORA_MOD",   "ORA_SET_ROLE", "ORA_TXT"};
  static const std::unordered_set<std::string_view> kOracle = {
      "NVL",  "NVL2", "TO_CHAR",    "TO_NUMBER", "TO_DATE",  "TRUNC", "CHR",
      "LPAD", "RPAD", "ADD_MONTHS", "LAST_DAY",  "GREATEST", "LEAST"};
  if (up == "ORA_SUM" || up == "ORA_FLOOR" || up == "ORA_CEIL") return up.substr(4);
  std::string r;
  if (kOwn.count(up))
    r = "pg_temp." + up;
  else if (kOracle.count(up))
    r = "pg_temp.ORA_" + up;
  else if (up == "DBMS_SESSION__SET_ROLE")
    r = "pg_temp.ORA_DBMS_SET_ROLE";
  if (!r.empty()) tSessionUse = true;
  return r;
}

// A merged schema-qualified name back in the server's form: tables and
// views keep their schema (ZEFRA_FIS.EMPRESA), a package's functions live in
// the schema OWNER__PACKAGE, and the IN-list is the session's own table.
std::string pgName(const std::string& up) {
  // The last double underscore becomes the dot: ZEFRA_FIS__EMPRESA gives ZEFRA_FIS.EMPRESA, and
  // ZEFRA__PKG__F gives ZEFRA__PKG.F. A name with two separators is a package's function and ties
  // the statement to the session; one with a single separator does not. Names without a known
  // schema come back unchanged.
  if (up == "DUAL") tSessionUse = true;
  const std::size_t first = up.find("__");
  if (first == std::string::npos || !isSchema(up.substr(0, first))) return up;
  if (up == "ZEFRA__CLAUSULA_IN") {
    tSessionUse = true;
    return "pg_temp.CLAUSULA_IN";
  }
  const std::size_t last = up.rfind("__");
  if (last != first) tSessionUse = true;  // a package's function
  std::string r = up;
  r.replace(last, 2, ".");
  return r;
}

// Writes one level of the reread text and calls itself for the groups. before is the previous
// significant element, -1 at the start of the level. A branch that consumes more than its own
// element moves i itself; the others write a name and let the group after it come in the next
// round.
std::string pgText(const Seq& s, std::size_t b, std::size_t e) {
  std::string out;
  bool inFrom = false;       // in this level's FROM list
  std::ptrdiff_t last = -1;  // the significant element before this one
  for (std::size_t i = b; i < e; ++i) {
    const Element& x = s[i];
    const std::ptrdiff_t before = last;
    if (sig(x)) last = static_cast<std::ptrdiff_t>(i);
    if (word(x, "FROM")) inFrom = true;
    // The words that make up a join leave the FROM list open, as do JOIN, ON and AS; any other
    // keyword closes it. Without this, a comma in a later clause would make a subquery after it
    // look like a source.
    if (!x.isGroup() && x.tok.kind == Kind::Ident && x.tok.up != "FROM" && reserved(x.tok.up) &&
        x.tok.up != "JOIN" && x.tok.up != "ON" && x.tok.up != "AS")
      inFrom = x.tok.up == "LEFT" || x.tok.up == "RIGHT" || x.tok.up == "INNER" ||
                       x.tok.up == "OUTER" || x.tok.up == "CROSS" || x.tok.up == "FULL" ||
                       x.tok.up == "NATURAL"
                   ? inFrom
                   : false;
    if (x.isGroup()) {
      out += "(" + pgText(*x.group, 0, x.group->size()) + ")";
      // Oracle lets a subquery in FROM go without an alias; the server
      // does not.
      const Seq& g = *x.group;
      const std::size_t first = nextSig(g, 0);
      const bool query = first < g.size() && (word(g[first], "SELECT") || word(g[first], "WITH"));
      const bool source = before >= 0 && (word(s[static_cast<std::size_t>(before)], "FROM") ||
                                          word(s[static_cast<std::size_t>(before)], "JOIN") ||
                                          (inFrom && op(s[static_cast<std::size_t>(before)], ",")));
      const std::size_t nx = nextSig(s, i + 1);
      const bool aliased = nx < e && !s[nx].isGroup() &&
                           ((s[nx].tok.kind == Kind::Ident && !reserved(s[nx].tok.up)) ||
                            s[nx].tok.kind == Kind::Quoted || word(s[nx], "AS"));
      // The element's position makes the alias unique within its level, for instance ORA_FROM_12,
      // so two unnamed subqueries in one FROM list do not clash.
      if (query && source && !aliased) out += " ORA_FROM_" + std::to_string(i) + " ";
      continue;
    }
    const Token& t = x.tok;
    const std::size_t nx = nextSig(s, i + 1);
    const bool groupNext = nx < e && s[nx].isGroup();
    const bool dotBefore = i > 0 && op(s[i - 1], ".");
    if (t.kind == Kind::Ident && groupNext && !dotBefore && t.up == "ORA_CONCAT") {
      // || takes any type: each operand goes as Oracle's text of it.
      const Seq& g = *s[nx].group;
      tSessionUse = true;
      out += "pg_temp.ORA_CONCAT(";
      std::size_t from = 0;
      // Splits at the commas of this level, one step past the end to close the last operand:
      // ORA_CONCAT(A,?1) becomes pg_temp.ORA_CONCAT(pg_temp.ORA_TXT(A),pg_temp.ORA_TXT($1)). from
      // is 0 only for the first operand, which is why it decides about the comma.
      for (std::size_t k = 0; k <= g.size(); ++k)
        if (k == g.size() || op(g[k], ",")) {
          if (from) out += ",";
          out += "pg_temp.ORA_TXT(" + pgText(g, from, k) + ")";
          from = k + 1;
        }
      out += ")";
      i = nx;
      continue;
    }
    if (t.kind == Kind::Ident && groupNext && !dotBefore) {
      const std::string f = pgFunction(t.up);
      if (!f.empty()) {
        out += f;
        continue;
      }
    }
    // Applies to a WITH that opens its level, the outermost or a subquery's. The server accepts
    // RECURSIVE also when no member refers to itself, so nothing has to be checked.
    if (t.kind == Kind::Ident && t.up == "WITH" && before < 0 &&
        !(nx < e && word(s[nx], "RECURSIVE"))) {
      // Oracle's WITH may refer to itself; the server's must say so.
      out += "WITH RECURSIVE";
      continue;
    }
    if (t.kind == Kind::Ident && t.up == "IS" && groupNext) {
      out += "IS NOT DISTINCT FROM";  // DECODE's match of NULL with NULL
      continue;
    }
    if (t.kind == Kind::Ident && !dotBefore) {
      out += pgName(t.up);
      continue;
    }
    // The lexer reads ?3 as an operator and a number. Changing the operator alone gives $3, the
    // server's form, with the numbering unchanged.
    if (t.kind == Kind::Op && t.text == "?" && i + 1 < e && !s[i + 1].isGroup() &&
        s[i + 1].tok.kind == Kind::Number) {
      out += "$";
      continue;
    }
    out += t.text;
  }
  return out;
}

// The SQLite form of a statement, reread and rewritten for the server.
void pgStatement(TranslatedStatement& st) {
  // The text holds ?N and no named parameters any more, so the name list passed to the lexer is a
  // throwaway.
  std::vector<std::string> none;
  std::vector<Token> toks = lex(st.sql, none);
  std::size_t at = 0;
  Seq s = nest(toks, at, 0);
  // The flag is cleared before the text is written and read right after, so that it speaks of this
  // statement alone and not of an earlier one in the same block.
  tSessionUse = false;
  st.sql = pgText(s, 0, s.size());
  const bool sessionUse = tSessionUse;
  const std::size_t a = nextSig(s, 0);
  // A FOR at the outer level, as in FOR UPDATE, locks rows, which a read-only standby refuses.
  bool locks = false;
  for (std::size_t i = 0; i < s.size(); ++i) locks = locks || word(s[i], "FOR");
  st.replicaSafe =
      !sessionUse && a < s.size() && (word(s[a], "SELECT") || word(s[a], "WITH")) && !locks;
}

}  // namespace

Translation translate(std::string_view oracleSql, Target target) {
  // Sets the target for the duration of this call and restores the old value on the way out, also
  // when a translation error is thrown. Otherwise a failed PostgreSQL translation would leave the
  // thread writing that form for SQLite.
  struct Flag {
    explicit Flag(bool on) : old(tPostgres) { tPostgres = on; }
    ~Flag() { tPostgres = old; }
    bool old;
  } flag(target == Target::PostgreSQL);
  Translation t = translate(oracleSql);
  if (target == Target::PostgreSQL)
    for (TranslatedStatement& st : t.statements) pgStatement(st);
  return t;
}

// One name list serves the whole text, so in a block ?2 means the same parameter in each
// statement, and a statement may use numbers that do not start at 1.
Translation translate(std::string_view oracleSql) {
  Translation t;
  std::vector<Token> toks = lex(oracleSql, t.params);
  std::size_t i = 0;
  Seq all = nest(toks, i, 0);
  refuse(all);
  std::size_t a = nextSig(all, 0);
  if (a < all.size() && word(all[a], "DECLARE"))
    throw Error("SQL: blocks with DECLARE are not supported");
  if (a < all.size() && word(all[a], "BEGIN")) {
    std::size_t nb = nextSig(all, a + 1);
    // BEGIN alone, BEGIN TRANSACTION and BEGIN followed by a semicolon start a transaction and are
    // handled below as ordinary statements; anything else after BEGIN makes it a block.
    bool transaction = nb >= all.size() || word(all[nb], "TRANSACTION") || op(all[nb], ";");
    if (!transaction) {
      t.block = true;
      trimSeq(all);
      std::size_t last = all.size();
      std::ptrdiff_t endIdx = prevSig(all, static_cast<std::ptrdiff_t>(last) - 1);
      if (endIdx < 0 || !word(all[static_cast<std::size_t>(endIdx)], "END"))
        throw Error("SQL: block without END");
      Seq cur;
      for (std::size_t k = a + 1; k < static_cast<std::size_t>(endIdx); ++k) {
        if (op(all[k], ";")) {
          // Pieces holding nothing but blanks or comments are skipped, so doubled semicolons do no
          // harm. The last statement may lack its semicolon and is added after the loop.
          if (nextSig(cur, 0) < cur.size()) t.statements.push_back(statement(std::move(cur)));
          cur.clear();
        } else {
          cur.push_back(std::move(all[k]));
        }
      }
      if (nextSig(cur, 0) < cur.size()) t.statements.push_back(statement(std::move(cur)));
      if (t.statements.empty()) throw Error("SQL: empty block");
      return t;
    }
  }
  trimSeq(all);
  // trimSeq() has removed the closing semicolons, so one that is left separates two statements.
  for (const Element& x : all)
    if (op(x, ";")) throw Error("SQL: more than one statement; use a BEGIN ... END block");
  t.statements.push_back(statement(std::move(all)));
  return t;
}

namespace {

// The few tokens of a translated statement that tell what a parameter is
// compared with: names (the last part of a dotted one), ?N, operators,
// punctuation; literals and comments only separate them.
struct Piece {
  enum Kind { Name, Param, Op, Other } kind;
  std::string text;  // Name: upper case; Op and Other: as written
  int param = 0;     // Param: N of ?N
};

// A much coarser reader than lex(), for text that has already been translated. It recognises
// parameters in the ?N form, and it does not throw: an unclosed comment or quote simply runs to
// the end.
std::vector<Piece> pieces(std::string_view s) {
  std::vector<Piece> out;
  auto isName = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const std::size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '\'') {
      for (++i; i < s.size(); ++i)
        if (s[i] == '\'') {
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            ++i;
          } else {
            ++i;
            break;
          }
        }
      out.push_back({Piece::Other, "'"});
    } else if (c == '"') {
      // The quotes are dropped and the name is upper-cased, so that it can be compared with
      // upper-case column names just like an unquoted one.
      const std::size_t end = s.find('"', i + 1);
      const std::size_t stop = end == std::string_view::npos ? s.size() : end;
      std::string name(s.substr(i + 1, stop - i - 1));
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      out.push_back({Piece::Name, std::move(name)});
      i = stop + 1;
    } else if (c == '?') {
      // A question mark without digits gets number 0, which no parameter has, so it is ignored
      // when parameters are marked.
      std::size_t j = i + 1;
      int n = 0;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
        n = n * 10 + (s[j++] - '0');
      out.push_back({Piece::Param, "?", n});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < s.size() && (isName(s[i]) || s[i] == '.')) ++i;
      out.push_back({Piece::Other, "0"});
    } else if (isName(c)) {
      std::size_t j = i;
      while (j < s.size() && isName(s[j])) ++j;
      std::string name(s.substr(i, j - i));
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      out.push_back({Piece::Name, std::move(name)});
      i = j;
    } else {
      // The first match wins, so the two-character operators have to stand before the single ones;
      // otherwise <= would be read as < and =, and the parameter after it would no longer be next
      // to the operator.
      static const std::array<std::string_view, 8> ops = {
          "<=", ">=", "<>", "!=", "==", "=", "<", ">"};
      bool matched = false;
      for (std::string_view o : ops)
        if (s.substr(i, o.size()) == o) {
          out.push_back({Piece::Op, std::string(o)});
          i += o.size();
          matched = true;
          break;
        }
      if (!matched) out.push_back({Piece::Other, std::string(1, c)});
      // A matched operator has already moved i past itself, so this step, meant for the other
      // characters, is taken back on the next line.
      ++i;
      if (matched) --i;
    }
  }
  return out;
}

// A position outside the list gives false, so callers may look at k - 1 or k + 2 without testing
// bounds first. An empty text accepts any piece of the kind.
bool is(const std::vector<Piece>& p, std::ptrdiff_t k, Piece::Kind kind,
        std::string_view text = {}) {
  if (k < 0 || k >= static_cast<std::ptrdiff_t>(p.size())) return false;
  const Piece& x = p[static_cast<std::size_t>(k)];
  return x.kind == kind && (text.empty() || x.text == text);
}

// Keywords arrive as Name pieces like columns do. Those listed here are ruled out before the
// caller's isDateColumn is asked about them.
const std::unordered_set<std::string_view> kNotColumns = {
    "AND",  "OR",   "NOT",    "WHERE",  "ON",      "WHEN",   "THEN",
    "ELSE", "CASE", "END",    "SELECT", "BETWEEN", "IN",     "IS",
    "NULL", "LIKE", "HAVING", "SET",    "VALUES",  "RETURN", "EXISTS"};

}  // namespace

// Entry N - 1 of the result stands for ?N. A parameter is marked as soon as one comparison in any
// of the statements sets it against a date column, and later uses do not clear it: with DATA a
// date column, "DATA >= ?1 AND CODIGO = ?2" gives true, false.
std::vector<bool> dateComparedParams(const Translation& t,
                                     const std::function<bool(std::string_view)>& isDateColumn) {
  std::vector<bool> marked(t.params.size(), false);
  auto mark = [&](const Piece& x) {
    if (x.param >= 1 && static_cast<std::size_t>(x.param) <= marked.size())
      marked[static_cast<std::size_t>(x.param - 1)] = true;
  };
  for (const TranslatedStatement& st : t.statements) {
    const std::vector<Piece> p = pieces(st.sql);
    const auto n = static_cast<std::ptrdiff_t>(p.size());
    // A column: a name that is not a keyword and not called.
    auto columnAt = [&](std::ptrdiff_t k) {
      // For a dotted column k has to point at the last part, because the parts are separate
      // pieces. Being followed by a parenthesis means a function call, whose result need not be a
      // date.
      return is(p, k, Piece::Name) && !is(p, k + 1, Piece::Other, "(") &&
             !kNotColumns.count(p[static_cast<std::size_t>(k)].text) &&
             isDateColumn(p[static_cast<std::size_t>(k)].text);
    };
    // The parameter of an operand: ?N itself, or the first argument of
    // NVL(?N, ...) and its kin, which yield it when it is not null.
    auto paramAt = [&](std::ptrdiff_t k) -> const Piece* {
      if (is(p, k, Piece::Param)) return &p[static_cast<std::size_t>(k)];
      if (is(p, k, Piece::Name) && is(p, k + 1, Piece::Other, "(") && is(p, k + 2, Piece::Param)) {
        const std::string& f = p[static_cast<std::size_t>(k)].text;
        if (f == "NVL" || f == "ORA_NVL" || f == "IFNULL" || f == "COALESCE")
          return &p[static_cast<std::size_t>(k + 2)];
      }
      return nullptr;
    };
    for (std::ptrdiff_t k = 0; k < n; ++k) {
      if (is(p, k, Piece::Op)) {
        // column op param, param op column (a dotted column: its last part).
        if (columnAt(k - 1))
          if (const Piece* x = paramAt(k + 1)) mark(*x);
        // Here the parameter has to stand alone on the left. On the right the column may be
        // dotted, so c steps over each "name ." pair: in ?1 <= M.DATA it moves from M to DATA
        // before the column is tested.
        if (is(p, k - 1, Piece::Param)) {
          std::ptrdiff_t c = k + 1;
          while (is(p, c, Piece::Name) && is(p, c + 1, Piece::Other, ".")) c += 2;
          if (columnAt(c)) mark(p[static_cast<std::size_t>(k - 1)]);
        }
      } else if (is(p, k, Piece::Name, "BETWEEN")) {
        // In "DATA NOT BETWEEN ?1 AND ?2" the column stands one piece further back, before NOT.
        const std::ptrdiff_t c = is(p, k - 1, Piece::Name, "NOT") ? k - 2 : k - 1;
        if (!columnAt(c)) continue;
        if (const Piece* x = paramAt(k + 1)) mark(*x);
        // Looks for the AND that belongs to this BETWEEN. Parentheses are counted so that one
        // inside an argument of the lower bound is passed over; a closing parenthesis that takes
        // the count below 0 ends the expression, and the search with it.
        int depth = 0;
        for (std::ptrdiff_t j = k + 1; j < n; ++j) {
          if (is(p, j, Piece::Other, "(")) ++depth;
          if (is(p, j, Piece::Other, ")")) --depth;
          if (depth < 0) break;
          if (depth == 0 && is(p, j, Piece::Name, "AND")) {
            if (const Piece* x = paramAt(j + 1)) mark(*x);
            break;
          }
        }
      } else if (is(p, k, Piece::Name, "IN") && is(p, k + 1, Piece::Other, "(")) {
        const std::ptrdiff_t c = is(p, k - 1, Piece::Name, "NOT") ? k - 2 : k - 1;
        if (!columnAt(c)) continue;
        // Reads up to the first closing parenthesis and marks the parameters that directly follow
        // the opening one or a comma. In IN (?1, A + ?2) only ?1 is marked, since the other is
        // part of an expression.
        for (std::ptrdiff_t j = k + 2; j < n && !is(p, j, Piece::Other, ")"); ++j)
          if (is(p, j, Piece::Param) &&
              (is(p, j - 1, Piece::Other, "(") || is(p, j - 1, Piece::Other, ",")))
            mark(p[static_cast<std::size_t>(j)]);
      }
    }
  }
  return marked;
}

}  // namespace db
