/*
 * Gives an SQLite connection Oracle's SQL functions, so that queries written for Oracle get its
 * NULL, number, date and text rules. registerOracleFunctions installs the table of functions with
 * one ConnectionState as user data; prepareSession then adds the temp table ORA_SESSION, its
 * triggers and DUAL, and must come second because it creates the triggers only if
 * ORA_SESSION_CHANGED is registered. A write to ORA_SESSION fires a trigger that marks the
 * ConnectionState stale, and the values are read again from the table later. The SQL functions
 * share a few helpers that classify arguments, convert them and set results. Dates pass between
 * functions as text.
 */
#include "db/oracle_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "db/error.h"
#include "db/exact_sum.h"
#include "db/names.h"
#include "db/number_format.h"
#include "db/value.h"

namespace db {

// Finalizing a null statement does nothing, so this also holds when reload() never prepared one.
// It has to run before the connection is closed: sqlite3_close refuses with SQLITE_BUSY while a
// statement is still open.
ConnectionState::~ConnectionState() {
  sqlite3_finalize(readStmt_);
}

// Rebuilds the in-memory copy of ORA_SESSION from nothing: the separators first fall back to '.'
// and ',', so a deleted setting does not linger. The statement is prepared once and kept for later
// reloads. When the prepare fails the method returns before stale_ is cleared, so the state does
// not count as loaded.
void ConnectionState::reload() {
  values_.clear();
  decimal_ = '.';
  group_ = ',';
  if (!readStmt_ && sqlite3_prepare_v3(handle, "SELECT NAME, VALUE FROM temp.ORA_SESSION", -1,
                                       SQLITE_PREPARE_PERSISTENT, &readStmt_, nullptr) != SQLITE_OK)
    return;  // no session table yet: nothing set
  while (sqlite3_step(readStmt_) == SQLITE_ROW) {
    // A row with a NULL name or value counts as not set; session() will report false for it.
    if (sqlite3_column_type(readStmt_, 0) == SQLITE_NULL ||
        sqlite3_column_type(readStmt_, 1) == SQLITE_NULL)
      continue;
    auto col = [&](int c) {
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(readStmt_, c)),
                         static_cast<std::size_t>(sqlite3_column_bytes(readStmt_, c)));
    };
    values_.emplace_back(col(0), col(1));
  }
  // Ends the read so that the statement can run again and holds no read transaction open in
  // between.
  sqlite3_reset(readStmt_);
  // Cleared before the session() call below, because session() itself goes through refresh().
  stale_ = false;
  std::string nls;
  // The first byte is the decimal character and the second the group: ",." makes 1234.5 read as
  // 1.234,5. A value shorter than two bytes leaves the defaults in place.
  if (session("NLS_NUMERIC_CHARACTERS", nls) && nls.size() >= 2) {
    decimal_ = nls[0];
    group_ = nls[1];
  }
}

// Looks a setting up by its exact name, case included. When it is not there the result is false
// and `out` keeps what it held, so callers can fall back to a default of their own.
bool ConnectionState::session(const char* name, std::string& out) {
  refresh();
  for (const auto& [n, v] : values_)
    if (n == name) {
      out = v;
      return true;
    }
  return false;
}

namespace {

// The user data is the pointer given at registration, so this works only inside functions
// registered with a ConnectionState.
ConnectionState* stateOf(sqlite3_context* ctx) {
  return static_cast<ConnectionState*>(sqlite3_user_data(ctx));
}

NumericSeparators separators(sqlite3_context* ctx) {
  ConnectionState* st = stateOf(ctx);
  NumericSeparators s;
  s.decimal = st->decimal();
  s.group = st->group();
  return s;
}

// The NULL test for arguments: an empty text counts as NULL, as in Oracle. Functions that search
// or repeat a text rely on it, since after this check a text argument has at least one byte.
bool isNull(sqlite3_value* v) {
  int t = sqlite3_value_type(v);
  return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}
// Goes by the storage type, not the content: the text '12' is not numeric here and has to pass
// through asNumber().
bool isNumeric(sqlite3_value* v) {
  int t = sqlite3_value_type(v);
  return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}
// Views SQLite's own buffer without copying, so the view lasts only as long as the argument and
// must not outlive the call. The text is fetched before its byte count, because fetching may
// convert the value.
std::string_view text(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p),
                              static_cast<std::size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

// Oracle returns NULL where the result would be an empty string.
void resultText(sqlite3_context* ctx, std::string_view s) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so callers may pass views of local
  // strings or of their arguments.
  if (s.empty())
    sqlite3_result_null(ctx);
  else
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void resultError(sqlite3_context* ctx, const std::string& msg) {
  sqlite3_result_error(ctx, msg.c_str(), static_cast<int>(msg.size()));
}

// A value's text as Oracle converts it implicitly (numbers in the session's
// decimal character, no trailing zeros).
std::string asText(sqlite3_context* ctx, sqlite3_value* v) {
  if (isNumeric(v)) return oracleNumberText(sqlite3_value_double(v), separators(ctx).decimal);
  return std::string(text(v));
}

// The same without a copy when the value is text already: the functions
// that run once per report line (TRIM, SUBSTR, ||) read it in place.
class TextOf {
 public:
  // For a number the view points into buf_, for a text into SQLite's buffer. Either way the object
  // must stay alive while its view is in use.
  TextOf(sqlite3_context* ctx, sqlite3_value* v) {
    if (isNumeric(v)) {
      buf_ = oracleNumberText(sqlite3_value_double(v), separators(ctx).decimal);
      view_ = buf_;
    } else {
      view_ = text(v);
    }
  }
  std::string_view view() const { return view_; }

