// The digital book (SPED ECD) of a small ledger built by hand: accounts at
// three levels, an opening balance, two months, an entry on a branch and a
// year-end closing entry.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../host/fixture.h"
#include "db/database.h"
#include "ecd/export.h"
#include "ecd/validator.h"
#include "erpdb/generator.h"
#include "erpdb/server.h"
#include "journal/layout.h"
#include "journal/run.h"
#include "report/device.h"
#include "report/report.h"

namespace {

// Holds what the database does not supply: adding I030.NUM_ORD or 0000.CNPJ here makes the export
// fail. closing_origins lists the entry origins whose I200 is marked E, so entry 5, of origin 9,
// becomes |I200|5|28022025|800,00|E||. statement_level 2 ends J100 and J150 at accounts such as
// 1.1 and 3.2, without the level 3 accounts below them.
constexpr const char* kSettings = R"json({
  "0000": {"UF": "SP", "COD_MUN": "3550308", "IND_NIRE": "1"},
  "I030": {"NAT_LIVR": "DIARIO GERAL", "NIRE": "35212345678", "DT_ARQ": "15031998",
           "DESC_MUN": "SAO PAULO"},
  "J930": [
    {"IDENT_NOM": "JOSE DA SILVA", "IDENT_CPF_CNPJ": "11144477735", "IDENT_QUALIF": "Diretor",
     "COD_ASSIN": "203", "IND_RESP_LEGAL": "S"},
    {"IDENT_NOM": "MARIA SOUZA", "IDENT_CPF_CNPJ": "52998224725", "IDENT_QUALIF": "Contador",
     "COD_ASSIN": "900", "IND_CRC": "1SP123456", "EMAIL": "maria@example.com",
     "FONE": "1133334444", "UF_CRC": "SP", "NUM_SEQ_CRC": "SP/2025/001", "DT_CRC": "31122025",
     "IND_RESP_LEGAL": "N"}],
  "closing_origins": [9],
  "statement_level": 2
})json";

