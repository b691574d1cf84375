/*
 * Runs the erpdb command line: the first argument picks the command, and its function returns the
 * exit code. Failures travel as exceptions to runTool, which ends a usage mistake with code 2 and
 * the usage text, and other standard exceptions with code 1. Creating builds a file through the
 * generator or a server database through pgCreate; the other two commands open an existing
 * database to run one statement or to print counts and balance checks. A PostgreSQL URI in place
 * of a file name sends any of the three to the server. While a file is being built, the signal
 * handlers learn its temporary name from a static buffer.
 */
#include "erpdb/tool.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>

#include "db/database.h"
#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/pg.h"
#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"

namespace erpdb {

namespace {

// Printed on the output stream when help is asked for and on the error stream after a usage
// mistake. The item limits are written out here while create enforces them with 2 and kMaxItems,
// so both places have to change together.
const char* const kUsage =
    "usage:\n"
    "  erpdb create [--items N] [--seed S] [--force] [--user NAME] FILE\n"
    "  erpdb create [--items N] [--seed S] [--force] [--user NAME] --server URI\n"
    "  erpdb sql FILE|URI \"STATEMENT\" [name=value ...]\n"
    "  erpdb summary FILE|URI\n"
    "\n"
    "create  makes a sample ERP database with N posting items (2 to 100000000,\n"
    "        default 20000) from seed S (default 1); the same N and S give the same\n"
    "        data. An existing FILE is kept unless --force. The user (default\n"
    "        CONTABIL) comes from --user or CONTABIL_DB_USER; the passwords from\n"
    "        CONTABIL_DB_PASSWORD and CONTABIL_ROLE_PASSWORD, in the environment or\n"
    "        in the file named by CONTABIL_CONFIG, else from a prompt on a terminal.\n"
    "        The file is readable by its owner only.\n"
    "        --server postgresql://[admin@]/NAME?host=DIR makes database NAME on a\n"
    "        PostgreSQL server instead, with the user as a login role; the\n"
    "        administrator's password comes from PGPASSWORD or PGPASSFILE.\n"
    "sql     runs one statement of the ERP's dialect; :name parameters take\n"
    "        name=value arguments (a number, a dd/mm/yyyy date, or text).\n"
    "        Rows are printed separated by semicolons after a heading line.\n"
    "summary prints what FILE holds.\n";

// A mistake in the arguments, kept apart from other failures so that runTool can add the usage
// text and return 2 instead of 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a whole number within min and max. stoll stops at the first character it cannot use, so
// the count it reports is compared with the length: "20x" gives 2 against 3 and is refused.
std::int64_t parseCount(const std::string& option, const std::string& text, std::int64_t min,
                        std::int64_t max = std::numeric_limits<std::int64_t>::max()) {
  std::size_t used = 0;
  long long v = 0;
  try {
    v = std::stoll(text, &used);
  } catch (const std::exception&) {
    // Text without a number, or one too large for long long, leaves a count of 0, which fails the
    // length comparison below; empty text would pass that comparison and has its own test.
    used = 0;
  }
  if (used != text.size() || text.empty() || v < min || v > max)
    throw UsageError(option + " needs a whole number of at least " + std::to_string(min) +
                     (max < std::numeric_limits<std::int64_t>::max()
                          ? " and at most " + std::to_string(max)
                          : std::string()) +
                     ", not '" + text + "'");
  return v;
}

// Reads a secret from the terminal without echoing it; nullopt without a
// terminal or for an empty answer.
std::optional<std::string> prompt(const std::string& question, std::ostream& err) {
  // Input from a pipe or a file is not taken as an answer, so an unattended run goes on without
  // the secret instead of waiting.
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  err << question << std::flush;
  termios saved{};
  // When the terminal's settings cannot be read, the question is still asked, with echo left as it
  // is, and nothing is restored afterwards.
  const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH drops input typed before the switch, so earlier keystrokes do not become part of
    // the answer.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string answer;
  std::getline(std::cin, answer);
  if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The Enter key was not echoed either, so the line break is written here.
  err << "\n";
  if (answer.empty()) return std::nullopt;
  return answer;
}

// The temporary file of the database being made, removed when the process
// is interrupted (a signal handler may only use what is set up beforehand).
char interruptedPart[4096];

// Signal handler: deletes the armed temporary file and its journal, then puts the default action
// back and raises the signal again, so that the process ends by that signal and its parent can see
// so. It works with fixed buffers and allocates nothing, because the signal may arrive in the
// middle of an allocation.
void removePartAndDie(int signal) {
  // An empty name means that no file has been armed yet, so there is nothing to delete.
  if (interruptedPart[0] == '\0') {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  ::unlink(interruptedPart);
  // The 16 extra bytes leave room for the suffix even when the name fills its buffer.
  char journal[sizeof interruptedPart + 16];
  const size_t n = std::strlen(interruptedPart);
  std::memcpy(journal, interruptedPart, n);
  // SQLite names a rollback journal after its database with this suffix: "x.db" has
  // "x.db-journal". The 9 bytes are the 8 characters and the closing zero.
  std::memcpy(journal + n, "-journal", 9);
  ::unlink(journal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Scope guard around the building of a file. The constructor installs the handlers, arm names the
// file to delete, and the destructor puts the earlier handlers back. The name lives in one static
// buffer, so only one guard may be active at a time.
struct RemovePartOnInterrupt {
  RemovePartOnInterrupt() {
    // Cleared before the handlers go in, so a signal that comes before arm finds no name and just
    // ends the process.
    interruptedPart[0] = '\0';
    previousInt = std::signal(SIGINT, removePartAndDie);
    previousTerm = std::signal(SIGTERM, removePartAndDie);
    previousHup = std::signal(SIGHUP, removePartAndDie);
    // A file size limit becomes a failed write, which cleans up, not a kill.
    previousXfsz = std::signal(SIGXFSZ, SIG_IGN);
  }
  void arm(const std::string& part) {
    // A name that does not fit together with its closing zero is not armed; an interrupt then ends
    // the process without deleting a file.
    if (part.size() >= sizeof interruptedPart) return;
    std::memcpy(interruptedPart, part.c_str(), part.size() + 1);
  }
  ~RemovePartOnInterrupt() {
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    std::signal(SIGHUP, previousHup);
    std::signal(SIGXFSZ, previousXfsz);
    // Cleared last, when removePartAndDie is no longer installed by this guard; the name stays
    // available to the handler until then.
    interruptedPart[0] = '\0';
  }
  // The handlers found at construction, kept for the destructor.
  void (*previousInt)(int) = SIG_DFL;
  void (*previousTerm)(int) = SIG_DFL;
  void (*previousHup)(int) = SIG_DFL;
  void (*previousXfsz)(int) = SIG_DFL;
};

// Called after the file is built. Missing passwords do not stop the creation; they only limit what
// can be done with the database.
void warnPasswords(const GeneratorOptions& o, std::ostream& err) {
  if (!o.password)
    err << "erpdb: no password given for user " << o.user
        << ": logging in is not possible until one is set\n";
  if (!o.rolePassword) err << "erpdb: no role password given: SET ROLE ZEFRA_USER will fail\n";
}

// Makes the database on a PostgreSQL server. The options come by value because the answers to the
// prompts are filled in here, before they are copied into what pgCreate receives.
int createOnServer(const std::string& server, GeneratorOptions o, bool force, std::ostream& out,
                   std::ostream& err) {
  if (!o.password) o.password = prompt("Password for " + o.user + ": ", err);
  if (!o.rolePassword) o.rolePassword = prompt("Password for the role ZEFRA_USER: ", err);
  PgCreateOptions options;
  options.force = force;
  options.generator = o;
  // Started after the prompts, so the printed time leaves out the typing.
  auto start = std::chrono::steady_clock::now();
  const std::string uri = pgCreate(server, options);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", seconds);
  out << "created " << uri << ": " << o.items << " items, seed " << o.seed << ", " << buf << " s\n";
  if (!o.password)
    err << "erpdb: no password given for user " << o.user
        << ": its login role keeps the password it had (none when it is new)\n";
  if (!o.rolePassword) err << "erpdb: no role password given: SET ROLE ZEFRA_USER will fail\n";
  return 0;
}

// Collects the options, checks them as a whole, then builds the file or hands over to
// createOnServer. The deployment settings are read first and the arguments after them, so --user
// replaces the configured name. Passwords still missing at the end are asked for.
int create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  GeneratorOptions o;
  bool force = false;
  std::optional<std::string> file, server;
  const db::DeploymentSettings settings = db::DeploymentSettings::load();
  if (!settings.user.empty()) o.user = settings.user;
  if (!settings.password.empty()) o.password = settings.password;
  if (!settings.rolePassword.empty()) o.rolePassword = settings.rolePassword;
  // Starts at 1 because args[0] is the command itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read it again
    // as an option or a file name.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--items") {
      o.items = parseCount(a, value(), 2, kMaxItems);
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint64_t>(parseCount(a, value(), 0));
    } else if (a == "--server") {
      server = value();
      if (!isServerUri(*server))
        throw UsageError("--server needs a postgresql:// URI, not '" + *server + "'");
    } else if (a == "--force") {
      force = true;
    } else if (a == "--user") {
      o.user = value();
    } else if (a == "--password" || a == "--role-password") {
      // Every user of the machine can read a command line.
      throw UsageError(a +
                       " is not accepted: set CONTABIL_DB_PASSWORD and CONTABIL_ROLE_PASSWORD in "
                       "the environment or in the file named by CONTABIL_CONFIG, or answer the "
                       "prompt");
    } else if (a.rfind("--", 0) == 0) {
      // Comes after the known options, so whatever else begins with two hyphens is refused instead
      // of becoming a file name.
      throw UsageError("unknown option " + a);
    } else if (file) {
      throw UsageError("only one FILE, not also '" + a + "'");
    } else {
      file = a;
    }
  }
  if (file && server) throw UsageError("create takes a FILE or --server URI, not both");
  // A URI given without --server means the same as with it. The check above ensures that server is
  // empty here, so the swap also leaves file empty.
  if (file && isServerUri(*file)) std::swap(file, server);
  if (!file && !server) throw UsageError("create needs a FILE or --server URI");
  if (o.user.empty()) throw UsageError("the user name must not be empty");
  if (server) return createOnServer(*server, o, force, out, err);
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing. So does a path whose status cannot be read, because only not_found passes without
  // --force.
  if (fs::symlink_status(*file, ec).type() != fs::file_type::not_found && !force) {
    err << "erpdb: " << *file << " already exists (use --force to replace it)\n";
    return 1;
  }
  if (!o.password) o.password = prompt("Password for " + o.user + ": ", err);
  if (!o.rolePassword) o.rolePassword = prompt("Password for the role ZEFRA_USER: ", err);
  fs::path parent = fs::path(*file).parent_path();
  // A bare file name has an empty parent, for which there is no directory to create.
  if (!parent.empty()) fs::create_directories(parent);
  // The counter rewrites one line with a carriage return, which only suits a terminal, and is left
  // out below 100000 items.
  bool showProgress = isatty(STDERR_FILENO) && o.items >= 100000;
  if (showProgress)
    o.progress = [&](std::int64_t done, std::int64_t total) {
      err << "\rgenerating: " << done << " of " << total << " items" << std::flush;
    };
  auto start = std::chrono::steady_clock::now();
  try {
    // Declared inside the try block, so the earlier signal handlers are back before the catch
    // block or the final messages run.
    RemovePartOnInterrupt cleanup;
    // The first callback fills the database; the second passes the temporary file's name to the
    // guard, so that an interrupt can delete it.
    buildDatabaseFile(
        *file, [&](sqlite3* db) { generate(db, o); },
        [&](const std::string& part) { cleanup.arm(part); });
  } catch (...) {
    // Ends the progress line, so that the error message starts on a line of its own.
    if (showProgress) err << "\n";
    throw;
  }
  if (showProgress) err << "\n";
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", seconds);
  out << "created " << *file << ": " << o.items << " items, seed " << o.seed << ", " << buf
      << " s\n";
  warnPasswords(o, err);
  return 0;
}

// name=value: a number (decimal point or comma), a dd/mm/yyyy date, or text.
db::Value parameterValue(const std::string& text) {
  // "name=" binds a default Value, not an empty text.
  if (text.empty()) return db::Value();
  // The length and the two slashes decide that a date is meant. Such text is then either read as a
  // date or refused; it does not fall through to plain text.
  if (text.size() == 10 && text[2] == '/' && text[5] == '/') {
    if (auto iso = isoDate(text)) {
      if (auto d = db::DateTime::parse(*iso)) return db::Value(*d);
    }
    throw UsageError("'" + text + "' is not a valid dd/mm/yyyy date");
  }
  // Needs at least one digit and nothing but digits, signs and separators: "1.234,56" qualifies,
  // while "-" and "12A" stay text.
  bool numeric = text.find_first_not_of("0123456789-+.,") == std::string::npos &&
                 text.find_first_of("0123456789") != std::string::npos;
  if (numeric) {
    // The character test is loose: "2024-01-31" passes it too. What readNumber cannot read goes on
    // as text.
    if (auto n = readNumber(text)) return db::Value(*n);
  }
  return db::Value(text);
}

// A field as text for the semicolon-separated output: numbers without
// needless decimals, dates as dd/mm/yyyy (with the time when it has one),
// text with quotes when it holds a separator, a quote or a line break.
std::string cell(const db::Field& f) {
  // NULL prints as nothing between the separators.
  if (f.isNull()) return {};
  db::Value v = f.value();
  std::string s;
  switch (v.type()) {
    case db::Value::Type::DateTime: {
      const db::DateTime& d = v.dateTimeRaw();
      char buf[32];
      std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
      s = buf;
      if (d.hasTime()) {
        std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", d.hour, d.minute, d.second);
        s += buf;
      }
      // Returned without the quoting below, since digits, slashes, colons and a space never need
      // it.
      return s;
    }
    case db::Value::Type::Blob:
      // Only the size is shown, which keeps binary data out of the line.
      return "<" + std::to_string(v.blobRaw().bytes.size()) + " bytes>";
    default:
      s = v.toString();
  }
  if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
  std::string quoted = "\"";
  // Quotes inside the text are doubled: a;"b" is printed as "a;""b""".
  for (char c : s) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

bool returnsRows(const std::string& sql) {
  std::size_t i = 0;
  for (;;) {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    // i never goes beyond the size, which compare requires; at the end it compares an empty piece,
    // matches neither mark and leaves the loop.
    if (sql.compare(i, 2, "/*") == 0) {
      std::size_t end = sql.find("*/", i + 2);
      // A comment without an end takes up the rest of the text, so no word is found and the result
      // is false.
      i = end == std::string::npos ? sql.size() : end + 2;
    } else if (sql.compare(i, 2, "--") == 0) {
      std::size_t end = sql.find('\n', i);
      i = end == std::string::npos ? sql.size() : end + 1;
    } else {
      break;
    }
  }
  // Collects letters only, so "select*" gives SELECT.
  std::string word;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
  return word == "SELECT" || word == "WITH";
}

// Logs in on a server as the URI's user: the deployment's ERP user with its
// password, taking the ZEFRA_USER role with the role password (as the
// module does), or another user (an administrator) with libpq's own
// PGPASSWORD or PGPASSFILE.
void openServer(db::Database& database, const std::string& uri) {
  db::DeploymentSettings s = db::DeploymentSettings::load();
  std::string user = pgUriUser(uri);
  auto upper = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t;
  };
  // The URI's user counts as the ERP user when it is absent or equals the configured name in any
  // letter case. Without a configured name, the login is treated as another user's.
  const bool erpUser = !s.user.empty() && (user.empty() || upper(user) == upper(s.user));
  s.server = uri;
  if (erpUser) {
    s.user = upper(s.user);
  } else {
    s.user = user;
    // The configured password belongs to the ERP user, so it is not sent for a different one.
    s.password.clear();
  }
  database.open(s);
  // The role is taken only by the ERP user, and only after the connection is open, since it is
  // enabled by a statement in that session.
  if (!erpUser) return;
  db::Query role(database);
  role.setSql(std::string_view(
      "BEGIN DBMS_SESSION.SET_ROLE('ZEFRA_USER IDENTIFIED BY \"' || :senha || '\"'); END;"));
  // Bound as a parameter, so the password is not part of the SQL text set above.
  role.bindText("senha", s.rolePassword);
  role.execSql();
}

// Runs one statement on a file or a server through the same Query code. For a file, conn owns the
// SQLite connection and database only borrows it; for a server, database opens its own.
int sql(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  if (args.size() < 3) throw UsageError("sql needs a FILE or URI and a STATEMENT");
  db::Database database;
  Connection conn;
  const bool server = isServerUri(args[1]);
  if (server) {
    openServer(database, args[1]);
  } else {
    conn = openDatabase(args[1]);
    database.adopt(conn.get());
  }
  int status = 0;
  {
    // Lives in an inner block, so the query is destroyed before its database is closed or released
    // below.
    db::Query q(database);
    q.setSql(args[2]);
    for (std::size_t i = 3; i < args.size(); ++i) {
      // Splits at the first equals sign, so the value may hold others: "nome=a=b" binds "a=b" to
      // nome. A missing sign or an empty name is refused.
      std::size_t eq = args[i].find('=');
      if (eq == std::string::npos || eq == 0)
        throw UsageError("parameter '" + args[i] + "' is not name=value");
      q.bind(args[i].substr(0, eq), parameterValue(args[i].substr(eq + 1)));
    }
    if (returnsRows(args[2])) {
      q.open();
      std::string line;
      // The heading is printed even when the query gives no rows.
      for (int c = 0; c < q.fieldCount(); ++c) line += (c ? ";" : "") + q.field(c).name();
      out << line << "\n";
      for (q.first(); !q.eof(); q.next()) {
        line.clear();
        for (int c = 0; c < q.fieldCount(); ++c) line += (c ? ";" : "") + cell(q.field(c));
        out << line << "\n";
      }
    } else {
      q.execSql();
      out << q.rowsAffected() << " row(s)\n";
    }
  }
  if (server)
    database.close();
  else
    database.release();
  return status;
}

// Turns "2024-03-05" into "05/03/2024" by position and drops a time that follows. Text shorter
// than 10 characters comes back unchanged, which keeps substr within its range.
std::string brDate(const std::string& iso) {
  if (iso.size() < 10) return iso;
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Prints what a database holds. A server is left to pgSummary; a file is queried here, first for
// the companies, then for the totals, and last for the balance checks.
int summary(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  if (args.size() != 2) throw UsageError("summary needs exactly one FILE or URI");
  if (isServerUri(args[1])) {
    const db::DeploymentSettings settings = db::DeploymentSettings::load();
    pgSummary(args[1], {settings.user, settings.password, settings.rolePassword}, out);
    return 0;
  }
  Connection conn = openDatabase(args[1]);
  sqlite3* db = conn.get();
  // Runs a query for a single number; 0 when it gives no row.
  auto count = [&](const char* sql) {
    Stmt st(db, sql);
    return st.step() ? st.int64(0) : 0;
  };
  out << "ERP database " << args[1] << "\n";
  out << "Companies: " << count("SELECT COUNT(*) FROM ZEFRA_FIS__EMPRESA") << "\n";
  // Columns 2 and 3 count the company's own branches and the inactive ones among them. Column 4
  // looks the other way, at rows that name this company as the branch, and is NULL when there are
  // none.
  Stmt companies(db, R"sql(
SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL,
       (SELECT COUNT(*) FROM ZEFRA_FIS__FILIAL F
         WHERE F.CODIGO_EMPRESA = E.CODIGO_EMPRESA AND F.COLIGADA = 0),
       (SELECT COUNT(*) FROM ZEFRA_FIS__FILIAL F
         WHERE F.CODIGO_EMPRESA = E.CODIGO_EMPRESA AND F.COLIGADA = 0 AND F.ATIVO = 0),
       (SELECT MAX(F.COLIGADA) FROM ZEFRA_FIS__FILIAL F WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA),
       (SELECT COUNT(*) FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L WHERE L.CODIGO_EMPRESA = E.CODIGO_EMPRESA),
       E.LOGOTIPO IS NOT NULL
  FROM ZEFRA_FIS__EMPRESA E ORDER BY E.CODIGO_EMPRESA)sql");
  while (companies.step()) {
    out << "  " << companies.int64(0) << " " << companies.text(1);
    std::string notes;
    // Puts a comma before each note but the first, so the notes can be added independently.
    auto note = [&](const std::string& n) { notes += (notes.empty() ? "" : ", ") + n; };
    if (companies.int64(2) > 0)
      note(std::to_string(companies.int64(2)) + " branches (" + std::to_string(companies.int64(3)) +
           " inactive)");
    // MAX gives 1 as soon as one of those rows has COLIGADA 1, so such a row outweighs plain
    // branch rows.
    if (!companies.isNull(4)) note(companies.int64(4) == 1 ? "affiliated" : "branch");
    if (companies.int64(5) > 0) note(std::to_string(companies.int64(5)) + " entries");
    if (companies.int64(6)) note("logo");
    if (!notes.empty()) out << " [" << notes << "]";
    out << "\n";
  }
  out << "Accounts: " << count("SELECT COUNT(*) FROM ZEFRA_FIS__CONTA_CONTABIL") << " ("
      << count("SELECT COUNT(*) FROM ZEFRA_FIS__CONTA_CONTABIL WHERE TIPO_CONTA = 'A'")
      << " analytic)\n";
  out << "Cost objects: " << count("SELECT COUNT(*) FROM ZEFRA_GER__OBJETO_CUSTO") << "\n";
  out << "Entries: " << count("SELECT COUNT(*) FROM ZEFRA_FIS__LANCAMENTO_CONTABIL") << "\n";
  out << "Items: " << count("SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL") << "\n";
  Stmt range(db, "SELECT MIN(DATA), MAX(DATA) FROM ZEFRA_FIS__LANCAMENTO_CONTABIL");
  // MIN and MAX give one row even on an empty table, with NULLs in it; the line is then left out.
  if (range.step() && !range.isNull(0))
    out << "Dates: " << brDate(range.text(0)) << " to " << brDate(range.text(1)) << "\n";
  // Amounts compared in cents, exactly.
  std::int64_t unbalanced = count(R"sql(
SELECT COUNT(*) FROM (
  SELECT ID_LANCAMENTO_CONTABIL FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL
   GROUP BY ID_LANCAMENTO_CONTABIL
  HAVING SUM(CASE TIPO WHEN 'D' THEN CAST(ROUND(VALOR * 100) AS INTEGER) ELSE 0 END) <>
         SUM(CASE TIPO WHEN 'C' THEN CAST(ROUND(VALOR * 100) AS INTEGER) ELSE 0 END)))sql");
  // Debits and credits are rounded to whole cents per item before adding: 0.10 and 0.20 against
  // 0.30 are 10 + 20 = 30, where sums of doubles would differ.
  if (unbalanced == 0)
    out << "Balanced: yes, every entry's debits equal its credits\n";
  else
    out << "Balanced: no, " << unbalanced << " entries do not balance\n";
  // What the books print: a company's items on the branches the report
  // windows fill in by default (active ones; an affiliated company's own),
  // and on any branch they can be asked for (active ones and the head office).
  Stmt books(db, R"sql(
WITH AFILIADA AS (
  SELECT DISTINCT CODIGO_EMPRESA_FILIAL CODIGO_EMPRESA FROM ZEFRA_FIS__FILIAL WHERE COLIGADA = 1),
PADRAO (CODIGO_EMPRESA, ID_FILIAL, CODIGO_FILIAL) AS (
  SELECT E.CODIGO_EMPRESA, 0, 0 FROM ZEFRA_FIS__EMPRESA E
   WHERE E.CODIGO_EMPRESA NOT IN (SELECT CODIGO_EMPRESA FROM AFILIADA)
  UNION
  SELECT F.CODIGO_EMPRESA, F.ID_FILIAL, F.CODIGO_FILIAL FROM ZEFRA_FIS__FILIAL F
   WHERE F.PADRAO = 1 AND F.ATIVO = 1 AND F.COLIGADA = 0
     AND F.CODIGO_EMPRESA NOT IN (SELECT CODIGO_EMPRESA FROM AFILIADA)
  UNION
  SELECT F.CODIGO_EMPRESA_FILIAL, F.ID_FILIAL, F.CODIGO_FILIAL FROM ZEFRA_FIS__FILIAL F
   WHERE F.PADRAO = 1 AND F.ATIVO = 1 AND F.COLIGADA = 1),
PEDIVEL (CODIGO_EMPRESA, ID_FILIAL) AS (
  SELECT CODIGO_EMPRESA, 0 FROM ZEFRA_FIS__EMPRESA
  UNION
  SELECT CODIGO_EMPRESA, ID_FILIAL FROM ZEFRA_FIS__FILIAL WHERE ATIVO = 1
  UNION
  SELECT CODIGO_EMPRESA_FILIAL, ID_FILIAL FROM ZEFRA_FIS__FILIAL WHERE ATIVO = 1 AND COLIGADA = 1),
ITENS AS (
  SELECT L.CODIGO_EMPRESA, L.ID_LANCAMENTO_CONTABIL, IFNULL(I.ID_FILIAL, 0) ID_FILIAL,
         CASE I.TIPO WHEN 'D' THEN 1 ELSE -1 END * CAST(ROUND(I.VALOR * 100) AS INTEGER) CENTAVOS
    FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L
    JOIN ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I USING (ID_LANCAMENTO_CONTABIL))
SELECT E.CODIGO_EMPRESA,
       (SELECT GROUP_CONCAT(CODIGO_FILIAL, ',') FROM
          (SELECT CODIGO_FILIAL FROM PADRAO P WHERE P.CODIGO_EMPRESA = E.CODIGO_EMPRESA
            ORDER BY CODIGO_FILIAL)),
       (SELECT COUNT(*) FROM (
          SELECT 1 FROM ITENS T
           WHERE T.CODIGO_EMPRESA = E.CODIGO_EMPRESA
             AND T.ID_FILIAL IN (SELECT ID_FILIAL FROM PADRAO P
                                  WHERE P.CODIGO_EMPRESA = E.CODIGO_EMPRESA)
           GROUP BY T.ID_LANCAMENTO_CONTABIL HAVING SUM(T.CENTAVOS) <> 0)),
       (SELECT COUNT(*) FROM ITENS T
         WHERE T.CODIGO_EMPRESA = E.CODIGO_EMPRESA
           AND T.ID_FILIAL NOT IN (SELECT ID_FILIAL FROM PEDIVEL P
                                    WHERE P.CODIGO_EMPRESA = E.CODIGO_EMPRESA))
  FROM ZEFRA_FIS__EMPRESA E
 WHERE EXISTS (SELECT 1 FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L
                WHERE L.CODIGO_EMPRESA = E.CODIGO_EMPRESA)
 ORDER BY E.CODIGO_EMPRESA)sql");
  // One row for each company that has entries. Debits count as plus and other items as minus, in
  // cents, over the default branches only. An entry that balances as a whole can therefore fail
  // here: a debit of 100.00 on a default branch with its credit on another leaves 10000. Items
  // without a branch count as branch 0.
  while (books.step()) {
    const std::int64_t off = books.int64(2), unreachable = books.int64(3);
    // A company without default branches has a NULL list, which text turns into an empty string
    // between the parentheses.
    out << "Books of company " << books.int64(0) << " on its default branches (" << books.text(1)
        << "): "
        << (off == 0 ? std::string("balanced")
                     : std::to_string(off) + " entries do not balance on them");
    if (unreachable > 0) out << "; " << unreachable << " items on branches no report can ask for";
    out << "\n";
  }
  return 0;
}

}  // namespace

// Entry point of the tool; args starts with the command, not with the program's name. Results go
// to out, messages and prompts to err.
int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      (args.empty() ? err : out) << kUsage;
      // Without arguments the usage text counts as an error, with code 2; when asked for, it is a
      // normal result with code 0.
      return args.empty() ? 2 : 0;
    }
    if (args[0] == "create") return create(args, out, err);
    if (args[0] == "sql") return sql(args, out, err);
    if (args[0] == "summary") return summary(args, out, err);
    throw UsageError("unknown command '" + args[0] + "'");
  } catch (const UsageError& e) {
    // This handler has to stand before the one for std::exception, from which UsageError derives;
    // in the other order it would not be reached.
    err << "erpdb: " << e.what() << "\n\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    err << "erpdb: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace erpdb