 private:
  std::string buf_;
  std::string_view view_;
};

// A text is read with the session's decimal character: with ',' the text '1,5' gives 1.5. nullopt
// means the text is no number; callers test for NULL first, so they can raise ORA-01722 on
// nullopt.
std::optional<double> asNumber(sqlite3_context* ctx, sqlite3_value* v) {
  if (isNumeric(v)) return sqlite3_value_double(v);
  return parseOracleNumber(text(v), separators(ctx).decimal);
}

// Only a non-empty text can be a date. A number such as 20240101 is refused here and stays a
// number, which is how TRUNC, + and - tell the two apart.
std::optional<DateTime> asDate(sqlite3_value* v) {
  if (isNull(v) || isNumeric(v)) return std::nullopt;
  return DateTime::parse(text(v));
}

void resultDate(sqlite3_context* ctx, const DateTime& d) {
  std::string s = d.iso();
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// ------------------------------------------------------------- UTF-8

std::size_t charLen(unsigned char c) {
  // Tells the length of a character from the high bits of its first byte: 0xC3 >> 5 is 6, so 2
  // bytes; 0xE2 >> 4 is 14, so 3. A stray continuation byte or an invalid byte counts as one
  // character, so that loops over the text always move on.
  return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
}

// Byte offsets of each character start, plus the end.
std::vector<std::size_t> charStarts(std::string_view s) {
  // The result has one entry more than there are characters, so character k spans r[k] to r[k + 1]
  // even at the end. "aé" is the bytes 61 C3 A9 and gives 0, 1, 3.
  std::vector<std::size_t> r;
  for (std::size_t i = 0; i < s.size(); i += charLen(static_cast<unsigned char>(s[i])))
    r.push_back(i);
  r.push_back(s.size());
  return r;
}

// The same walk as charStarts() without building the list.
std::size_t countChars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += charLen(static_cast<unsigned char>(s[i]))) ++n;
  return n;
}

// Case mapping of ASCII and Latin-1 letters (the accented letters of
// Portuguese and Spanish), which SQLite's own upper()/lower() leave alone.
std::string mapCase(std::string_view s, bool toUpper) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Outside a to z and A to Z an ASCII byte passes through; in lower case 'A' (65) becomes 'a'
      // (97) by adding 32.
      r += toUpper ? upperChar(static_cast<char>(c))
                   : (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
    } else if (c == 0xC3 && i + 1 < s.size()) {
      // Lead byte C3 covers U+00C0 to U+00FF, where upper and lower case lie 0x20 apart. é is C3
      // A9: 0xC0 + 0x29 is 0xE9, less 0x20 is 0xC9, written back as C3 89. The signs × (D7) and ÷
      // (F7) sit among the letters and are left out, as are ß and ÿ, whose capitals lie outside
      // this range.
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      unsigned cp = 0xC0 + (d & 0x3F);
      if (toUpper && cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) cp -= 0x20;
      if (!toUpper && cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) cp += 0x20;
      r += static_cast<char>(0xC3);
      r += static_cast<char>(0x80 | (cp & 0x3F));
      // The second byte has been used up here; the loop's own step passes the first.
      ++i;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

// ------------------------------------------------------------ scalars

void fnDecode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // argv holds the expression, then search and result pairs, then perhaps a default. The first
  // matching pair wins and its result goes out with its own type.
  sqlite3_value* e = argv[0];
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    sqlite3_value* s = argv[i];
    bool match;
    if (isNull(e) || isNull(s)) {
      match = isNull(e) && isNull(s);  // DECODE matches NULL with NULL
    } else if (isNumeric(e) || isNumeric(s)) {
      // One number among the two is enough to compare as numbers. A text that does not convert is
      // simply no match, not an error, so DECODE(1, 'x', ...) goes on to the next pair.
      auto a = asNumber(ctx, e), b = asNumber(ctx, s);
      match = a && b && *a == *b;
    } else {
      match = text(e) == text(s);
    }
    if (match) {
      sqlite3_result_value(ctx, argv[i + 1]);
      return;
    }
  }
  // The loop stops where no full pair is left. With 6 arguments it visits i = 1 and 3 and ends at
  // 5, which is the default; with 5 arguments it ends at 5 too, and the result is NULL.
  if (i < argc)
    sqlite3_result_value(ctx, argv[i]);
  else
    sqlite3_result_null(ctx);
}

void fnNvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The chosen argument is passed on unchanged, so its type stays; an empty text is replaced like
  // a NULL.
  sqlite3_result_value(ctx, isNull(argv[0]) ? argv[1] : argv[0]);
}

void fnNvl2(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, isNull(argv[0]) ? argv[2] : argv[1]);
}

void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // NULL arguments add nothing, so 'a' || NULL || 'b' gives 'ab'. Only when nothing at all is left
  // does resultText() return NULL.
  std::string r;
  for (int i = 0; i < argc; ++i)
    if (!isNull(argv[i])) r += TextOf(ctx, argv[i]).view();
  resultText(ctx, r);
}

// The last number a mask turned into text, kept by SQLite with a constant
// mask for the statement's run: a report's group column formats the same
// account on every one of its lines.
struct LastNumberText {
  // The value, the mask and both separators form the key. The separators belong to it because the
  // session can change them while the entry is kept.
  double value;
  std::string mask;
  NumericSeparators sep;
  std::string text;
  bool matches(double v, std::string_view m, NumericSeparators s) const {
    // Bit for bit, so that -0 and 0 are told apart.
    return std::memcmp(&v, &value, sizeof v) == 0 && m == mask && s.decimal == sep.decimal &&
           s.group == sep.group;
  }
};

void fnToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // A NULL or empty mask is treated like a missing one.
  std::string_view fmt = argc > 1 && !isNull(argv[1]) ? text(argv[1]) : std::string_view();
  try {
    // The mask decides what the first argument must be: without a digit position it is a date
    // mask, and the argument has to be a date text.
    if (!fmt.empty() && !isNumberMask(fmt)) {
      auto d = asDate(argv[0]);
      if (!d) return resultError(ctx, "ORA-01841: TO_CHAR: not a date: " + asText(ctx, argv[0]));
      return resultText(ctx, formatDate(*d, fmt));
    }
    if (fmt.empty()) {
      // A text without a mask is returned as it stands, with no attempt to read it as a number or
      // date.
      if (!isNumeric(argv[0])) return resultText(ctx, text(argv[0]));
      return resultText(ctx, asText(ctx, argv[0]));
    }
    auto n = asNumber(ctx, argv[0]);
    if (!n) return resultError(ctx, "ORA-01722: invalid number");
    const NumericSeparators sep = separators(ctx);
    // The entry hangs on argument 1, the mask. SQLite gives null back when it has kept nothing,
    // for instance because the mask is not a constant; the number is then formatted afresh.
    if (const auto* u = static_cast<const LastNumberText*>(sqlite3_get_auxdata(ctx, 1));
        u && u->matches(*n, fmt, sep))
      return resultText(ctx, u->text);
    auto* u = new LastNumberText{*n, std::string(fmt), sep, formatNumber(*n, fmt, sep)};
    // The result is set before the entry is handed over: SQLite may call the destructor at once,
    // even inside sqlite3_set_auxdata, and u must not be touched after that.
    resultText(ctx, u->text);
    sqlite3_set_auxdata(ctx, 1, u, [](void* p) { delete static_cast<LastNumberText*>(p); });
  } catch (const Error& e) {
    // formatNumber() throws on an invalid mask. The exception has to end here, since it must not
    // unwind through SQLite's C code.
    resultError(ctx, e.what());
  }
}

void fnToNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // A number is returned as it came, so an integer stays an integer and the mask is not looked at.
  if (isNumeric(argv[0])) return sqlite3_result_value(ctx, argv[0]);
  NumericSeparators sep = separators(ctx);
  std::string t(text(argv[0]));
  if (argc > 1 && !isNull(argv[1])) {
    // With a mask, group separators are allowed and dropped.
    std::string_view fmt = text(argv[1]);
    if (fmt.find('G') != std::string_view::npos || fmt.find('g') != std::string_view::npos ||
        fmt.find(',') != std::string_view::npos) {
      // A literal ',' in the mask fixes the group character; otherwise G takes it from the
      // session. '1,234.50' with '9,999.99' loses its comma and is read with '.', giving 1234.5.
      // With session characters ",." the text '1.234,50' and the mask '9G999D99' give the same
      // number.
      char g = fmt.find(',') != std::string_view::npos ? ',' : sep.group;
      std::string r;
      for (char c : t)
        if (c != g) r += c;
      t = r;
      if (g == ',' && fmt.find('.') != std::string_view::npos) sep.decimal = '.';
    } else if (fmt.find('.') != std::string_view::npos) {
      // A literal '.' in the mask overrides the session's decimal character for this call.
      sep.decimal = '.';
    }
  }
  auto n = parseOracleNumber(t, sep.decimal);
  if (!n) return resultError(ctx, "ORA-01722: invalid number");
  sqlite3_result_double(ctx, *n);
}

void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // Without a mask the text is tried first in the form DateTime::parse() takes, then as day,
  // month, year and time.
  std::string t = std::string(text(argv[0]));
  std::optional<DateTime> d;
  if (argc > 1 && !isNull(argv[1]))
    d = parseDate(t, text(argv[1]));
  else
    d = DateTime::parse(t) ? DateTime::parse(t) : parseDate(t, "DD/MM/YYYY HH24:MI:SS");
  if (!d) return resultError(ctx, "ORA-01858: TO_DATE: '" + t + "' does not match the format");
  resultDate(ctx, *d);
}

// The places argument of ROUND and TRUNC: Oracle takes any integer; beyond
// the precision of a number the result no longer changes, so it is bounded
// there. False (ORA-01426 raised) when it is not a number in range.
bool placesArg(sqlite3_context* ctx, int argc, sqlite3_value** argv, int& places) {
  // `places` is 0 when the argument is absent. When the result is false the SQL error is already
  // set and the caller must return without setting another result. A NULL second argument has to
  // be handled before the call.
  places = 0;
  if (argc < 2) return true;
  auto p = asNumber(ctx, argv[1]);
  if (!p) {
    resultError(ctx, "ORA-01722: invalid number");
    return false;
  }
  double v = std::trunc(*p);
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // too.
  if (!(std::fabs(v) <= 2147483647.0)) {
    resultError(ctx, "ORA-01426: numeric overflow");
    return false;
  }
  // The clamp comes before the cast to keep it small. A double spans roughly 1e-324 to 1e308, so
  // 400 places either way lie beyond its digits.
  places = static_cast<int>(std::clamp(v, -400.0, 400.0));
  return true;
}

void fnTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // Dates are tried first; what is not a date text goes on to the numeric branch. The second
  // argument is a format name in one case and a number of places in the other, so it is read only
  // after that choice.
  if (auto d = asDate(argv[0])) {
    // For a date a NULL format means the day; for a number, further down, NULL places make the
    // result NULL.
    std::string fmt = argc > 1 && !isNull(argv[1]) ? upper(text(argv[1])) : "DD";
    DateTime r = d->dateOnly();
    if (fmt == "MM" || fmt == "MON" || fmt == "MONTH" || fmt == "RM") {
      r.day = 1;
    } else if (fmt == "YYYY" || fmt == "YEAR" || fmt == "YY" || fmt == "Y" || fmt == "SYYYY") {
      r.day = 1;
      r.month = 1;
    } else if (fmt == "Q") {
      r.day = 1;
      // Integer division finds the quarter's first month: for August (8 - 1) / 3 is 2, times 3
      // plus 1 is 7, July.
      r.month = (r.month - 1) / 3 * 3 + 1;
    } else if (fmt != "DD" && fmt != "DDD" && fmt != "J") {
      return resultError(ctx, "ORA-01898: TRUNC: unsupported date format " + fmt);
    }
    return resultDate(ctx, r);
  }
  auto n = asNumber(ctx, argv[0]);
  if (!n) return resultError(ctx, "ORA-01722: invalid number");
  if (argc > 1 && isNull(argv[1])) return sqlite3_result_null(ctx);
  int places = 0;
  if (!placesArg(ctx, argc, argv, places)) return;
  sqlite3_result_double(ctx, truncateDecimal(*n, places));
}

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
  auto n = asNumber(ctx, argv[0]);
  if (!n) return resultError(ctx, "ORA-01722: invalid number");
  int places = 0;
  if (!placesArg(ctx, argc, argv, places)) return;
  sqlite3_result_double(ctx, roundDecimal(*n, places));
}