// The file, line by line, as the layout asks for it (written by hand).
// clang-format off
const char* const kExpected[] = {
    "|0000|LECD|01012025|28022025|Comércio de Teste Ltda|11222333000181|SP|110042490114|3550308|||0|1|0||0|0||N|N|0|0||",
    "|0001|0|",
    "|0007|00||",
    "|0990|4|",
    "|I001|0|",
    "|I010|G|9.00|",
    "|I030|TERMO DE ABERTURA|4|DIARIO GERAL|102|Comércio de Teste Ltda|35212345678|11222333000181|15031998||SAO PAULO||",
    "|I050|01012025|01|S|1|1||ATIVO|",
    "|I050|01012025|01|S|2|1.1|1|ATIVO CIRCULANTE|",
    "|I050|01012025|01|A|3|1.1.01|1.1|Caixa|",
    "|I052||1.1|",
    "|I050|01012025|01|A|3|1.1.02|1.1|Bancos|",
    "|I052||1.1|",
    "|I050|01012025|02|S|1|2||PASSIVO|",
    "|I050|01012025|02|S|2|2.1|2|PASSIVO CIRCULANTE|",
    "|I050|01012025|02|A|3|2.1.01|2.1|Fornecedores|",
    "|I052||2.1|",
    "|I050|01012025|03|S|2|2.3|2|PATRIMÔNIO LÍQUIDO|",
    "|I050|01012025|03|A|3|2.3.01|2.3|Capital Social|",
    "|I052||2.3|",
    "|I050|01012025|03|A|3|2.3.02|2.3|Lucros Acumulados|",
    "|I052||2.3|",
    "|I050|01012025|04|S|1|3||RESULTADO|",
    "|I050|01012025|04|S|2|3.1|3|RECEITAS|",
    "|I050|01012025|04|A|3|3.1.01|3.1|Vendas|",
    "|I052||3.1|",
    "|I050|01012025|04|S|2|3.2|3|DESPESAS|",
    "|I050|01012025|04|A|3|3.2.01|3.2|Aluguel|",
    "|I052||3.2|",
    "|I150|01012025|31012025|",
    "|I155|1.1.01||1000,00|D|500,00|200,00|1300,00|D|",
    "|I155|2.3.01||1000,00|C|0,00|0,00|1000,00|C|",
    "|I155|3.1.01||0,00|D|0,00|500,00|500,00|C|",
    "|I155|3.2.01||0,00|D|200,00|0,00|200,00|D|",
    "|I150|01022025|28022025|",
    "|I155|1.1.01||1300,00|D|0,00|0,00|1300,00|D|",
    "|I155|1.1.02||0,00|D|300,00|0,00|300,00|D|",
    "|I155|2.3.01||1000,00|C|0,00|0,00|1000,00|C|",
    "|I155|2.3.02||0,00|D|0,00|600,00|600,00|C|",
    "|I155|3.1.01||500,00|C|800,00|300,00|0,00|D|",
    "|I155|3.2.01||200,00|D|0,00|200,00|0,00|D|",
    "|I200|2|10012025|500,00|N||",
    "|I250|1.1.01||500,00|D|NF 1||Venda à vista NF 1||",
    "|I250|3.1.01||500,00|C|NF 1||Venda à vista NF 1||",
    "|I200|3|20012025|200,00|N||",
    "|I250|3.2.01||200,00|D|REC 3||Aluguel de janeiro REC 3||",
    "|I250|1.1.01||200,00|C|REC 3||Aluguel de janeiro REC 3||",
    "|I200|4|05022025|300,00|N||",
    "|I250|1.1.02||300,00|D|NF 2||Venda à vista NF 2  Parcela 1 de 2||",
    "|I250|3.1.01||300,00|C|NF 2||Venda à vista NF 2||",
    "|I200|5|28022025|800,00|E||",
    "|I250|3.1.01||800,00|D|ENC 2025||Encerramento do exercício ENC 2025||",
    "|I250|3.2.01||200,00|C|ENC 2025||Encerramento do exercício ENC 2025||",
    "|I250|2.3.02||600,00|C|ENC 2025||Encerramento do exercício ENC 2025||",
    "|I350|28022025|",
    "|I355|3.1.01||800,00|C|",
    "|I355|3.2.01||200,00|D|",
    "|I990|54|",
    "|J001|0|",
    "|J005|01012025|28022025|1||",
    "|J100|1|T|1||A|ATIVO|1000,00|D|1600,00|D||",
    "|J100|1.1|D|2|1|A|ATIVO CIRCULANTE|1000,00|D|1600,00|D||",
    "|J100|2|T|1||P|PASSIVO|1000,00|C|1600,00|C||",
    "|J100|2.1|D|2|2|P|PASSIVO CIRCULANTE|0,00|C|0,00|C||",
    "|J100|2.3|D|2|2|P|PATRIMÔNIO LÍQUIDO|1000,00|C|1600,00|C||",
    "|J150|1|3|T|1||RESULTADO|0,00|D|600,00|C|R||",
    "|J150|2|3.1|D|2|3|RECEITAS|0,00|D|800,00|C|R||",
    "|J150|3|3.2|D|2|3|DESPESAS|0,00|D|200,00|D|D||",
    "|J900|TERMO DE ENCERRAMENTO|4|DIARIO GERAL|Comércio de Teste Ltda|102|01012025|28022025|",
    "|J930|JOSE DA SILVA|11144477735|Diretor|203|||||||S|",
    "|J930|MARIA SOUZA|52998224725|Contador|900|1SP123456|maria@example.com|1133334444|SP|SP/2025/001|31122025|N|",
    "|J990|14|",
    "|9001|0|",
    "|9900|0000|1|",
    "|9900|0001|1|",
    "|9900|0007|1|",
    "|9900|0990|1|",
    "|9900|I001|1|",
    "|9900|I010|1|",
    "|9900|I030|1|",
    "|9900|I050|15|",
    "|9900|I052|7|",
    "|9900|I150|2|",
    "|9900|I155|10|",
    "|9900|I200|4|",
    "|9900|I250|9|",
    "|9900|I350|1|",
    "|9900|I355|2|",
    "|9900|I990|1|",
    "|9900|J001|1|",
    "|9900|J005|1|",
    "|9900|J100|5|",
    "|9900|J150|3|",
    "|9900|J900|1|",
    "|9900|J930|2|",
    "|9900|J990|1|",
    "|9900|9001|1|",
    "|9900|9900|27|",
    "|9900|9990|1|",
    "|9900|9999|1|",
    "|9990|30|",
    "|9999|102|",
};
// clang-format on

QByteArray expectedFile() {
  // The source text is UTF-8, while the exported file has one byte per character and CRLF after
  // each line, the last included. The é of Comércio is two bytes in kExpected and one here, so the
  // result can be compared with the file byte for byte.
  QByteArray out;
  for (const char* l : kExpected) out += QString::fromUtf8(l).toLatin1() + "\r\n";
  return out;
}

