#pragma once
// A numbered book's opening and closing terms (termo de abertura, termo de
// encerramento) and the check of its printed sums.
//
// The company's book data that the ERP's schema does not hold (NIRE, date of
// filing, city, the signers) comes from the book settings file: JSON keyed by
// the digital bookkeeping layout's record and field names, the same file the
// ECD export reads:
//
//   {"0000": {"UF": "SP"},
//    "I030": {"NIRE": "35212345678", "DT_ARQ": "15031998", "DESC_MUN": "SAO PAULO"},
//    "J930": [{"IDENT_NOM": "…", "IDENT_CPF_CNPJ": "…", "IDENT_QUALIF": "…",
//              "COD_ASSIN": "900", "IND_CRC": "SP123456/O-1"}, …]}
//
// Other keys are left to the readers that need them. The windows find the
// file through the CONTABIL_BOOK_SETTINGS setting (environment or the
// CONTABIL_CONFIG file); the report command takes --settings FILE.
#include <QDate>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

#include "report/decimal.h"
#include "report/report.h"

namespace db {
class Database;
}

namespace reportrun {

// The settings file cannot be read or does not hold what a book needs.
class DadosLivroInvalidos : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Signatario {
  QString nome, cpfCnpj, qualificacao, codigoAssinante, crc;
};

struct DadosLivro {
  QString uf, nire, municipio;
  QDate dataArquivamento;  // null when the file gives none
  std::vector<Signatario> signatarios;
};

// Reads the settings file; throws DadosLivroInvalidos naming the file and
// the field at fault.
DadosLivro leDadosLivro(const QString& arquivo);
// The file named by CONTABIL_BOOK_SETTINGS (environment first, then the
// CONTABIL_CONFIG file); empty when none is set.
QString arquivoDadosLivroConfigurado();

// The check of a book's printed sums, kept by the layout while it prints
// and read by the closing term and the run. Amounts are exact.
struct ConferenciaSomas {
  report::Decimal debitoItens, creditoItens;  // every item printed
  report::Decimal debitoDias, creditoDias;    // the day totals as printed
  long itens = 0, dias = 0, paginas = 0;      // pages whose carried sums were checked
  struct DiaDesigual {
    QString data;               // dd/mm/yyyy
    report::Decimal diferenca;  // debits minus credits
  };
  std::vector<DiaDesigual> diasDesiguais;
  // Printed figures that disagree with the items (a fault of the book, not
  // of the accounts): the output is not complete while any is here.
  std::vector<QString> falhas;

  void reinicia() { *this = ConferenciaSomas{}; }
  bool confere() const { return falhas.empty(); }
  // The check in words, one line each: the totals, the pages, the days.
  QString texto() const;
};

// A book's printed sums disagree with its items: the output is not put in
// place and the numbering is not written back.
class ConferenciaFalhou : public std::runtime_error {
 public:
  explicit ConferenciaFalhou(const ConferenciaSomas& c)
      : std::runtime_error(
            ("A conferência das somas do livro falhou; nada foi gravado.\n" + c.texto())
                .toStdString()) {}
};

// The two terms of one book, as sections of its report: the opening term
// on the first page and the closing term on the last, each with the book's
// page number at its foot.
class TermosLivro {
 public:
  TermosLivro();
  ~TermosLivro();
  TermosLivro(const TermosLivro&) = delete;
  TermosLivro& operator=(const TermosLivro&) = delete;

  struct Livro {
    QString natureza;  // "Diário Geral"
    double numero = 0;
    QString empresa, cnpj, inscricaoEstadual;
    QDate dataInicial, dataFinal;
    DadosLivro dados;
  };
  // `paginaLivro` gives the book number of report page 1 minus one and the
  // book's order number, as the layout holds them when the term prints.
  void anexa(report::Report& r, Livro livro, std::function<double()> paginaLivro,
             std::function<double()> numeroLivro, const ConferenciaSomas* conferencia);
  // Takes the terms off the report again (a request without numbering).
  static void retira(report::Report& r);

  // The texts the terms printed last (tests read them through the PDF).
  report::Report abertura, encerramento;

 private:
  void monta(report::Report& t, bool abertura);
  void preenche(bool abertura);
  report::Report* dono_ = nullptr;
  Livro livro_;
  std::function<double()> paginaLivro_, numeroLivro_;
  const ConferenciaSomas* conferencia_ = nullptr;
  struct Elementos {
    report::Memo *corpo = nullptr, *assinaturas = nullptr;
    report::Label* pagina = nullptr;
  } e_[2];
};

// The book a request prints: its nature ("Diário Geral"), the period, the
// company's data as the terms print it and, when `arquivoDadosLivro` names
// the book settings file, what that file holds (see leDadosLivro).
TermosLivro::Livro livroDoPedido(db::Database& database, const QString& natureza, double empresa,
                                 const QDate& dataInicial, const QDate& dataFinal,
                                 const QString& arquivoDadosLivro);

}  // namespace reportrun
