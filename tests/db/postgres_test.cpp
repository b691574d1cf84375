// What the PostgreSQL backend does beyond the dialect: login, adoption,
// the session's own tables, transactions and the streaming cursor. Skipped
// without a test cluster (CONTABIL_TEST_PG and PGPASSFILE).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <string>

#include "backend_db.h"
#include "db/cursor.h"
#include "db/pg.h"

namespace {

using db::Value;

class Postgres : public ::testing::Test {
 protected:
  BackendDb h{db::Target::PostgreSQL};

  void SetUp() override { SKIP_WITHOUT_BACKEND(h); }

  db::DeploymentSettings settings() const { return h.database.settings(); }

  double scalar(db::Database& d, const std::string& sql) {
    db::Query q(d);
    q.setSql(sql);
    q.open();
    return q.field(0).asFloat();
  }
  std::string text(db::Database& d, const std::string& sql) {
    db::Query q(d);
    q.setSql(sql);
    q.open();
    return q.field(0).asString();
  }
};

// A role of the cluster for one test, dropped at its end.
struct LoginRole {
  LoginRole(db::Database& admin, std::string password) : admin(admin) {
    // Upper case, as the ERP's users are.
    name = "CONTABIL_T" + std::to_string(::getpid());
    admin.execute("create role \"" + name + "\" login password '" + password + "'");
  }
  ~LoginRole() {
    admin.execute("drop owned by \"" + name + "\"");
    admin.execute("drop role \"" + name + "\"");
  }
  db::Database& admin;
  std::string name;
};

TEST_F(Postgres, TheServerChecksThePasswordAndNeverShowsIt) {
  db::DeploymentSettings s = settings();
  LoginRole role(h.database, "Pw-1-certa");
  s.user = "contabil_t" + std::to_string(::getpid());  // as a user may type it
  s.password = "Pw-1-errada";
  db::Database d;
  try {
    d.open(s);
    ADD_FAILURE() << "a wrong password logged in";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Login refused"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("Pw-1"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(d.connected());
  s.password = "Pw-1-certa";
  d.open(s);
  EXPECT_TRUE(d.postgres());
  EXPECT_EQ(text(d, "select user from dual"), "CONTABIL_T" + std::to_string(::getpid()));
}

// A query bound before the connection opens is translated for the server
// it meets.
TEST_F(Postgres, QueryBoundBeforeTheLoginRunsOnTheServer) {
  db::Database d("pg_later");
  db::Query q("pg_later");
  q.setSql("select nvl(:x, 2) || 'a' v from dual");
  q.bind("x", Value());
  d.open(settings());
  q.open();
  EXPECT_EQ(q.field(0).asString(), "2a");
}

TEST_F(Postgres, AdoptedConnectionIsPreparedAndGivenBack) {
  PGconn* host = PQconnectdb(settings().server.c_str());
  ASSERT_EQ(PQstatus(host), CONNECTION_OK) << PQerrorMessage(host);
  {
    db::Database d;
    d.adopt(host);
    EXPECT_TRUE(d.adopted());
    EXPECT_EQ(text(d, "select decode(null, null, 'y', 'n') || 7/2 from dual"), "y3.5");
    EXPECT_EQ(d.releasePostgres(), host);
    EXPECT_FALSE(d.connected());
  }
  // The host's connection is still open and usable.
  PGresult* r = PQexec(host, "select 1");
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
  PQclear(r);
  PQfinish(host);
}

// The IN-list is the session's own table: what one connection writes there,
// another never sees.
TEST_F(Postgres, InListIsPrivateToItsConnection) {
  h.server("create schema zefra");
  h.server("create table zefra.clausula_in (chave numeric not null, numero numeric)");
  db::Database a, b;
  a.open(settings());
  b.open(settings());
  a.execute("insert into zefra.clausula_in (chave, numero) values (1, 10)");
  b.execute("insert into zefra.clausula_in (chave, numero) values (1, 20)");
  EXPECT_EQ(scalar(a, "select sum(numero) from zefra.clausula_in where chave = 1"), 10);
  EXPECT_EQ(scalar(b, "select sum(numero) from zefra.clausula_in where chave = 1"), 20);
  db::Database c;
  c.open(settings());
  EXPECT_EQ(scalar(c, "select count(*) from zefra.clausula_in"), 0);
}

// SET ROLE ... IDENTIFIED BY: the server's ora_set_role checks the
// password; only then does the session take the role.
// A text bound where the statement wants a number or a date is read as
// Oracle reads it, with the session's decimal character and date format (the
// ERP's routines bind their IN-list values as texts).
TEST_F(Postgres, TextBoundToANumberOrADateReadsAsOracleReadsIt) {
  h.server("create table t (n numeric, d timestamp(0), c text)");
  h.exec("insert into ora_session values ('NLS_NUMERIC_CHARACTERS', ',.')");
  db::Query q(h.database);
  q.setSql("insert into t (n, d, c) values (:n, :d, :c)");
  for (const auto& [n, d] : std::vector<std::pair<std::string, std::string>>{
           {"2,5", "05/03/2024"}, {"42", "31/12/2025 13:14:15"}, {"-0,1", ""}}) {
    q.bindText("n", n);
    q.bindText("d", d);
    q.bindText("c", n + "/" + d);
    q.execSql();
  }
  db::Query r(h.database);
  r.setSql(
      "select n || '|' || to_char(d, 'yyyy-mm-dd hh24:mi:ss') || '|' || c v from t order by n");
  r.open();
  std::vector<std::string> got;
  for (r.first(); !r.eof(); r.next()) got.push_back(r.field(0).asString());
  EXPECT_EQ(got, (std::vector<std::string>{"-,1||-0,1/", "2,5|2024-03-05 00:00:00|2,5/05/03/2024",
                                           "42|2025-12-31 13:14:15|42/31/12/2025 13:14:15"}));
  q.bindText("n", "2,5,1");
  q.bindText("d", "");
  q.bindText("c", "");
  EXPECT_THROW(q.execSql(), db::Error);
}

TEST_F(Postgres, SetRoleIsCheckedByTheServer) {
  LoginRole role(h.database, "entrada");
  h.server("create schema zefra");
  h.server(
      "create function zefra.ora_set_role(r text, p text) returns boolean language plpgsql "
      "security definer as $$ begin if p is distinct from 'certa' then raise exception "
      "'ORA-01979: senha inválida ou ausente para a role'; end if; return true; end $$");
  h.server("create role zefra_user_t" + std::to_string(::getpid()) + " nologin");
  const std::string erpRole = "ZEFRA_USER_T" + std::to_string(::getpid());
  h.server("grant " + erpRole + " to \"" + role.name + "\"");
  h.server("grant usage on schema zefra to \"" + role.name + "\"");
  db::DeploymentSettings s = settings();
  s.user = role.name;
  s.password = "entrada";
  db::Database d;
  d.open(s);
  db::Query q(d);
  q.setSql("SET ROLE " + erpRole + " IDENTIFIED BY :senha");
  q.bind("senha", Value("errada"));
  try {
    q.execSql();
    ADD_FAILURE() << "a wrong role password was taken";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
  }
  EXPECT_EQ(text(d, "select current_user from dual"), role.name);
  q.bind("senha", Value("certa"));
  q.execSql();
  EXPECT_EQ(text(d, "select upper(current_user) from dual"), erpRole);
  d.close();
  h.server("drop role " + erpRole);
}

TEST_F(Postgres, ReadSeesItsSnapshotAndAFailedWriteIsNoSuccess) {
  h.server("create table k (n numeric)");
  h.server("insert into k values (1)");
  db::Database other;
  other.open(settings());
  {
    db::Transaction read(h.database, db::Transaction::Kind::Read);
    other.execute("insert into k values (2)");
    EXPECT_EQ(scalar(h.database, "select count(*) from k"), 1);
    // The session's own tables stay writable in a read.
    h.exec("insert into ora_session values ('X', 'y')");
    read.commit();
  }
  EXPECT_EQ(scalar(h.database, "select count(*) from k"), 2);
  {
    db::Transaction write(h.database, db::Transaction::Kind::Write);
    h.exec("insert into k values (3)");
    EXPECT_THROW(h.exec("insert into k values ('x')"), db::Error);
    EXPECT_THROW(write.commit(), db::Error);
  }
  EXPECT_FALSE(h.database.pgConnection()->inTransaction());
  EXPECT_EQ(scalar(other, "select count(*) from k"), 2);
  // A block is all or nothing.
  EXPECT_THROW(h.exec("BEGIN insert into k values (4); insert into k values ('x'); END;"),
               db::Error);
  EXPECT_EQ(scalar(other, "select count(*) from k"), 2);
}

// The cursor reads a server-side cursor a batch at a time; look-ups run on
// the same connection between two rows, and without a transaction of the
// caller's the cursor's own ends with the reading.
TEST_F(Postgres, CursorStreamsWithLookUpsBetweenRows) {
  h.server("create table items (id numeric, grp numeric, name varchar(20), dia timestamp(0))");
  h.server(
      "insert into items select g, g % 3, 'n' || g, timestamp '2025-01-01' + g * interval '1 "
      "hour' from generate_series(1, 10000) g");
  db::Query q(h.database);
  q.setSql("select id, name, dia from items where id >= :from order by id");
  q.bind("from", Value(1.0));
  db::Cursor c(q);
  c.open();
  ASSERT_EQ(c.fieldNames(), (std::vector<std::string>{"ID", "NAME", "DIA"}));
  EXPECT_EQ(c.fieldType(2), db::FieldType::DateTime);
  double sum = 0;
  int64_t n = 0;
  for (; !c.eof(); c.next()) {
    sum += c.number(0);
    ++n;
    if (n % 2500 == 0) {
      EXPECT_EQ(scalar(h.database, "select count(*) from items where id <= " + std::to_string(n)),
                static_cast<double>(n));
      EXPECT_EQ(c.text(1), "n" + std::to_string(n));
      EXPECT_EQ(c.peek(-1, 0).toFloat(), static_cast<double>(n - 1));
    }
  }
  EXPECT_EQ(n, 10000);
  EXPECT_EQ(sum, 10000.0 * 10001 / 2);
  EXPECT_FALSE(h.database.pgConnection()->inTransaction());
  c.first();
  EXPECT_EQ(c.dateTime(2).iso(), "2025-01-01 01:00:00");

  // Segments, in the order given, and the filter.
  q.setSql("select id, grp from items where grp = :g and id <= 9 order by id");
  q.bind("g", Value(0.0));
  db::Cursor s(q);
  s.setSegments("g", {Value(2.0), Value(0.0)});
  s.open();
  std::vector<double> ids;
  for (; !s.eof(); s.next()) ids.push_back(s.number(0));
  EXPECT_EQ(ids, (std::vector<double>{2, 5, 8, 3, 6, 9}));
  s.setFilter("GRP", Value(0.0));
  s.setFiltered(true);
  ids.clear();
  for (; !s.eof(); s.next()) ids.push_back(s.number(0));
  EXPECT_EQ(ids, (std::vector<double>{3, 6, 9}));
}

TEST_F(Postgres, CursorErrorsLeaveNoTransactionBehind) {
  db::Query q(h.database);
  q.setSql(
      "select 1 / (3 - level_) x from (select 1 level_ from dual union all select 3 from "
      "dual) order by 1");
  db::Cursor c(q);
  EXPECT_THROW(c.open(), db::Error);
  EXPECT_FALSE(c.active());
  EXPECT_FALSE(h.database.pgConnection()->inTransaction());
  EXPECT_EQ(scalar(h.database, "select 1 from dual"), 1);
}

}  // namespace

namespace {

// A report's reads on a streaming replica of the test cluster
// (CONTABIL_TEST_PG_REPLICA: its administrator URI), its writes on the
// primary.
class ReportReplica : public Postgres {
 protected:
  void SetUp() override {
    Postgres::SetUp();
    if (IsSkipped()) return;
    const char* admin = std::getenv("CONTABIL_TEST_PG_REPLICA");
    if (!admin || !*admin)
      GTEST_SKIP() << "no streaming replica: set CONTABIL_TEST_PG_REPLICA (pg_basebackup -R)";
    replicaAdmin_ = admin;
    h.server("create table items (id numeric, dia timestamp(0))");
    h.server("insert into items select g, timestamp '2025-01-01' from generate_series(1, 5000) g");
    h.server("create table numeracao (livro numeric, pagina numeric)");
    h.server("insert into numeracao values (1, 10)");
    // The same database on the replica, once the replica has replayed it.
    const std::string primary = settings().server;
    const std::string name = primary.substr(0, primary.find('?'))
                                 .substr(primary.substr(0, primary.find('?')).rfind('/') + 1);
    const std::size_t q = replicaAdmin_.find('?');
    const std::string path = replicaAdmin_.substr(0, q);
    replica_ = path.substr(0, path.rfind('/') + 1) + name +
               (q == std::string::npos ? "" : replicaAdmin_.substr(q));
    for (int i = 0; i < 200; ++i) {
      PGconn* c = PQconnectdb(replica_.c_str());
      bool ready = false;
      if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c, "select count(*) from numeracao");
        ready = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
      }
      PQfinish(c);
      if (ready) return;
      ::usleep(50000);
    }
    FAIL() << "the replica did not replay the test database";
  }

