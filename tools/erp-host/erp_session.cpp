#include "erp_session.h"

#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/server.h"

namespace {

void createSample(const db::DeploymentSettings& settings) {
  std::fprintf(stderr, "erp-host: creating the sample ERP database %s ...\n",
               settings.server.c_str());
  erpdb::GeneratorOptions options;
  options.user = settings.user;
  options.password = settings.password;
  if (!settings.rolePassword.empty()) options.rolePassword = settings.rolePassword;
  // Built aside and moved in when complete: a start that fails halfway
  // leaves no broken file for the next one.
  erpdb::buildDatabaseFile(settings.server,
                           [&](sqlite3* connection) { erpdb::generate(connection, options); });
}

}  // namespace

ErpSession::ErpSession(const QString& path) {
  db::DeploymentSettings settings = db::DeploymentSettings::load();
  if (!path.isEmpty()) settings.server = path.toStdString();
  if (settings.server.empty()) settings.server = "erp-demo.db";
  if (settings.user.empty()) settings.user = "CONTABIL";
  if (settings.password.empty())
    throw std::runtime_error(
        "No password for the ERP user: set CONTABIL_DB_PASSWORD (and CONTABIL_ROLE_PASSWORD for "
        "the module's own login), in the environment or in the file named by CONTABIL_CONFIG.");
  if (!QFileInfo::exists(QString::fromStdString(settings.server)))
    createSample(settings);
  else
    erpdb::openDatabase(settings.server);  // says so when the file is no ERP database
  database_.setServerInstaller([](sqlite3* connection) { erpdb::installServer(connection); });
  database_.open(settings);
}

void ErpSession::prepareForModule(int language, double company) {
  db::Query q(database_);
  q.setSql(
      std::string_view("SELECT COUNT(*) N FROM ZEFRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :empresa"));
  q.bindFloat("empresa", company);
  q.open();
  if (q.field(0).asInteger() == 0)
    throw std::runtime_error("There is no company " + db::Value(company).toString() +
                             " in the ERP database.");

  q.setSql(std::string_view("BEGIN ZEFRA.PKG_ZEFRA.SET_EMPRESA(:empresa); END;"));
  q.bindFloat("empresa", company);
  q.execSql();

  q.setSql(std::string_view("delete zefra.zefra_session where name like '*BDE*%'"));
  q.execSql();
  q.setSql(std::string_view(
      "insert into zefra.zefra_session (name, c_value, n_value) values (:name, :valor, :ordem)"));
  const std::pair<const char*, std::string> rows[] = {
      {"*BDE*LANGUAGE", std::to_string(language)},
      {"*BDE*DEFAULT COMPANY", db::Value(company).toString()}};
  int order = 0;
  for (const auto& [name, value] : rows) {
    q.bindText("name", name);
    q.bindText("valor", value);
    q.bindInteger("ordem", ++order);
    q.execSql();
  }
}

QString ErpSession::companyName() const {
  db::Query q(const_cast<db::Database&>(database_));
  q.setSql(
      std::string_view("select RAZAO_SOCIAL from ZEFRA_FIS.EMPRESA where CODIGO_EMPRESA = "
                       "ZEFRA.PKG_ZEFRA.GET_EMPRESA"));
  q.open();
  return q.isEmpty() ? QString() : QString::fromStdString(q.field(0).asString());
}
