// A small journal: company 7's ledger made entry by entry, the module's
// connection over it, and the run's pages read back as texts by column.
#pragma once

#include <gtest/gtest.h>

#include <QDate>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../host/fixture.h"
#include "db/database.h"
#include "journal/layout.h"
#include "journal/run.h"
#include "report/device.h"
#include "report/report.h"

namespace testing_journal {

struct Item {
  int conta;
  char tipo;
  double valor;
  std::string complemento = {};
  int custo = 0;  // 0: none
};

// A printed text, its left edge in millimetres from the left margin and its
// top in millimetres from the top of the paper.
struct Text {
  double x, top;
  std::string text;
};

class JournalFixture : public ::testing::Test {
 protected:
  JournalFixture() : database_("Data_Base") {
    erp_.adopt(database_);
    erp_.exec(
        "INSERT INTO ZEFRA_FIS__CONTA_CONTABIL(CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, "
        "CLASSIFICACAO, DESCRICAO) VALUES (1, 7, 1001, '1.1', 'Caixa'), (2, 7, 2002, '2.1', "
        "'Fornecedores');"
        "INSERT INTO ZEFRA_FIS__HISTORICO(ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO) VALUES (1, 1, "
        "'Pagamento');"
        "INSERT INTO ZEFRA_FIS__CONFIGURACAO_EXERCICIO(CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL, "
        "NUMERO_LIVRO, ULTIMA_PAGINA, PAGINA_DIARIO) VALUES (7, '2025-01-01', '2025-12-31', 4, "
        "120, 300);");
  }
  ~JournalFixture() override { erp_.release(database_); }

  // One entry of the day with its items; returns its id.
  int entry(const std::string& isoDate, const std::vector<Item>& items,
            const std::string& documento = "DOC") {
    const int id = ++lastEntry_;
    int& seq = sequence_[isoDate];
    ++seq;
    // One batch an entry: on a server each statement is a round trip.
    std::string sql =
        "INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL(ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, "
        "DATA, SEQUENCIAL_DIA, ID_HISTORICO, DOCUMENTO, DATA_CRIACAO, USUARIO_CRIACAO) "
        "VALUES (" +
        std::to_string(id) + ", 7, '" + isoDate + "', " + std::to_string(seq) + ", 1, '" +
        documento + std::to_string(id) + "', '" + isoDate + "', 'ANA');";
    for (const Item& i : items) {
      std::ostringstream v;
      v.precision(17);
      v << i.valor;
      sql +=
          "INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL(ID_LANCAMENTO_CONTABIL, "
          "CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, ORIGEM_ANALITICA, CODIGO_ANALITICO, "
          "COMPLEMENTO, CODIGO_OBJETO_CUSTO) VALUES (" +
          std::to_string(id) + ", " + std::to_string(i.conta == 2002 ? 2 : 1) + ", 1, '" +
          std::string(1, i.tipo) + "', " + v.str() + ", 'DAF', 5, " +
          (i.complemento.empty() ? std::string("NULL") : "'" + i.complemento + "'") + ", " +
          (i.custo ? std::to_string(i.custo) : std::string("NULL")) + ");";
    }
    erp_.exec(sql);
    return id;
  }

  journal::Request request() const {
    journal::Request r;
    r.periodo.empresa = 7;
    r.periodo.dataInicial = QDate(2025, 1, 1);
    r.periodo.dataFinal = QDate(2025, 12, 31);
    r.periodo.memoFilial = QStringLiteral("1");
    return r;
  }

  // Runs the request to the screen target, keeping every page; `stopAfter`
  // closes the preview after that many pages.
  reportrun::Result show(const journal::Request& r, int stopAfter = 0) {
    pages_.clear();
    journal::Run run(database_, layout_, r);
    reportrun::Output out;
    out.target = reportrun::Target::Screen;
    out.screen = [&](report::Report& rep) {
      report::ScreenDevice screen;
      screen.pageAdded = [&](int n) { return stopAfter == 0 || n < stopAfter; };
      rep.printToDevice(screen);
      for (int n = 1; n <= screen.pagesReceived(); ++n) pages_.push_back(*screen.page(n));
    };
    return run.run(out);
  }

  std::vector<Text> texts(int page) const {
    std::vector<Text> out;
    const report::Page& p = pages_.at(static_cast<size_t>(page - 1));
    const double mm = 72.0 / 25.4;
    for (const auto& t : p.content.texts)
      out.push_back({t.x / mm - 6.35, t.top / mm, std::string(p.content.textOf(t))});
    return out;
  }
  // Texts starting in [from, to) millimetres, top to bottom.
  std::vector<Text> column(int page, double from, double to) const {
    std::vector<Text> out;
    for (const Text& t : texts(page))
      if (t.x >= from && t.x < to) out.push_back(t);
    std::sort(out.begin(), out.end(), [](const Text& a, const Text& b) { return a.top < b.top; });
    return out;
  }
  bool has(int page, const std::string& text) const {
    for (const Text& t : texts(page))
      if (t.text == text) return true;
    return false;
  }
  // The footer's book page number ("Página:" is followed by it).
  std::string bookPage(int page) const {
    for (const Text& t : texts(page))
      if (t.x > 178.5 && t.x < 180 && t.top > 275) return t.text;
    return {};
  }
  std::string stored(const char* column) {
    std::string s = erp_.rows(std::string("SELECT ") + column +
                              " FROM ZEFRA_FIS__CONFIGURACAO_EXERCICIO WHERE CODIGO_EMPRESA = 7");
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  testing_erp::ErpDatabase erp_;
  db::Database database_;
  journal::Layout layout_;
  std::vector<report::Page> pages_;

 private:
  int lastEntry_ = 0;
  std::map<std::string, int> sequence_;
};

}  // namespace testing_journal
