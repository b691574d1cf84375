/*
 * Follows an ECD file record by record and throws ValidationFailed at the first broken rule.
 * line() tests a record's shape against its layout spec, counts it, closes whatever group the
 * record ends, and then applies the rules of its own kind. Running totals, balances and declared
 * quantities gather in members, so one Validator serves one file and the records must arrive in
 * file order. endEntry, endPeriod and endBalanceSheet settle the rules that need a whole group.
 * finish() comes after the last line and compares the declared quantities with those counted.
 */
#include "ecd/validator.h"

#include <QDate>

#include "ecd/layout.h"

namespace ecd {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// Characters, not bytes: the text is UTF-8.
std::size_t length(std::string_view s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "ção", five bytes long,
  // gives 3.
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// True for empty text as well, so callers that need at least one digit test for that themselves.
bool digitsOnly(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects digits only, which formats() has established for numeric fields; empty text gives 0.
std::int64_t count(std::string_view s) {
  std::int64_t n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Relies on the two decimals that formats() demands: "1234,56" gives 1234 * 100 + 56 = 123456.
// Empty text gives 0, because comma + 1 wraps from npos to 0 and both halves are then empty.
std::int64_t cents(std::string_view v) {
  const auto comma = v.find(',');
  return count(v.substr(0, comma)) * 100 + count(v.substr(comma + 1));
}

// Modulo 11 check shared by CNPJ and CPF: the last two digits are recomputed from those before
// them, the second one also covering the first check digit.
bool checkDigits(std::string_view d, int length, int firstWeightsFrom) {
  // The length test also keeps an empty string from reaching d[0] below.
  if (d.size() != static_cast<std::size_t>(length) || !digitsOnly(d)) return false;
  if (d.find_first_not_of(d[0]) == std::string_view::npos) return false;  // 000..., 111...
  for (int pos = length - 2; pos < length; ++pos) {
    int sum = 0;
    // The second check digit has one more digit to weigh, so its weights start one higher: 5 then
    // 6 for a CNPJ, 10 then 11 for a CPF.
    int weight = firstWeightsFrom + (pos - (length - 2));
    for (int i = 0; i < pos; ++i) {
      sum += (d[static_cast<std::size_t>(i)] - '0') * weight;
      // Only the 14-digit number wraps from 2 back to 9; the 11-digit one runs out of digits
      // exactly at weight 2.
      weight = weight == 2 && length == 14 ? 9 : weight - 1;
    }
    const int rest = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both map to 0. A
    // remainder of 8 gives 3.
    const int digit = rest < 2 ? 0 : 11 - rest;
    if (d[static_cast<std::size_t>(pos)] - '0' != digit) return false;
  }
  return true;
}

}  // namespace

// The base class is initialised before the members, so the message reads rule and record while
// they still hold their text. The detail is substituted last, which keeps a percent sign in file
// data from being taken as a placeholder.
ValidationFailed::ValidationFailed(std::string rule, std::string record, std::int64_t line,
                                   const QString& detail)
    : ReportCheckFailed(QStringLiteral("ECD inválida: regra \"%1\", registro %2, linha %3: %4")
                            .arg(q(rule), q(record))
                            .arg(line)
                            .arg(detail)),
      rule_(std::move(rule)),
      record_(std::move(record)),
      line_(line) {}

// Any indicator other than "C", an empty one included, leaves the amount positive. "10,00" with
// "C" gives -1000.
std::int64_t parseSigned(std::string_view value, std::string_view indicator) {
  const std::int64_t v = cents(value);
  return indicator == "C" ? -v : v;
}

bool validCnpj(std::string_view d) {
  // Weights 5..2 then 9..2 for the first digit, 6..2 then 9..2 for the second.
  return checkDigits(d, 14, 5);
}

bool validCpf(std::string_view d) {
  return checkDigits(d, 11, 10);
}

// Reports the line being checked now. Rules settled later throw ValidationFailed directly, with
// the line number remembered from the record at fault.
void Validator::fail(const char* r, const std::string& record, const QString& detail) const {
  throw ValidationFailed(r, record, lines_, detail);
}

// Runs before line() indexes into f: once it returns, the record is known and has exactly the
// fields of its spec, so the fixed positions used there can be read.
void Validator::formats(const std::vector<std::string>& f, const RecordSpec* spec) {
  if (!spec) fail(rule::kFields, f[0], QStringLiteral("registro desconhecido"));
  // The spec leaves out REG, which is f[0]; hence the extra one here and the i - 1 below.
  if (f.size() != spec->fields.size() + 1)
    fail(rule::kFields, f[0],
         QStringLiteral("%1 campos; o leiaute pede %2").arg(f.size()).arg(spec->fields.size() + 1));
  for (std::size_t i = 1; i < f.size(); ++i) {
    const FieldSpec& s = spec->fields[i - 1];
    const std::string& v = f[i];
    // Throws through fail(), so the checks after a call to it are not reached.
    auto bad = [&](const QString& why) {
      fail(rule::kFields, f[0], QStringLiteral("campo %1 \"%2\" %3").arg(s.name, q(v), why));
    };
    if (v.empty()) {
      if (s.required) bad(QStringLiteral("vazio; é obrigatório"));
      // An empty optional field has no format to check, so the type tests below see only text with
      // content.
      continue;
    }
    const std::size_t n = length(v);
    if (s.size > 0 && n > static_cast<std::size_t>(s.size))
      bad(QStringLiteral("passa de %1 caracteres").arg(s.size));
    if (s.exact && n != static_cast<std::size_t>(s.size))
      bad(QStringLiteral("não tem %1 caracteres").arg(s.size));
    switch (s.type) {
      case 'N':
        if (!digitsOnly(v)) bad(QStringLiteral("não é só de dígitos"));
        break;
      case 'D':
        // Digits alone are not enough: 31022024 passes the first test and is refused by QDate,
        // since February has no day 31.
        if (!digitsOnly(v) ||
            !QDate::fromString(QString::fromLatin1(v.data(), static_cast<int>(v.size())),
                               QStringLiteral("ddMMyyyy"))
                 .isValid())
          bad(QStringLiteral("não é uma data ddmmaaaa"));
        break;
      case 'V': {
        const auto comma = v.find(',');
        // The comma and two decimals take three characters: in "12,50" the comma is at 2 and 5 - 2
        // = 3. The comma == 0 test is needed because digitsOnly accepts an empty integer part.
        if (comma == std::string::npos || comma == 0 || v.size() - comma != 3 ||
            !digitsOnly(std::string_view(v).substr(0, comma)) ||
            !digitsOnly(std::string_view(v).substr(comma + 1)))
          bad(QStringLiteral("não é um valor com vírgula e dois decimais"));
        break;
      }
      case 'I':
        if (v != "D" && v != "C") bad(QStringLiteral("não é D nem C"));
        break;
      default:
        // The unsigned type matters: as signed chars, the UTF-8 bytes of accented letters would be
        // negative and count as control characters.
        for (unsigned char c : v)
          if (c == '|' || c < 0x20) bad(QStringLiteral("tem uma barra vertical ou um controle"));
    }
  }
}

void Validator::line(const std::vector<std::string>& f) {
  // Counted before any check, so that a failure names this line, starting from 1.
  ++lines_;
  if (f.empty()) fail(rule::kFields, "", QStringLiteral("linha vazia"));
  const std::string& reg = f[0];
  // Records come in runs of one kind: the look-ups are made once a run.
  if (reg != lastRecord_) {
    lastRecord_ = reg;
    lastSpec_ = recordSpec(reg);
    // Pointers into a std::map stay valid while other keys are added, so the counters can be kept
    // for the whole run.
    lastCount_ = &perRecord_[reg];
    lastBlockCount_ = &perBlock_[reg[0]];
  }
  // Must precede the counters and the rules below, since an unknown record has no spec and a short
  // one lacks fields they read.
  formats(f, lastSpec_);
  ++*lastCount_;
  ++*lastBlockCount_;

  // Groups have no closing record; the first record of another kind ends them. This comes before
  // the branches below because a new I200 resets the totals that endEntry still has to compare.
  if (inEntry_ && reg != "I250") endEntry();
  if (inPeriods_ && reg != "I155" && reg != "I150") {
    endPeriod();
    inPeriods_ = false;
  }
  if (inBalanceSheet_ && reg != "J100") endBalanceSheet();

  if (reg == "I250") {
    if (!inEntry_) fail(rule::kFields, reg, QStringLiteral("I250 fora de um I200"));
    auto it = accounts_.find(f[1]);
    if (it == accounts_.end() || !it->second.analytic)
      fail(rule::kAnalyticAccount, reg,
           QStringLiteral("a conta %1 não é uma conta analítica do I050").arg(q(f[1])));
    const std::int64_t v = parseSigned(f[3], f[4]);
    (v >= 0 ? entryDebit_ : entryCredit_) += v >= 0 ? v : -v;
    // Kept per account so that the balance before closing can be worked back from the final one.
    if (closingEntry_) closingMovement_[f[1]] += v;
  } else if (reg == "I200") {
    inEntry_ = true;
    entryLine_ = lines_;
    entryValue_ = cents(f[3]);
    entryDebit_ = entryCredit_ = 0;
    closingEntry_ = f[4] == "E";
  } else if (reg == "0000") {
    if (!validCnpj(f[5]))
      fail(rule::kCheckDigits, reg, QStringLiteral("CNPJ %1 inválido").arg(q(f[5])));
  } else if (reg == "0990" || reg == "I990" || reg == "J990") {
    // Once an I350 has appeared, a result account may lack an I355 only if its balance before
    // closing was zero. Taking the closing entries back out of the final balance gives it: final 0
    // with a closing debit of 50000 means -50000, a credit of 500,00.
    if (reg == "I990" && resultWritten_) {
      for (const auto& [code, a] : accounts_) {
        if (!a.result || resultAccounts_.count(code)) continue;
        auto it = closing_.find(code);
        const std::int64_t before =
            (it == closing_.end() ? 0 : it->second.first) - closingMovement_[code];
        if (before != 0)
          fail(rule::kResultBeforeClosing, "I355",
               QStringLiteral("falta a conta de resultado %1").arg(q(code)));
      }
    }
    // The block count already includes this closing record, as the declared quantity must.
    if (count(f[1]) != perBlock_[reg[0]])
      fail(rule::kCounts, reg,
           QStringLiteral("o bloco tem %1 linhas, não %2").arg(perBlock_[reg[0]]).arg(q(f[1])));
  } else if (reg == "I030") {
    if (!validCnpj(f[7]))
      fail(rule::kCheckDigits, reg, QStringLiteral("CNPJ %1 inválido").arg(q(f[7])));
    // The total is not known yet, so the figure and its line wait for finish().
    declaredLines_[0] = count(f[4]);
    declaredLinesAt_[0] = lines_;
  } else if (reg == "I050") {
    const int level = static_cast<int>(count(f[4]));
    const std::string& code = f[5];
    const std::string& parent = f[6];
    // A parent must already be in accounts_ and have a smaller level, so children cannot precede
    // their parents. An account is stored only after this check and cannot serve as its own
    // parent.
    if (level > 1) {
      auto it = accounts_.find(parent);
      if (parent.empty() || it == accounts_.end())
        fail(
            rule::kParentAccount, reg,
            QStringLiteral("a conta superior \"%1\" de %2 não veio antes").arg(q(parent), q(code)));
      if (it->second.level >= level)
        fail(rule::kParentAccount, reg,
             QStringLiteral("a conta superior %1 de %2 não tem nível menor")
                 .arg(q(parent), q(code)));
    } else if (!parent.empty()) {
      fail(rule::kParentAccount, reg,
           QStringLiteral("a conta %1 de nível 1 tem conta superior").arg(q(code)));
    }
    accounts_[code] = {level, f[3] == "A", f[2] == "04"};
  } else if (reg == "I150") {
    // The previous month is closed before seenInPeriod_ and periodLine_, which endPeriod reads,
    // are replaced.
    if (period_ > 0) endPeriod();
    inPeriods_ = true;
    ++period_;
    seenInPeriod_.clear();
    periodLine_ = lines_;
  } else if (reg == "I155") {
    const std::string& code = f[1];
    const std::int64_t opening = parseSigned(f[3], f[4]);
    const std::int64_t final = parseSigned(f[7], f[8]);
    // With signed cents one formula covers both sides: -10000 + 3000 - 5000 = -12000, that is, C
    // 100,00 becomes C 120,00.
    if (opening + cents(f[5]) - cents(f[6]) != final)
      fail(rule::kClosingBalance, reg,
           QStringLiteral("conta %1: saldo inicial + débitos - créditos não dá o saldo final")
               .arg(q(code)));
    // The first period has nothing to compare with. Later, an account absent from the month before
    // must open at zero.
    if (period_ > 1) {
      auto it = closing_.find(code);
      const std::int64_t expected =
          it != closing_.end() && it->second.second == period_ - 1 ? it->second.first : 0;
      if (opening != expected)
        fail(rule::kOpeningBalance, reg,
             QStringLiteral("conta %1: o saldo inicial não é o saldo final do mês anterior")
                 .arg(q(code)));
    }
    // Stored after the comparison, because it overwrites last month's balance.
    closing_[code] = {final, period_};
    seenInPeriod_.insert(code);
  } else if (reg == "I350") {
    resultWritten_ = true;
  } else if (reg == "I355") {
    const std::string& code = f[1];
    auto it = closing_.find(code);
    const std::int64_t before =
        (it == closing_.end() ? 0 : it->second.first) - closingMovement_[code];
    if (parseSigned(f[3], f[4]) != before)
      fail(rule::kResultBeforeClosing, reg,
           QStringLiteral("conta %1: o saldo antes do encerramento é %2,%3 %4")
               .arg(q(code))
               .arg((before < 0 ? -before : before) / 100)
               .arg((before < 0 ? -before : before) % 100, 2, 10, QLatin1Char('0'))
               .arg(before < 0 ? u'C' : u'D'));
    resultAccounts_.insert(code);
  } else if (reg == "J100") {
    inBalanceSheet_ = true;
    balanceSheetLine_ = lines_;
    const int level = static_cast<int>(count(f[3]));
    const std::int64_t final = parseSigned(f[9], f[10]);
    // Only rows of the smallest level seen are summed, so detail rows are not added again to their
    // totals. A smaller level discards the sums so far; 0 means no row has been read.
    if (topLevel_ == 0 || level < topLevel_) {
      topLevel_ = level;
      assets_ = liabilities_ = 0;
    }
    if (level == topLevel_) (f[5] == "A" ? assets_ : liabilities_) += f[5] == "A" ? final : -final;
  } else if (reg == "J900") {
    declaredLines_[1] = count(f[5]);
    declaredLinesAt_[1] = lines_;
  } else if (reg == "J930") {
    const std::string& id = f[2];
    if (!(id.size() == 11 ? validCpf(id) : validCnpj(id)))
      fail(rule::kCheckDigits, reg,
           QStringLiteral("CPF/CNPJ %1 do signatário %2 inválido").arg(q(id), q(f[1])));
    signersLine_ = lines_;
    // A signer with code 900 counts as accountant only, even if also flagged "S".
    if (f[4] == "900")
      ++accountants_;
    else if (f[11] == "S")
      ++legalRepresentatives_;
  } else if (reg == "9001") {
    // Signers are settled as block 9 opens; finish() repeats the call for a file without a 9001,
    // and signersChecked_ makes the second call do nothing.
    signers();
  } else if (reg == "9900") {
    declared9900_[f[1]] = {count(f[2]), lines_};
  } else if (reg == "9990") {
    declared9_ = count(f[1]);
    declared9At_ = lines_;
  } else if (reg == "9999") {
    if (count(f[1]) != lines_)
      fail(rule::kCounts, reg,
           QStringLiteral("o arquivo tem %1 linhas, não %2").arg(lines_).arg(q(f[1])));
  }
}

void Validator::signers() {
  if (signersChecked_) return;
  signersChecked_ = true;
  if (accountants_ != 1 || legalRepresentatives_ != 1)
    throw ValidationFailed(rule::kSigners, "J930", signersLine_,
                           QStringLiteral("%1 contabilistas (COD_ASSIN 900) e %2 responsáveis "
                                          "legais; pede-se um de cada")
                               .arg(accountants_)
                               .arg(legalRepresentatives_));
}

// Balance is tested first; after it, comparing the debits alone with the declared value covers the
// credits too.
void Validator::endEntry() {
  inEntry_ = false;
  auto money = [](std::int64_t c) {
    return QStringLiteral("%1,%2").arg(c / 100).arg(c % 100, 2, 10, QLatin1Char('0'));
  };
  if (entryDebit_ != entryCredit_)
    throw ValidationFailed(
        rule::kBalancedEntry, "I200", entryLine_,
        QStringLiteral("débitos %1 e créditos %2").arg(money(entryDebit_), money(entryCredit_)));
  if (entryDebit_ != entryValue_)
    throw ValidationFailed(rule::kEntryValue, "I200", entryLine_,
                           QStringLiteral("VL_LCTO %1; as partidas somam %2")
                               .arg(money(entryValue_), money(entryDebit_)));
}

// Looks for accounts that dropped out: a nonzero balance stamped with the previous period and no
// I155 in this one. A zero balance may disappear without error.
void Validator::endPeriod() {
  if (period_ > 1)
    for (const auto& [code, c] : closing_)
      if (c.second == period_ - 1 && c.first != 0 && !seenInPeriod_.count(code))
        throw ValidationFailed(
            rule::kOpeningBalance, "I150", periodLine_,
            QStringLiteral("a conta %1 tem saldo no mês anterior e falta neste").arg(q(code)));
}

void Validator::endBalanceSheet() {
  inBalanceSheet_ = false;
  if (assets_ != liabilities_)
    throw ValidationFailed(
        rule::kBalanceSheet, "J100", balanceSheetLine_,
        QStringLiteral("ativo %1 e passivo mais patrimônio líquido %2 (centavos)")
            .arg(assets_)
            .arg(liabilities_));
}

void Validator::finish() {
  if (inEntry_) endEntry();
  if (inBalanceSheet_) endBalanceSheet();
  signers();
  // -1 marks a quantity that was not declared, and its check is skipped.
  for (int i = 0; i < 2; ++i)
    if (declaredLines_[i] >= 0 && declaredLines_[i] != lines_)
      throw ValidationFailed(
          rule::kCounts, i == 0 ? "I030" : "J900", declaredLinesAt_[i],
          QStringLiteral("QTD_LIN %1; o arquivo tem %2 linhas").arg(declaredLines_[i]).arg(lines_));
  if (declared9_ >= 0 && declared9_ != perBlock_['9'])
    throw ValidationFailed(
        rule::kCounts, "9990", declared9At_,
        QStringLiteral("o bloco 9 tem %1 linhas, não %2").arg(perBlock_['9']).arg(declared9_));
  // The 9900 records must match both ways: each kind present needs one with the right count, and
  // the loop after this refuses one for a kind that never appeared.
  for (const auto& [reg, n] : perRecord_) {
    auto it = declared9900_.find(reg);
    if (it == declared9900_.end())
      throw ValidationFailed(rule::kCounts, "9900", lines_,
                             QStringLiteral("falta o 9900 do registro %1").arg(q(reg)));
    if (it->second.count != n)
      throw ValidationFailed(rule::kCounts, "9900", it->second.line,
                             QStringLiteral("o registro %1 aparece %2 vezes, não %3")
                                 .arg(q(reg))
                                 .arg(n)
                                 .arg(it->second.count));
  }
  for (const auto& [reg, d] : declared9900_)
    if (!perRecord_.count(reg))
      throw ValidationFailed(rule::kCounts, "9900", d.line,
                             QStringLiteral("o registro %1 não está no arquivo").arg(q(reg)));
}

}  // namespace ecd