void fnChr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  auto n = asNumber(ctx, argv[0]);
  if (!n) return resultError(ctx, "ORA-01722: invalid number");
  // The fraction is dropped before the range check, so 65.9 gives 'A'. The check runs on the
  // double, before the cast to an integer, and its negated form also refuses NaN.
  double t = std::trunc(*n);
  // Surrogate halves are no characters: they would make invalid UTF-8.
  if (!(t >= 0 && t <= 0x10FFFF) || (t >= 0xD800 && t <= 0xDFFF))
    return resultError(ctx,
                       "ORA-01428: argument '" + oracleNumberText(*n, '.') + "' is out of range");
  auto c = static_cast<int64_t>(t);
  std::string r;
  // Encodes the code point as UTF-8, six bits to each continuation byte. 233 (0xE9) takes two:
  // 0xC0 | 3 is C3 and 0x80 | 0x29 is A9, which is é.
  if (c < 0x80) {
    r += static_cast<char>(c);
  } else if (c < 0x800) {
    r += static_cast<char>(0xC0 | (c >> 6));
    r += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    r += static_cast<char>(0xE0 | (c >> 12));
    r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    r += static_cast<char>(0xF0 | (c >> 18));
    r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (c & 0x3F));
  }
  // CHR(0) is a real character, so no empty-string rule here.
  sqlite3_result_text(ctx, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

// Shared body of LPAD and RPAD. Lengths count characters, not bytes, so the offsets from
// charStarts() are used for cutting as well as for filling.
void pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left) {
  if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2])))
    return sqlite3_result_null(ctx);
  std::string s = asText(ctx, argv[0]);
  int64_t n = static_cast<int64_t>(std::trunc(sqlite3_value_double(argv[1])));
  if (n <= 0) return sqlite3_result_null(ctx);
  std::string p = argc > 2 ? asText(ctx, argv[2]) : " ";
  auto cs = charStarts(s);
  std::size_t have = cs.size() - 1;
  auto want = static_cast<std::size_t>(n);
  // A text that is long enough is cut to its first `want` characters, for LPAD too. cs[want]
  // exists even when the lengths are equal, because cs also holds the end offset.
  if (have >= want) return resultText(ctx, std::string_view(s).substr(0, cs[want]));
  auto ps = charStarts(p);
  std::size_t pn = ps.size() - 1;
  std::string fill;
  for (std::size_t k = 0; k < want - have; ++k) {
    // The pad text repeats from its start and may stop partway: LPAD('x', 4, 'ab') needs three
    // characters, 'aba', and gives 'abax'. pn is not 0, since an empty pad text was returned as
    // NULL above.
    std::size_t c = k % pn;
    fill.append(p, ps[c], ps[c + 1] - ps[c]);
  }
  resultText(ctx, left ? fill + s : s + fill);
}
void fnLpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  pad(ctx, argc, argv, true);
}
void fnRpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  pad(ctx, argc, argv, false);
}

// Byte offset of the character `chars` characters after byte `from`
// (clamped to the end).
std::size_t skipChars(std::string_view s, std::size_t from, int64_t chars) {
  // The last step can overshoot when a character is cut off at the end of the text, hence the
  // clamp on return.
  while (chars > 0 && from < s.size()) {
    from += charLen(static_cast<unsigned char>(s[from]));
    --chars;
  }
  return std::min(from, s.size());
}

void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2])))
    return sqlite3_result_null(ctx);
  TextOf t(ctx, argv[0]);
  std::string_view s = t.view();
  int64_t pos = static_cast<int64_t>(std::trunc(sqlite3_value_double(argv[1])));
  // Positions start at 1, and 0 means the same as 1.
  if (pos == 0) pos = 1;
  if (pos < 0) {
    // A negative position counts from the end: for 'abcde' and -2 it becomes 5 - 2 + 1 = 4, so the
    // result is 'de'. Reaching back before the first character gives NULL.
    pos = static_cast<int64_t>(countChars(s)) + pos + 1;
    if (pos < 1) return sqlite3_result_null(ctx);
  }
  std::size_t b = skipChars(s, 0, pos - 1);
  if (b >= s.size()) return sqlite3_result_null(ctx);
  std::size_t e = s.size();
  if (argc > 2) {
    double l = std::trunc(sqlite3_value_double(argv[2]));
    if (l < 1) return sqlite3_result_null(ctx);
    // A text has no more characters than bytes, so a length of at least the byte size takes the
    // whole rest. The test also keeps a huge length out of the cast.
    if (l < static_cast<double>(s.size())) e = skipChars(s, b, static_cast<int64_t>(l));
  }
  resultText(ctx, s.substr(b, e - b));
}

void fnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The search text is therefore never empty below, which find() and rfind() would match at every
  // position.
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
  std::string s = asText(ctx, argv[0]), sub = asText(ctx, argv[1]);
  int64_t pos = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
  int64_t occ = argc > 3 ? sqlite3_value_int64(argv[3]) : 1;
  if (pos == 0 || occ < 1) return sqlite3_result_int64(ctx, 0);
  auto cs = charStarts(s);
  auto n = static_cast<int64_t>(cs.size() - 1);
  // Turns the byte offset of a match into a character position counted from 1. In "éa" the
  // characters start at 0 and 2, so a match at byte 2 is position 2.
  auto charIndex = [&](std::size_t byte) {
    return static_cast<int64_t>(std::lower_bound(cs.begin(), cs.end(), byte) - cs.begin()) + 1;
  };
  if (pos > 0) {
    if (pos > n) return sqlite3_result_int64(ctx, 0);
    std::size_t from = cs[static_cast<std::size_t>(pos - 1)];
    for (;;) {
      std::size_t f = s.find(sub, from);
      if (f == std::string::npos) return sqlite3_result_int64(ctx, 0);
      if (--occ == 0) return sqlite3_result_int64(ctx, charIndex(f));
      // Going on one byte after the match start, not after its end, lets matches overlap: the
      // second 'aa' in 'aaa' is found at 2.
      from = f + 1;
    }
  }
  // -1 stands for the last character. In 'banana' it gives 6 - 1 + 1 = 6, byte 5; the nearest 'an'
  // that starts there or before is at byte 3, so the position is 4. The position is still counted
  // from the front.
  int64_t start = n + pos + 1;  // search backwards from this character
  if (start < 1) return sqlite3_result_int64(ctx, 0);
  std::size_t from = cs[static_cast<std::size_t>(start - 1)];
  for (;;) {
    std::size_t f = s.rfind(sub, from);
    if (f == std::string::npos) return sqlite3_result_int64(ctx, 0);
    if (--occ == 0) return sqlite3_result_int64(ctx, charIndex(f));
    // Without this stop f - 1 would wrap to the largest size, and rfind() would begin again at the
    // end of the text.
    if (f == 0) return sqlite3_result_int64(ctx, 0);
    from = f - 1;
  }
}