// A line's fields, REG first.
std::vector<std::string> fieldsOf(const std::string& line) {
  // The search starts at 1 to step over the opening bar, and each later bar closes one field.
  // "|0007|00||" gives 0007, 00 and an empty field, so positions match the layout. An empty line
  // gives an empty vector, which must be tested before reading f[0].
  std::vector<std::string> f;
  std::size_t start = 1;
  for (std::size_t bar = line.find('|', start); bar != std::string::npos;
       bar = line.find('|', start)) {
    f.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  return f;
}

// Integer cents keep the comparison of totals exact. "1.300,00" loses its dot, splits at the comma
// into 1300 and 00, and gives 130000. A missing decimal part counts as 0, but two digits are
// assumed: "5,5" would give 505.
long long cents(QString text) {
  text.remove(u'.');
  const QStringList parts = text.split(u',');
  return parts.value(0).toLongLong() * 100 + parts.value(1).toLongLong();
}

}  // namespace

// Builds the ledger behind kExpected: the constructor fills company 7, request() asks for January
// and February 2025, and exportFile() returns the bytes written. A change to an account, an entry
// or a setting here changes the expected lines too, and with them the fixed line numbers that the
// tests look for in error messages.
class Ecd : public ::testing::Test {
 public:
  Ecd() : database_("Data_Base") {
    erp_.adopt(database_);
    erp_.exec(R"sql(
UPDATE ZEFRA_FIS__EMPRESA SET CGC = '11.222.333/0001-81', INSCRICAO_ESTADUAL = '110.042.490.114'
 WHERE CODIGO_EMPRESA = 7;
INSERT INTO ZEFRA__EMPRESAS_PERMITIDAS_USUARIO VALUES ('CONTABIL', 7);
INSERT INTO ZEFRA_FIS__CONFIGURACAO_EXERCICIO (CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL,
  NUMERO_LIVRO, ULTIMA_PAGINA, PAGINA_DIARIO) VALUES (7, '2025-01-01', '2025-12-31', 4, 120, 300);
INSERT INTO ZEFRA_FIS__CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA,
  CLASSIFICACAO, DESCRICAO, NIVEL, TIPO_CONTA, NATUREZA) VALUES
  (1, 7, 0, '1', 'ATIVO', 1, 'S', '01'),
  (10, 7, 0, '1.1', 'ATIVO CIRCULANTE', 2, 'S', '01'),
  (11, 7, 1001, '1.1.01', 'Caixa', 3, 'A', '01'),
  (12, 7, 1002, '1.1.02', 'Bancos', 3, 'A', '01'),
  (2, 7, 0, '2', 'PASSIVO', 1, 'S', '02'),
  (20, 7, 0, '2.1', 'PASSIVO CIRCULANTE', 2, 'S', '02'),
  (21, 7, 2001, '2.1.01', 'Fornecedores', 3, 'A', '02'),
  (22, 7, 0, '2.3', 'PATRIMÔNIO LÍQUIDO', 2, 'S', '03'),
  (23, 7, 2301, '2.3.01', 'Capital Social', 3, 'A', '03'),
  (24, 7, 2302, '2.3.02', 'Lucros Acumulados', 3, 'A', '03'),
  (3, 7, 0, '3', 'RESULTADO', 1, 'S', '04'),
  (30, 7, 0, '3.1', 'RECEITAS', 2, 'S', '04'),
  (31, 7, 3101, '3.1.01', 'Vendas', 3, 'A', '04'),
  (32, 7, 0, '3.2', 'DESPESAS', 2, 'S', '04'),
  (33, 7, 3201, '3.2.01', 'Aluguel', 3, 'A', '04');
INSERT INTO ZEFRA_FIS__ORIGEM (ID_ORIGEM, DESCRICAO) VALUES (1, 'Contabilidade'),
  (9, 'Encerramento do exercício');
INSERT INTO ZEFRA_FIS__HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO) VALUES
  (1, 101, 'Integralização de capital'), (2, 102, 'Venda à vista'),
  (3, 103, 'Aluguel de janeiro'), (4, 104, 'Encerramento do exercício');
)sql");
    // The capital, before the period; then two months; the rent on branch 1.
    entry(1, "2024-12-31", 1, 1, "CAP 1", {{11, 'D', 1000}, {23, 'C', 1000}});
    // Entries 2 to 4 sell 500 + 300 = 800 and pay 200 of rent, which leaves the 600 that the
    // closing entry moves to Lucros Acumulados. Cash goes 1000 + 500 - 200 = 1300, the January
    // closing balance in its I155.
    entry(2, "2025-01-10", 1, 2, "NF 1", {{11, 'D', 500}, {31, 'C', 500}});
    entry(3, "2025-01-20", 1, 3, "REC 3", {{33, 'D', 200, 1}, {11, 'C', 200, 1}});
    // A line break inside the complement would cut the I250 record in two. The file is expected to
    // hold one space in its place: Parcela 1 de 2.
    entry(4, "2025-02-05", 1, 2, "NF 2", {{12, 'D', 300, 0, "Parcela 1\r\nde 2"}, {31, 'C', 300}});
    // Debits of 800 equal credits of 200 + 600, and both result accounts end February at 0,00.
    // Their balances before this entry, 800 C and 200 D, are what the I355 lines carry.
    entry(5, "2025-02-28", 9, 4, "ENC 2025", {{31, 'D', 800}, {33, 'C', 200}, {24, 'C', 600}});
  }
  // Members are destroyed after this body has run, so the connection is given back while both
  // objects still exist.
  ~Ecd() override { erp_.release(database_); }

  // account is the key CODIGO_CONTA_CONTABIL, 11 for 1.1.01, not the CONTA number 1001. side is D
  // or C.
  struct Item {
    int account;
    char side;
    double value;
    int branch = 0;
    std::string complement = {};
  };
  // Writes one header row and one row per item, repeating the date and company 7 on the items.
  // Branch 0 and an empty complement are stored as NULL. Nothing here compares debits with
  // credits, so the caller must pass balanced items. The texts go into SQL literals as they are
  // and must hold no single quote.
  void entry(int id, const std::string& date, int origin, int narrative, const std::string& doc,
             const std::vector<Item>& items) {
    erp_.exec(
        "INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, "
        "DATA, SEQUENCIAL_DIA, ORIGEM, ID_HISTORICO, DOCUMENTO, DATA_CRIACAO, "
        "USUARIO_CRIACAO) VALUES (" +
        std::to_string(id) + ", 7, '" + date + "', 1, " + std::to_string(origin) + ", " +
        std::to_string(narrative) + ", '" + doc + "', '" + date + "', 'ANA')");
    for (const Item& i : items)
      erp_.exec(
          "INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, "
          "CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, ORIGEM_ANALITICA, COMPLEMENTO, "
          "DATA_LANCAMENTO, EMPRESA_LANCAMENTO) VALUES (" +
          std::to_string(id) + ", " + std::to_string(i.account) + ", " +
          (i.branch ? std::to_string(i.branch) : std::string("NULL")) + ", '" +
          std::string(1, i.side) + "', " + std::to_string(i.value) + ", '.', " +
          (i.complement.empty() ? std::string("NULL") : "'" + i.complement + "'") + ", '" + date +
          "', 7)");
  }

  // Each call parses the settings again, so a test can alter its own Request without affecting the
  // next one.
  ecd::Request request(const char* settings = kSettings) const {
    ecd::Request r;
    r.empresa = 7;
    r.dataInicial = QDate(2025, 1, 1);
    r.dataFinal = QDate(2025, 2, 28);
    r.settings = ecd::Settings::parse(settings, QStringLiteral("ecd.json"));
    return r;
  }

  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns bytes. After a failure the test goes on with whatever could be read, and the caller's
  // comparison reports the difference.
  QByteArray exportFile(const ecd::Request& r) {
    ecd::Export e(database_, r);
    EXPECT_TRUE(e.write(file_.toStdString()));
    QFile f(file_);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }

  testing_erp::ErpDatabase erp_;
  db::Database database_;
  QTemporaryDir dir_;
  // Must stay below dir_: members are initialized in order of declaration, and this path comes
  // from dir_.
  QString file_ = dir_.filePath(QStringLiteral("ecd.txt"));
};

