#pragma once
// Checks the lines of a bookkeeping file against the layout's rules as they
// are written, so that a file that breaks one is never put in place. Lines
// are the fields of one record, REG first, as text (UTF-8), numbered from 1.
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ReportCheck.h"

namespace ecd {

struct RecordSpec;

// A rule of the layout that the file breaks; its message names the rule, the
// record and the line. A failed check of the request, as far as the command
// is concerned (exit status 3).
class ValidationFailed : public ReportCheckFailed {
 public:
  ValidationFailed(std::string rule, std::string record, std::int64_t line, const QString& detail);
  const std::string& rule() const { return rule_; }
  const std::string& record() const { return record_; }
  std::int64_t line() const { return line_; }

 private:
  std::string rule_, record_;
  std::int64_t line_;
};

// Rule names, as the messages give them.
namespace rule {
inline constexpr const char* kFields = "tamanho e formato dos campos";
inline constexpr const char* kCheckDigits = "dígitos verificadores de CNPJ/CPF";
inline constexpr const char* kParentAccount = "conta superior do I050";
inline constexpr const char* kAnalyticAccount = "conta analítica do I250";
inline constexpr const char* kBalancedEntry = "débitos e créditos do I200";
inline constexpr const char* kEntryValue = "valor do lançamento do I200";
inline constexpr const char* kClosingBalance = "saldo final do I155";
inline constexpr const char* kOpeningBalance = "saldo inicial do I155";
inline constexpr const char* kResultBeforeClosing = "saldos do I355 antes do encerramento";
inline constexpr const char* kBalanceSheet = "ativo igual a passivo e patrimônio líquido no J100";
inline constexpr const char* kSigners = "signatários do J930";
inline constexpr const char* kCounts = "quantidades de linhas e registros";
inline constexpr const char* kCharset = "caracteres da ISO-8859-1";
}  // namespace rule

// Amounts in cents, debit positive and credit negative.
std::int64_t parseSigned(std::string_view value, std::string_view indicator);

bool validCnpj(std::string_view digits);
bool validCpf(std::string_view digits);

class Validator {
 public:
  // Checks one line (the next one); throws ValidationFailed.
  void line(const std::vector<std::string>& fields);
  // Checks what only the whole file shows; throws ValidationFailed.
  void finish();
  std::int64_t lines() const { return lines_; }

 private:
  [[noreturn]] void fail(const char* rule, const std::string& record, const QString& detail) const;
  void formats(const std::vector<std::string>& f, const RecordSpec* spec);
  void endEntry();
  void endPeriod();
  void endBalanceSheet();
  void signers();

  std::int64_t lines_ = 0;
  std::string lastRecord_;
  const RecordSpec* lastSpec_ = nullptr;
  std::int64_t* lastCount_ = nullptr;
  std::int64_t* lastBlockCount_ = nullptr;
  std::map<std::string, std::int64_t> perRecord_;
  std::map<char, std::int64_t> perBlock_;
  std::int64_t declaredLines_[2] = {-1, -1};  // I030, J900
  std::int64_t declaredLinesAt_[2] = {0, 0};
  std::int64_t declared9_ = -1, declared9At_ = 0;
  struct Declared {
    std::int64_t count, line;
  };
  std::map<std::string, Declared> declared9900_;

  struct Account {
    int level;
    bool analytic;
    bool result;
  };
  std::map<std::string, Account, std::less<>> accounts_;

  // I150/I155
  int period_ = 0;
  bool inPeriods_ = false;
  std::map<std::string, std::pair<std::int64_t, int>, std::less<>> closing_;  // balance, period
  std::set<std::string, std::less<>> seenInPeriod_;
  std::int64_t periodLine_ = 0;

  // I200/I250
  bool inEntry_ = false;
  std::int64_t entryLine_ = 0, entryValue_ = 0, entryDebit_ = 0, entryCredit_ = 0;
  bool closingEntry_ = false;
  std::map<std::string, std::int64_t, std::less<>> closingMovement_;

  // I355
  bool resultWritten_ = false;
  std::set<std::string, std::less<>> resultAccounts_;

  // J100
  bool inBalanceSheet_ = false;
  int topLevel_ = 0;
  std::int64_t assets_ = 0, liabilities_ = 0, balanceSheetLine_ = 0;

  // J930
  int accountants_ = 0, legalRepresentatives_ = 0;
  std::int64_t signersLine_ = 0;
  bool signersChecked_ = false;
};

}  // namespace ecd