bool inSet(std::string_view set, std::string_view ch) {
  // `ch` is one whole character, so a multi-byte letter is looked up with all its bytes together.
  return set.find(ch) != std::string_view::npos;
}

// Shared body of TRIM, LTRIM and RTRIM; the flags choose the ends. A text trimmed down to nothing
// comes out as NULL through resultText().
void trimImpl(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left, bool right) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
  if (argc == 1) {
    // Blanks only: bytes will do, a blank is never part of a longer character.
    TextOf t(ctx, argv[0]);
    std::string_view v = t.view();
    std::size_t b = 0, e = v.size();
    if (left)
      while (b < e && v[b] == ' ') ++b;
    if (right)
      while (e > b && v[e - 1] == ' ') --e;
    return resultText(ctx, v.substr(b, e - b));
  }
  std::string s = asText(ctx, argv[0]);
  std::string set = asText(ctx, argv[1]);
  // With a set the walk goes by characters, since the set may hold multi-byte letters. b and e are
  // character indexes here, not bytes, and cs turns them back into offsets for the final cut.
  auto cs = charStarts(s);
  std::size_t b = 0, e = cs.size() - 1;
  auto ch = [&](std::size_t k) { return std::string_view(s).substr(cs[k], cs[k + 1] - cs[k]); };
  if (left)
    while (b < e && inSet(set, ch(b))) ++b;
  if (right)
    while (e > b && inSet(set, ch(e - 1))) --e;
  resultText(ctx, std::string_view(s).substr(cs[b], cs[e] - cs[b]));
}
void fnTrim(sqlite3_context* c, int n, sqlite3_value** v) {
  trimImpl(c, n, v, true, true);
}
void fnLtrim(sqlite3_context* c, int n, sqlite3_value** v) {
  trimImpl(c, n, v, true, false);
}
void fnRtrim(sqlite3_context* c, int n, sqlite3_value** v) {
  trimImpl(c, n, v, false, true);
}

void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  TextOf source(ctx, argv[0]);
  const std::string_view s = source.view();
  // Nothing to search for leaves the text unchanged. The return also protects the loop below: an
  // empty `from` would match without ever advancing p.
  if (isNull(argv[1])) return resultText(ctx, s);
  TextOf searched(ctx, argv[1]);
  const std::string_view from = searched.view();
  std::size_t f = s.find(from);
  // Mostly there is nothing to replace (line breaks in a history).
  if (f == std::string_view::npos) return resultText(ctx, s);
  // A missing or NULL replacement deletes the matches.
  const std::string to = argc > 2 && !isNull(argv[2]) ? asText(ctx, argv[2]) : "";
  std::string r;
  std::size_t p = 0;
  for (; f != std::string_view::npos; f = s.find(from, p)) {
    r.append(s, p, f - p);
    r += to;
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // replacing 'a' by 'aa' ends.
    p = f + from.size();
  }
  r.append(s, p);
  resultText(ctx, r);
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  resultText(ctx, mapCase(asText(ctx, argv[0]), true));
}
void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  resultText(ctx, mapCase(asText(ctx, argv[0]), false));
}

void fnLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, static_cast<int64_t>(countChars(asText(ctx, argv[0]))));
}

constexpr const char* kYearRange =
    "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";

DateTime addMonths(const DateTime& d, int64_t months) {
  // Counts months from year 0, with January as 0, so that division and remainder give year and
  // month back. 2024-01-31 plus 1 is 24289: year 2024, remainder 1, February, whose last day is
  // 29. The arithmetic needs a count that is not negative; fnAddMonths checks that before calling.
  // The time of day is kept.
  int64_t m = d.year * 12LL + (d.month - 1) + months;
  DateTime r = d;
  r.year = static_cast<int>(m / 12);
  r.month = static_cast<int>(m % 12) + 1;
  int last = daysInMonth(r.year, r.month);
  // Oracle: the last day of a month maps to the last day of the target month.
  r.day = d.day == daysInMonth(d.year, d.month) ? last : std::min(d.day, last);
  return r;
}

void fnAddMonths(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  auto d = asDate(argv[0]);
  if (!d) return resultError(ctx, "ADD_MONTHS: not a date");
  auto n = asNumber(ctx, argv[1]);
  if (!n) return resultError(ctx, "ORA-01722: invalid number");
  double months = std::trunc(*n);
  // Dates are stored with four-digit years.
  double target = d->year * 12.0 + (d->month - 1) + months;
  // 12 is January of year 1 and 119999 is December 9999. The sum is done in double so that a huge
  // month count is refused here, before addMonths() casts it; NaN fails the test as well.
  if (!(target >= 12.0 && target < 120000.0)) return resultError(ctx, kYearRange);
  resultDate(ctx, addMonths(*d, static_cast<int64_t>(months)));
}

void fnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  auto d = asDate(argv[0]);
  if (!d) return resultError(ctx, "LAST_DAY: not a date");
  DateTime r = *d;
  // Only the day changes; the time of day stays.
  r.day = daysInMonth(r.year, r.month);
  resultDate(ctx, r);
}

void extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool greatest) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
  int best = 0;
  // The first argument's type decides how all are compared. GREATEST(9, '10') compares numbers and
  // returns '10'; GREATEST('10', 9) compares texts byte by byte and returns 9, since '9' sorts
  // after '1'.
  bool numeric = isNumeric(argv[0]);
  for (int i = 1; i < argc; ++i) {
    int cmp;
    if (numeric) {
      auto a = asNumber(ctx, argv[i]), b = asNumber(ctx, argv[best]);
      if (!a || !b) return resultError(ctx, "ORA-01722: invalid number");
      cmp = *a < *b ? -1 : *a > *b ? 1 : 0;
    } else {
      cmp = asText(ctx, argv[i]).compare(asText(ctx, argv[best]));
    }
    // The comparison is strict, so among equals the earliest argument wins. Its original value is
    // returned, not the converted one.
    if (greatest ? cmp > 0 : cmp < 0) best = i;
  }
  sqlite3_result_value(ctx, argv[best]);
}
void fnGreatest(sqlite3_context* c, int n, sqlite3_value** v) {
  extreme(c, n, v, true);
}
void fnLeast(sqlite3_context* c, int n, sqlite3_value** v) {
  extreme(c, n, v, false);
}

void fnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  auto m = asNumber(ctx, argv[0]), n = asNumber(ctx, argv[1]);
  if (!m || !n) return resultError(ctx, "ORA-01722: invalid number");
  // MOD by 0 returns the first argument instead of failing.
  if (*n == 0) return sqlite3_result_double(ctx, *m);
  // Truncating the quotient gives the result the sign of the first argument: MOD(-11, 4) is -11 -
  // 4 * -2 = -3.
  sqlite3_result_double(ctx, *m - *n * std::trunc(*m / *n));
}

void fnFloor(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  auto n = asNumber(ctx, argv[0]);
  if (!n) return resultError(ctx, "ORA-01722: invalid number");
  sqlite3_result_double(ctx, std::floor(*n));
}
void fnCeil(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  auto n = asNumber(ctx, argv[0]);
  if (!n) return resultError(ctx, "ORA-01722: invalid number");
  sqlite3_result_double(ctx, std::ceil(*n));
}

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) {
  ConnectionState* st = stateOf(ctx);
  std::string v;
  // A USER value in the session table takes precedence over the login name, which is put in upper
  // case; the session value is returned as stored.
  if (st->session("USER", v)) return resultText(ctx, v);
  resultText(ctx, upper(st->loginUser));
}

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
  std::string v;
  // A SYSDATE value in the session table stands in for the clock and is returned as stored.
  // Otherwise the result is the machine's local time to the second.
  if (stateOf(ctx)->session("SYSDATE", v)) return resultText(ctx, v);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  resultText(ctx, buf);
}

// ------------------------------------------- implicit conversion, + and -

// A text compared with a number converts to a number as Oracle does it: in
// the session's decimal character, strictly (ORA-01722 for anything else).
void fnNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  if (isNumeric(argv[0])) return sqlite3_result_value(ctx, argv[0]);
  auto n = asNumber(ctx, argv[0]);
  if (!n) return resultError(ctx, "ORA-01722: invalid number");
  sqlite3_result_double(ctx, *n);
}

// Numbers with at most six decimals add exactly in micro-units, as Oracle's
// decimal numbers do: 1234567.1 - 302512.2 gives 932054.9, not its binary
// neighbour.
bool micro(double d, int64_t& out) {
  // Below 9e12 the value times 1e6 stays under 9e18 and fits a 64-bit integer. The negated form
  // also sends NaN away.
  if (!(std::fabs(d) < 9e12)) return false;
  double m = std::nearbyint(d * 1e6);
  // Dividing back must give the very same double, or the number has more than six decimals. 0.1
  // passes as 100000; 0.0000001 rounds to 0 and is refused.
  if (static_cast<double>(static_cast<int64_t>(m)) / 1e6 != d) return false;
  out = static_cast<int64_t>(m);
  return true;
}

// Tries three ways in turn: integers stay integers; numbers that fit micro() add as whole
// micro-units, so 0.1 + 0.2 is 300000 / 1e6 = 0.3; the rest is plain floating point. x and y are a
// and b already converted, which matters when an argument was text.
void resultSum(sqlite3_context* ctx, sqlite3_value* a, sqlite3_value* b, double x, double y,
               int sign) {
  if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER) {
    int64_t r;
    bool over = sign > 0
                    ? __builtin_add_overflow(sqlite3_value_int64(a), sqlite3_value_int64(b), &r)
                    : __builtin_sub_overflow(sqlite3_value_int64(a), sqlite3_value_int64(b), &r);
    // On overflow the sum falls through to the floating-point ways instead of wrapping round.
    if (!over) return sqlite3_result_int64(ctx, r);
  }
  int64_t mx, my;
  if (micro(x, mx) && micro(y, my))
    return sqlite3_result_double(ctx, static_cast<double>(mx + sign * my) / 1e6);
  sqlite3_result_double(ctx, sign > 0 ? x + y : x - y);
}

void resultDateShift(sqlite3_context* ctx, const DateTime& d, double days) {
  // Rounds to whole seconds, because a fraction such as 1/24 is not exact in binary; it has to
  // come out as 3600 seconds.
  double secs = std::nearbyint(days * 86400.0);
  double total = static_cast<double>(d.days()) * 86400.0 + d.secondsOfDay() + secs;
  // 0001-01-01 .. 9999-12-31 in seconds since 1970-01-01.
  if (!(total >= -62135596800.0 && total < 253402300800.0)) return resultError(ctx, kYearRange);
  auto t = static_cast<int64_t>(total);
  // Rounds down for moments before 1970, where plain division would round towards zero. t = -1
  // gives day -1, and -1 + 86400 leaves second 86399, which is 23:59:59 on 1969-12-31.
  int64_t day = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  resultDate(ctx, DateTime::fromDays(day, static_cast<int>(t - day * 86400)));
}

// Oracle's + and -: numbers exactly, a date plus or minus days (fractions
// are times of day) is a date, a date minus a date is days.
void arithmetic(sqlite3_context* ctx, sqlite3_value** argv, int sign) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  // Both sides are tested for a date before anything is read as a number. A date text would
  // otherwise end as an invalid number.
  std::optional<DateTime> da = asDate(argv[0]);
  std::optional<DateTime> db = asDate(argv[1]);
  if (da && db) {
    if (sign > 0) return resultError(ctx, "ORA-00975: date + date not allowed");
    // Whole days plus the difference in time of day: noon minus midnight of the day before is 1.5.
    double diff = static_cast<double>(da->days() - db->days()) +
                  (da->secondsOfDay() - db->secondsOfDay()) / 86400.0;
    return sqlite3_result_double(ctx, diff);
  }
  // A number minus a date has no meaning. After this line a date on the right implies addition, so
  // the shift below may take the two sides in either order.
  if (db && sign < 0) return resultError(ctx, "ORA-00932: inconsistent datatypes");
  if (da || db) {
    auto n = asNumber(ctx, da ? argv[1] : argv[0]);
    if (!n) return resultError(ctx, "ORA-01722: invalid number");
    return resultDateShift(ctx, da ? *da : *db, sign * *n);
  }
  auto x = asNumber(ctx, argv[0]), y = asNumber(ctx, argv[1]);
  if (!x || !y) return resultError(ctx, "ORA-01722: invalid number");
  resultSum(ctx, argv[0], argv[1], *x, *y, sign);
}
void fnAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  arithmetic(ctx, argv, 1);
}
void fnSub(sqlite3_context* ctx, int, sqlite3_value** argv) {
  arithmetic(ctx, argv, -1);
}