TEST_F(Ecd, WritesTheWholeBookAsWrittenByHand) {
  const QByteArray got = exportFile(request());
  const QByteArray want = expectedFile();
  EXPECT_EQ(std::string(want.constData(), want.size()), std::string(got.constData(), got.size()));
}

// What stops the export before anything is written: checks of the request,
// settings that clash with the database, texts the file cannot hold.
TEST_F(Ecd, RefusesWhatItCannotWriteAndLeavesNoFile) {
  // An earlier file at the same path shows whether a refused export truncates or replaces it.
  QFile old(file_);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("the previous file");
  old.close();
  struct Case {
    const char* what;
    std::function<void(Ecd&, ecd::Request&)> change;
    const char* message;  // a part of the message
  } cases[] = {
      {"a company the user may not see", [](Ecd&, ecd::Request& r) { r.empresa = 8; },
       "não permitida"},
      {"a period over two years", [](Ecd&, ecd::Request& r) { r.dataInicial = QDate(2024, 12, 1); },
       "mesmo ano"},
      {"the book number in the settings and the database",
       [](Ecd&, ecd::Request& r) { r.settings.records["I030"]["NUM_ORD"] = "5"; },
       "I030.NUM_ORD vem do banco de dados"},
      {"the company's tax number in the settings and the database",
       [](Ecd&, ecd::Request& r) { r.settings.records["0000"]["CNPJ"] = "11222333000181"; },
       "0000.CNPJ vem do banco de dados"},
      {"a character outside ISO-8859-1",
       [](Ecd& t, ecd::Request&) {
         // The database is not rebuilt between cases, so this dash is still in entry 4 when the
         // next case runs. That case breaks entry 2, whose I200 comes earlier in the book, and its
         // error is the one expected.
         t.erp_.exec(
             "UPDATE ZEFRA_FIS__LANCAMENTO_CONTABIL SET DOCUMENTO = 'NF 2 — ok' "
             "WHERE ID_LANCAMENTO_CONTABIL = 4");
       },
       "lançamento 4"},
      {"an unbalanced entry in the database",
       [](Ecd& t, ecd::Request&) {
         // 500 debited against 499 credited shows up in the check of the records, so the message
         // names the rule, the record and the line.
         t.erp_.exec(
             "UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET VALOR = 499 "
             "WHERE ID_LANCAMENTO_CONTABIL = 2 AND TIPO = 'C'");
       },
       "débitos e créditos do I200\", registro I200, linha 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ecd::Request r = request();
    c.change(*this, r);
    try {
      ecd::Export(database_, r).write(file_.toStdString());
      ADD_FAILURE() << "no error";
    } catch (const ReportCheckFailed& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
    }
    QFile f(file_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ("the previous file", f.readAll().toStdString());
    // One entry means just the old file: hidden files are listed as well, so a temporary file left
    // beside it would be counted.
    EXPECT_EQ(1, QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size());
  }
}

// Each rule of the layout, broken once in the hand-written file: the check
// names the rule, the record and the line.
TEST(EcdValidator, EachRuleHasACaseThatBreaksIt) {
  using Lines = std::vector<std::vector<std::string>>;
  struct Case {
    const char* rule;
    std::function<void(Lines&)> change;
    const char* record;
    std::int64_t line;
  } cases[] = {
      {ecd::rule::kFields, [](Lines& l) { l[0][6] = "SPX"; }, "0000", 1},
      {ecd::rule::kFields, [](Lines& l) { l[30][3] = "1000,0"; }, "I155", 31},
      {ecd::rule::kFields, [](Lines& l) { l[41][2] = "31022025"; }, "I200", 42},
      {ecd::rule::kFields, [](Lines& l) { l[42][7] = "Venda | NF 1"; }, "I250", 43},
      {ecd::rule::kCheckDigits, [](Lines& l) { l[0][5] = "11222333000182"; }, "0000", 1},
      {ecd::rule::kCheckDigits, [](Lines& l) { l[69][2] = "11144477736"; }, "J930", 70},
      {ecd::rule::kParentAccount, [](Lines& l) { l[9][6] = "1.9"; }, "I050", 10},
      {ecd::rule::kParentAccount, [](Lines& l) { l[9][4] = "2"; }, "I050", 10},
      {ecd::rule::kAnalyticAccount, [](Lines& l) { l[42][1] = "1.1"; }, "I250", 43},
      {ecd::rule::kBalancedEntry, [](Lines& l) { l[43][3] = "499,00"; }, "I200", 42},
      {ecd::rule::kEntryValue, [](Lines& l) { l[41][3] = "499,00"; }, "I200", 42},
      {ecd::rule::kClosingBalance, [](Lines& l) { l[30][7] = "1301,00"; }, "I155", 31},
      {ecd::rule::kOpeningBalance, [](Lines& l) { l[35][3] = l[35][7] = "1200,00"; }, "I155", 36},
      {ecd::rule::kOpeningBalance, [](Lines& l) { l.erase(l.begin() + 35); }, "I150", 35},
      {ecd::rule::kResultBeforeClosing, [](Lines& l) { l[55][3] = "700,00"; }, "I355", 56},
      {ecd::rule::kResultBeforeClosing, [](Lines& l) { l.erase(l.begin() + 56); }, "I355", 57},
      {ecd::rule::kBalanceSheet, [](Lines& l) { l[60][9] = "1700,00"; }, "J100", 65},
      {ecd::rule::kSigners, [](Lines& l) { l[69][4] = "900"; }, "J930", 71},
      {ecd::rule::kSigners, [](Lines& l) { l[69][11] = "N"; }, "J930", 71},
      {ecd::rule::kCounts, [](Lines& l) { l[3][1] = "5"; }, "0990", 4},
      {ecd::rule::kCounts, [](Lines& l) { l[6][4] = "101"; }, "I030", 7},
      {ecd::rule::kCounts, [](Lines& l) { l[85][2] = "10"; }, "9900", 86},
      {ecd::rule::kCounts, [](Lines& l) { l.erase(l.begin() + 80); }, "9999", 101},
      {ecd::rule::kCounts, [](Lines& l) { l[101][1] = "103"; }, "9999", 102},
  };
  Lines valid;
  for (const char* l : kExpected) valid.push_back(fieldsOf(l));
  {
    // The unchanged file has to pass first, or a case below could fail for something its change
    // did not cause.
    ecd::Validator v;
    for (const auto& l : valid) v.line(l);
    EXPECT_NO_THROW(v.finish());
  }
  for (const Case& c : cases) {
    Lines lines = valid;
    c.change(lines);
    SCOPED_TRACE(std::string(c.rule) + " at line " + std::to_string(c.line));
    try {
      // A broken rule may show in line() or not until finish(), so both calls stand inside the
      // try. Records go in file order, and finish() comes once after the last.
      ecd::Validator v;
      for (const auto& l : lines) v.line(l);
      v.finish();
      ADD_FAILURE() << "no rule broken";
    } catch (const ecd::ValidationFailed& e) {
      EXPECT_EQ(c.rule, e.rule()) << e.message().toStdString();
      EXPECT_EQ(c.record, e.record()) << e.message().toStdString();
      EXPECT_EQ(c.line, e.line()) << e.message().toStdString();
    }
  }
}

// The printed journal of every branch for the same period has the day totals
// and the period's totals of the file's I250.
TEST_F(Ecd, PrintedJournalHasTheFileDayAndYearTotals) {
  const QByteArray file = exportFile(request());
  std::map<std::string, std::pair<long long, long long>> fileDays;  // ddmmaaaa -> D, C
  std::string day;
  for (const QByteArray& line : file.split('\n')) {
    const std::vector<std::string> f = fieldsOf(QString::fromLatin1(line.trimmed()).toStdString());
    // The piece after the final line end is empty and has no fields to read.
    if (f.empty()) continue;
    // Turns ddmmyyyy into yyyymmdd, 10012025 into 20250110, the same key the printed side builds,
    // so the two maps can be compared. day then stays set for the I250 lines that follow.
    if (f[0] == "I200") day = f[2].substr(4) + f[2].substr(2, 2) + f[2].substr(0, 2);
    // Entries of the same day add up under one key. 28 February gets 80000 cents of debit and
    // 20000 + 60000 of credit.
    if (f[0] == "I250")
      (f[4] == "D" ? fileDays[day].first : fileDays[day].second) +=
          cents(QString::fromStdString(f[3]));
  }

  journal::Layout layout;
  journal::Request r;
  r.periodo.empresa = 7;
  r.periodo.dataInicial = QDate(2025, 1, 1);
  r.periodo.dataFinal = QDate(2025, 2, 28);
  // Both branches are needed to match the file: the rent of entry 3 is on branch 1, and the other
  // items have no branch.
  r.periodo.memoFilial = QStringLiteral("0\n1");
  journal::Run run(database_, layout, r);
  reportrun::Output out;
  out.target = reportrun::Target::Screen;
  std::vector<report::Page> pages;
  // The ScreenDevice exists just during this callback, so its pages, numbered from 1, are copied
  // out for the reading below.
  out.screen = [&](report::Report& rep) {
    report::ScreenDevice screen;
    rep.printToDevice(screen);
    for (int n = 1; n <= screen.pagesReceived(); ++n) pages.push_back(*screen.page(n));
  };
  ASSERT_EQ(reportrun::Outcome::Completed, run.run(out).outcome);

  // Day headers ("Data: " and the date beside it) and "Total do Dia" lines
  // with their debit and credit sums, top to bottom.
  const double mm = 72.0 / 25.4;
  std::map<std::string, std::pair<long long, long long>> printedDays;
  // day lives outside this loop, so a total printed on the page after its header still gets that
  // header's date.
  for (const report::Page& p : pages) {
    struct T {
      double x, top;
      QString text;
    };
    std::vector<T> texts;
    // Positions change from points to millimetres, and x is shifted left by 6.35: an x of 72
    // points becomes 25.4 - 6.35 = 19.05. The column limits below are in this shifted scale.
    for (const auto& t : p.content.texts)
      texts.push_back(
          {t.x / mm - 6.35, t.top / mm, QString::fromUtf8(std::string(p.content.textOf(t)))});
    // Going down the page, a header sets day before the total below it is read. Texts at the same
    // height have no fixed order, so the code pairs them by distance and not by index.
    std::sort(texts.begin(), texts.end(), [](const T& a, const T& b) { return a.top < b.top; });
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].text == QStringLiteral("Data: "))
        for (const T& t : texts) {
          // Text that is not a date in this format gives an invalid QDate, which the next
          // condition rejects.
          const QDate d = QDate::fromString(t.text, QStringLiteral("dd/MM/yyyy"));
          if (std::abs(t.top - texts[i].top) < 1 && t.x > texts[i].x && d.isValid())
            day = d.toString(QStringLiteral("yyyyMMdd")).toStdString();
        }
      if (texts[i].text != QStringLiteral("Total do Dia")) continue;
      for (const T& t : texts)
        if (std::abs(t.top - texts[i].top) < 0.5 && t.text.contains(u',')) {
          // The column decides the side: from 145 up to 168 is debit, from 168 up to 191 is
          // credit. The value is assigned, not added, so a second total for the same day would
          // replace the first.
          if (t.x >= 145 && t.x < 168) printedDays[day].first = cents(t.text);
          if (t.x >= 168 && t.x < 191) printedDays[day].second = cents(t.text);
        }
    }
  }
  // Equal maps need the same days as well as the same sums, so a day missing on either side fails.
  EXPECT_EQ(fileDays, printedDays);
  long long fileDebit = 0, fileCredit = 0, printedDebit = 0, printedCredit = 0;
  for (const auto& [d, v] : fileDays) fileDebit += v.first, fileCredit += v.second;
  for (const auto& [d, v] : printedDays) printedDebit += v.first, printedCredit += v.second;
  EXPECT_EQ(fileDebit, printedDebit);
  EXPECT_EQ(fileCredit, printedCredit);
  // Two empty maps would be equal too. The fixed sum shows that the entries were read: 50000 +
  // 20000 + 30000 + 80000 cents.
  EXPECT_EQ(180000, fileDebit);
}