  db::DeploymentSettings withReplica(double maxLag) {
    db::DeploymentSettings s = settings();
    s.reportServer = replica_;
    s.reportMaxLagSeconds = maxLag;
    return s;
  }
  void replicaAdmin(const char* sql) {
    PGconn* c = PQconnectdb(replicaAdmin_.c_str());
    PQclear(PQexec(c, sql));
    PQfinish(c);
  }

  std::string replicaAdmin_, replica_;
};

TEST_F(ReportReplica, ReadsOnTheReplicaWritesOnThePrimary) {
  db::Database d;
  d.open(withReplica(30));
  {
    db::ReportReads reads(d);
    ASSERT_TRUE(reads.onReplica()) << reads.notice();
    EXPECT_EQ(reads.notice(), "");
    EXPECT_EQ(text(d, "select pg_is_in_recovery() r from items where id = 1"), "1");
    // What reads the session's own objects runs where the session is.
    EXPECT_EQ(text(d, "select pg_is_in_recovery() r, nvl(1, 2) n from dual"), "0");
    db::Query q(d);
    q.setSql("select id, dia from items order by id");
    db::Cursor c(q);
    c.open();
    double n = 0;
    for (; !c.eof(); c.next()) {
      n += 1;
      // The numbering write-back, between rows, on the primary.
      if (n == 4000) {
        db::Transaction w(d, db::Transaction::Kind::Write);
        d.execute("update numeracao set pagina = pagina + 7 where livro = 1");
        w.commit();
      }
    }
    EXPECT_EQ(n, 5000);
  }
  db::Database primary;
  primary.open(settings());
  EXPECT_EQ(scalar(primary, "select pagina from numeracao where livro = 1"), 17);
  // Outside the scope everything is read on the primary.
  EXPECT_EQ(text(d, "select pg_is_in_recovery() r from items where id = 1"), "0");
}

TEST_F(ReportReplica, LaggingReplicaLeavesTheReadsOnThePrimaryAndSaysSo) {
  replicaAdmin("select pg_wal_replay_pause()");
  h.server("insert into items values (5001, null)");
  h.server("update numeracao set pagina = 11");
  ::usleep(1200000);
  db::Database d;
  d.open(withReplica(0.5));
  {
    db::ReportReads reads(d);
    EXPECT_FALSE(reads.onReplica());
    EXPECT_NE(reads.notice().find("atrás do principal"), std::string::npos) << reads.notice();
    EXPECT_EQ(scalar(d, "select count(*) from items"), 5001);
  }
  replicaAdmin("select pg_wal_replay_resume()");
  // An unreachable replica says so too.
  db::DeploymentSettings s = withReplica(30);
  s.reportServer = "postgresql:///nowhere?host=/nonexistent-folder";
  db::Database e;
  e.open(s);
  db::ReportReads reads(e);
  EXPECT_FALSE(reads.onReplica());
  EXPECT_NE(reads.notice().find("não respondeu"), std::string::npos) << reads.notice();
}

}  // namespace