void fnSessionChanged(sqlite3_context* ctx, int, sqlite3_value**) {
  // Run by the triggers on ORA_SESSION. It only sets a mark, so a batch of writes does not reread
  // the table at every row.
  stateOf(ctx)->markStale();
  sqlite3_result_null(ctx);
}

// -------------------------------------------------------- exact SUM

// SQLite's aggregate memory is only 8-byte aligned: the 128-bit sum is kept
// as bytes and moved with memcpy.
struct SumState {
  // Copying bytes in and out requires ExactSum to be trivially copyable.
  unsigned char bytes[sizeof(ExactSum)];
  ExactSum get() const {
    ExactSum s;
    std::memcpy(&s, bytes, sizeof s);
    return s;
  }
  void set(const ExactSum& s) { std::memcpy(bytes, &s, sizeof s); }
};

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  // SQLite hands out this memory zeroed on the group's first call, and nothing here sets it up
  // further. All-zero bytes must therefore stay a valid, empty ExactSum.
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
  if (!s) return sqlite3_result_error_nomem(ctx);
  ExactSum e = s->get();
  e.add(argv[0]);
  s->set(e);
}

// Takes out a row that leaves a window frame. It must skip the same rows as sumStep(), or the
// state would lose values it never received.
void sumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
  if (!s) return sqlite3_result_error_nomem(ctx);
  ExactSum e = s->get();
  e.remove(argv[0]);
  s->set(e);
}

void sumValue(sqlite3_context* ctx) {
  // Size 0 asks for the state without creating it. The pointer is null when no row was added, and
  // the sum of no rows is NULL. For a window this runs many times, so it must leave the state as
  // it is.
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
  int64_t i = 0;
  double d = 0;
  switch (s ? s->get().result(i, d) : ExactSum::Result::Null) {
    case ExactSum::Result::Null:
      return sqlite3_result_null(ctx);
    case ExactSum::Result::Overflow:
      return resultError(ctx, "SUM: value out of range");
    case ExactSum::Result::Integer:
      return sqlite3_result_int64(ctx, i);
    case ExactSum::Result::Real:
      return sqlite3_result_double(ctx, d);
  }
}
void sumFinal(sqlite3_context* ctx) {
  sumValue(ctx);
}

// ----------------------------------------------------- registration

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);
// One row registers one name with one argument count. SQLite refuses calls with other counts, so a
// function with fixed counts can rely on argc to know which optional arguments exist.
struct Def {
  const char* name;
  int nargs;  // -1: any
  Fn fn;
  bool deterministic;
};

// Two names also serve as markers: ORA_CONCAT tells that the layer and its LIKE setting are
// present, and ORA_SESSION_CHANGED that the rollback hook and triggers belong to this
// registration. Renaming either row means changing the checks in the functions below.
const Def kFunctions[] = {
    {"DECODE", -1, fnDecode, true},
    {"NVL", 2, fnNvl, true},
    {"NVL2", 3, fnNvl2, true},
    {"ORA_CONCAT", -1, fnConcat, true},
    {"TO_CHAR", 1, fnToChar, false},
    {"TO_CHAR", 2, fnToChar, false},
    {"TO_NUMBER", 1, fnToNumber, false},
    {"TO_NUMBER", 2, fnToNumber, false},
    {"TO_DATE", 1, fnToDate, true},
    {"TO_DATE", 2, fnToDate, true},
    {"TRUNC", 1, fnTrunc, false},
    {"TRUNC", 2, fnTrunc, false},
    {"ORA_ROUND", 1, fnRound, false},
    {"ORA_ROUND", 2, fnRound, false},
    {"CHR", 1, fnChr, true},
    {"LPAD", 2, fnLpad, false},
    {"LPAD", 3, fnLpad, false},
    {"RPAD", 2, fnRpad, false},
    {"RPAD", 3, fnRpad, false},
    {"ORA_SUBSTR", 2, fnSubstr, false},
    {"ORA_SUBSTR", 3, fnSubstr, false},
    {"ORA_INSTR", 2, fnInstr, false},
    {"ORA_INSTR", 3, fnInstr, false},
    {"ORA_INSTR", 4, fnInstr, false},
    {"ORA_TRIM", 1, fnTrim, false},
    {"ORA_LTRIM", 1, fnLtrim, false},
    {"ORA_LTRIM", 2, fnLtrim, false},
    {"ORA_RTRIM", 1, fnRtrim, false},
    {"ORA_RTRIM", 2, fnRtrim, false},
    {"ORA_REPLACE", 2, fnReplace, false},
    {"ORA_REPLACE", 3, fnReplace, false},
    {"ORA_UPPER", 1, fnUpper, false},
    {"ORA_LOWER", 1, fnLower, false},
    {"ORA_LENGTH", 1, fnLength, false},
    {"ADD_MONTHS", 2, fnAddMonths, true},
    {"LAST_DAY", 1, fnLastDay, true},
    {"GREATEST", -1, fnGreatest, false},
    {"LEAST", -1, fnLeast, false},
    {"ORA_MOD", 2, fnMod, false},
    {"ORA_FLOOR", 1, fnFloor, false},
    {"ORA_CEIL", 1, fnCeil, false},
    {"ORA_USER", 0, fnUser, false},
    {"ORA_SYSDATE", 0, fnSysdate, false},
    // Deterministic within a statement: a constant argument is converted once.
    {"ORA_NUM", 1, fnNum, true},
    {"ORA_ADD", 2, fnAdd, true},
    {"ORA_SUB", 2, fnSub, true},
    {"ORA_SESSION_CHANGED", 0, fnSessionChanged, false},
};