// contabil-report ecd as a user runs it: written, refused (exit 3, nothing
// left), bad options (exit 2).
TEST_F(Ecd, CommandWritesTheBookOrSaysWhy) {
  // This file stays in the directory for the whole test, which is why the count after the refused
  // run is 1 and not 0.
  QFile settings(dir_.filePath(QStringLiteral("ecd.json")));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(kSettings);
  settings.close();
  // Runs the program as a separate process on the fixture's database and returns its exit code and
  // error text. The connection values replace those in the environment, and CONTABIL_CONFIG is
  // removed, so that the setup of the machine running the tests does not affect the result.
  auto run = [&](QStringList extra) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const db::DeploymentSettings s = erp_.settings();
    env.remove(QStringLiteral("CONTABIL_CONFIG"));
    env.insert(QStringLiteral("CONTABIL_DB_SERVER"), QString::fromStdString(s.server));
    env.insert(QStringLiteral("CONTABIL_DB_USER"), QString::fromStdString(s.user));
    env.insert(QStringLiteral("CONTABIL_DB_PASSWORD"), QString::fromStdString(s.password));
    env.insert(QStringLiteral("CONTABIL_ROLE_PASSWORD"), QString::fromStdString(s.rolePassword));
    p.setProcessEnvironment(env);
    p.start(
        QStringLiteral(CONTABIL_REPORT),
        QStringList{QStringLiteral("ecd"), QStringLiteral("--company"), QStringLiteral("7"),
                    QStringLiteral("--from"), QStringLiteral("01/01/2025"), QStringLiteral("--to"),
                    QStringLiteral("28/02/2025"), QStringLiteral("--quiet")}
            << extra);
    p.waitForFinished(60000);
    return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
  };
  const QStringList files{QStringLiteral("--settings"), settings.fileName(),
                          QStringLiteral("--out"), file_};
  auto [code, err] = run(files);
  EXPECT_EQ(0, code) << err.toStdString();
  QFile f(file_);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(expectedFile(), f.readAll());
  f.close();
  // The refused run below must start without an output file, or finding none afterwards would
  // prove nothing.
  QFile::remove(file_);

  erp_.exec(
      "UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET CODIGO_CONTA_CONTABIL = 10 "
      "WHERE ID_LANCAMENTO_CONTABIL = 3 AND TIPO = 'D'");
  std::tie(code, err) = run(files);
  EXPECT_EQ(3, code);
  EXPECT_TRUE(err.contains(QStringLiteral("conta analítica do I250\", registro I250, linha 45")))
      << err.toStdString();
  EXPECT_FALSE(QFile::exists(file_));
  EXPECT_EQ(1, QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size());

  // The first list lacks --settings; the other two add an option to a command line that worked
  // above.
  for (const QStringList& bad :
       {QStringList{QStringLiteral("--out"), file_},
        files + QStringList{QStringLiteral("--branches"), QStringLiteral("1")},
        files + QStringList{QStringLiteral("--pdf"), file_}}) {
    std::tie(code, err) = run(bad);
    EXPECT_EQ(2, code) << err.toStdString();
  }
}