// Functions the connection has from application code (not SQLite's own).
bool appDefined(sqlite3* h, const char* name, int nargs) {
  // SQLite lists function names in lower case, hence lower(?1), and shows -1 for any number of
  // arguments. If the query cannot be prepared, the function counts as absent.
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(
          h,
          "SELECT 1 FROM pragma_function_list WHERE name = lower(?1) AND builtin = 0 "
          "AND narg = ?2",
          -1, &st, nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
  sqlite3_bind_int(st, 2, nargs);
  bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return found;
}

}  // namespace

FunctionList registerOracleFunctions(sqlite3* h, ConnectionState* state, bool keepExisting) {
  // Collects just what this call registers, leaving out functions skipped by keepExisting. The
  // caller needs the list to unregister. `state` is passed without a destructor, so it must
  // outlive the registration.
  FunctionList done;
  // Oracle's LIKE is case-sensitive. SQLite's own like() switches with this
  // pragma, so no code of this layer stays behind on a released connection.
  bool hostHasLayer = keepExisting && appDefined(h, "ORA_CONCAT", -1);
  if (!hostHasLayer) sqlite3_exec(h, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  // Takes back what was registered so far and then throws. The message is put together first,
  // because the SQLite calls made while undoing would replace it.
  auto fail = [&](const char* name) {
    std::string msg =
        std::string("Cannot register SQL function ") + name + ": " + sqlite3_errmsg(h);
    unregisterOracleFunctions(h, done);
    throw Error(msg, sqlite3_extended_errcode(h));
  };
  for (const Def& d : kFunctions) {
    // With keepExisting a function the application already has under this name and argument count
    // is left alone and stays off the list, so unregistering will not remove it.
    if (keepExisting && appDefined(h, d.name, d.nargs)) continue;
    int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function_v2(h, d.name, d.nargs, flags, state, d.fn, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
      fail(d.name);
    done.emplace_back(d.name, d.nargs);
  }
  if (!(keepExisting && appDefined(h, "ORA_SUM", 1))) {
    if (sqlite3_create_window_function(h, "ORA_SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, state,
                                       sumStep, sumFinal, sumValue, sumInverse,
                                       nullptr) != SQLITE_OK)
      fail("ORA_SUM");
    done.emplace_back("ORA_SUM", 1);
  }
  // A rolled-back write of the session table takes its values back with it.
  for (const auto& f : done)
    if (f.first == "ORA_SESSION_CHANGED")
      sqlite3_rollback_hook(
          h, [](void* st) { static_cast<ConnectionState*>(st)->markStale(); }, state);
  return done;
}

void unregisterOracleFunctions(sqlite3* h, const FunctionList& functions) {
  // The LIKE setting, the hook and the triggers are undone only if the list shows that this
  // registration brought them; another copy on the same connection keeps its own.
  bool ours = false, notifier = false;
  for (const auto& f : functions) {
    ours = ours || f.first == "ORA_CONCAT";
    notifier = notifier || f.first == "ORA_SESSION_CHANGED";
  }
  if (ours) sqlite3_exec(h, "PRAGMA case_sensitive_like = OFF", nullptr, nullptr, nullptr);
  // The session triggers call this copy's function: they go with it.
  if (notifier) sqlite3_rollback_hook(h, nullptr, nullptr);
  if (notifier)
    sqlite3_exec(h,
                 "DROP TRIGGER IF EXISTS temp.ORA_SESSION_AI; DROP TRIGGER IF EXISTS "
                 "temp.ORA_SESSION_AU; DROP TRIGGER IF EXISTS temp.ORA_SESSION_AD",
                 nullptr, nullptr, nullptr);
  // Registering a name again with null callbacks removes it. The argument count must be the one
  // used before, as SQLite keeps a separate entry for each count.
  for (const auto& [name, n] : functions) {
    if (name == "ORA_SUM")
      sqlite3_create_window_function(h, name.c_str(), n, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    else
      sqlite3_create_function_v2(h, name.c_str(), n, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
  }
}

namespace {

// Each way of changing the table needs its own trigger; a write without one would leave old
// session values in memory. The triggers are temporary, so they live and end with the connection.
const char* const kSessionTriggers = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS ORA_SESSION_AI AFTER INSERT ON temp.ORA_SESSION
  BEGIN SELECT ORA_SESSION_CHANGED(); END;
CREATE TEMP TRIGGER IF NOT EXISTS ORA_SESSION_AU AFTER UPDATE ON temp.ORA_SESSION
  BEGIN SELECT ORA_SESSION_CHANGED(); END;
CREATE TEMP TRIGGER IF NOT EXISTS ORA_SESSION_AD AFTER DELETE ON temp.ORA_SESSION
  BEGIN SELECT ORA_SESSION_CHANGED(); END;
)sql";

}  // namespace

// May be called again on the same connection: each object is created only if it is missing.
void prepareSession(sqlite3* h) {
  char* err = nullptr;
  int rc =
      sqlite3_exec(h, "CREATE TEMP TABLE IF NOT EXISTS ORA_SESSION(NAME TEXT PRIMARY KEY, VALUE)",
                   nullptr, nullptr, &err);
  sqlite3_stmt* probe = nullptr;
  // Preparing the query is enough to learn whether DUAL exists as a table or view in any attached
  // schema; it is never run. An existing DUAL is used as it is.
  bool hasDual = sqlite3_prepare_v2(h, "SELECT 1 FROM DUAL", -1, &probe, nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  // Keeps the in-memory copy of the session values in step. Created only
  // where this copy of the layer registered the notification function.
  if (rc == SQLITE_OK && appDefined(h, "ORA_SESSION_CHANGED", 0))
    rc = sqlite3_exec(h, kSessionTriggers, nullptr, nullptr, &err);
  if (rc == SQLITE_OK && !hasDual)
    rc = sqlite3_exec(h, "CREATE TEMP TABLE DUAL(DUMMY TEXT); INSERT INTO temp.DUAL VALUES('X')",
                      nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // err stays null when SQLite gives no text, hence the fallback. It is copied before being
    // freed, and the throw comes last so that it is not leaked.
    std::string msg = err ? err : "cannot prepare the session";
    sqlite3_free(err);
    throw Error(msg, rc);
  }
}

}  // namespace db