// The sample database's company closes its year: the book of 2025 with the
// README's settings passes every rule, its closing entries marked E.
TEST(EcdSample, TheDemoCompanysYearPassesEveryRule) {
  sqlite3* raw = nullptr;
  sqlite3_open(":memory:", &raw);
  erpdb::Connection connection(raw);
  erpdb::installServer(raw);
  erpdb::GeneratorOptions o;
  o.items = 20000;
  erpdb::generate(raw, o);
  erpdb::setSessionValue(raw, "USER", "CONTABIL");
  // On a server run, the same rows in a database of their own there.
  std::unique_ptr<testing_backend::ServerCopy> server;
  // Locals are destroyed in reverse order: first database, then this connection, then the server
  // copy it points to. On the SQLite path it stays null, and unique_ptr does not call PQfinish on
  // null.
  std::unique_ptr<PGconn, void (*)(PGconn*)> host(nullptr, PQfinish);
  db::Database database("Data_Base");
  if (testing_backend::onPostgres()) {
    server = std::make_unique<testing_backend::ServerCopy>(
        raw, "CONTABIL", testing_backend::kServerPassword, "papel de teste");
    host.reset(server->hostConnection());
    database.adopt(host.get());
  } else {
    database.adopt(raw);
  }
  ecd::Request r;
  r.empresa = 1;
  r.dataInicial = QDate(2025, 1, 1);
  r.dataFinal = QDate(2025, 12, 31);
  QByteArray settings = kSettings;
  // replace() changes nothing when the text is not found, so this must match the spelling in
  // kSettings exactly. Level 3 makes the statements one level deeper than in the small ledger.
  settings.replace("\"statement_level\": 2", "\"statement_level\": 3");
  r.settings = ecd::Settings::parse(settings, QStringLiteral("ecd.json"));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("ecd.txt"));
  ecd::Export e(database, r);
  try {
    ASSERT_TRUE(e.write(file.toStdString()));
  } catch (const ReportCheckFailed& failed) {
    FAIL() << failed.message().toStdString();
  }
  // host is set just on the PostgreSQL path, so it tells which kind of connection was adopted and
  // which release belongs to it.
  if (host)
    database.releasePostgres();
  else
    database.release();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // A lower limit, not an exact count: the generator is asked for 20000 items, and a nearly empty
  // book must not pass.
  EXPECT_GT(e.items(), 10000);
  // An I200 with the closing mark E ends this way, so at least one entry was taken as a closing
  // entry through origin 9.
  EXPECT_TRUE(bytes.contains("|E||\r\n"));
  EXPECT_TRUE(bytes.contains("\r\n|I355|3."));
  // The total in the last record must equal the number of lines the export says it wrote.
  EXPECT_TRUE(bytes.endsWith(QStringLiteral("|9999|%1|\r\n").arg(e.lines()).toLatin1()));
}
