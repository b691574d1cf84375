/*
 * Keeps one table of the records the bookkeeping file may contain and answers lookups into it. The
 * table is built on the first lookup and not changed afterwards, so composing a line and checking
 * it can rest on the same field order and limits. A caller first gets a record by its code through
 * recordSpec, then turns a field name into its place on that record's line through fieldIndex.
 */
#include "ecd/layout.h"

#include <map>
#include <string>

namespace ecd {

namespace {

// Lets a row end in R where a second bare true would be hard to tell from the first. The flags are
// positional, so a required field must also state exact, and a row that stops early gets false for
// the rest: {"IE", 'C', 255} may be empty or hold up to 255 characters, while {"IND_SIT_ESP", 'N',
// 1, true} may be empty but otherwise holds exactly one digit.
constexpr bool R = true;  // required

// Being a function-local static, the table is ready whenever it is first asked for, whatever the
// initialisation order of other source files, and concurrent first calls wait for a single build.
// std::less<> lets find take a string_view without building a std::string.
const std::map<std::string, RecordSpec, std::less<>>& records() {
  static const std::map<std::string, RecordSpec, std::less<>> all = [] {
    // The order of the records has no effect on lookups, but the order of fields is their order on
    // the line: a field put in the middle moves all later ones along by one. Exact needs a size
    // above 0, since 0 stands for no limit. IDENT_CPF_CNPJ in J930 is required but not exact, so
    // an 11-digit CPF passes as well as a 14-digit CNPJ.
    std::vector<RecordSpec> list = {
        {"0000",
         {{"LECD", 'C', 4, true, R},
          {"DT_INI", 'D', 8, true, R},
          {"DT_FIN", 'D', 8, true, R},
          {"NOME", 'C', 0, false, R},
          {"CNPJ", 'N', 14, true, R},
          {"UF", 'C', 2, true, R},
          {"IE", 'C', 255},
          {"COD_MUN", 'N', 7, true, R},
          {"IM", 'C', 255},
          {"IND_SIT_ESP", 'N', 1, true},
          {"IND_SIT_INI_PER", 'N', 1, true, R},
          {"IND_NIRE", 'N', 1, true, R},
          {"IND_FIN_ESC", 'N', 1, true, R},
          {"COD_HASH_SUB", 'C', 40, true},
          {"IND_GRANDE_PORTE", 'N', 1, true, R},
          {"TIP_ECD", 'N', 1, true, R},
          {"COD_SCP", 'N', 14, true},
          {"IDENT_MF", 'C', 1, true, R},
          {"IND_ESC_CONS", 'C', 1, true, R},
          {"IND_CENTRALIZADA", 'N', 1, true, R},
          {"IND_MUDANC_PC", 'N', 1, true, R},
          {"COD_PLAN_REF", 'N', 2, false}}},
        {"0001", {{"IND_DAD", 'N', 1, true, R}}},
        {"0007", {{"COD_ENT_REF", 'C', 2, true, R}, {"COD_INSCR", 'C', 0}}},
        {"0990", {{"QTD_LIN_0", 'N', 0, false, R}}},
        {"I001", {{"IND_DAD", 'N', 1, true, R}}},
        {"I010", {{"IND_ESC", 'C', 1, true, R}, {"COD_VER_LC", 'C', 0, false, R}}},
        {"I030",
         {{"DNRC_ABERT", 'C', 17, true, R},
          {"NUM_ORD", 'N', 0, false, R},
          {"NAT_LIVR", 'C', 80, false, R},
          {"QTD_LIN", 'N', 0, false, R},
          {"NOME", 'C', 0, false, R},
          {"NIRE", 'N', 11, true},
          {"CNPJ", 'N', 14, true, R},
          {"DT_ARQ", 'D', 8, true},
          {"DT_ARQ_CONV", 'D', 8, true},
          {"DESC_MUN", 'C', 0, false, R},
          {"DT_EX_SOCIAL", 'D', 8, true}}},
        {"I050",
         {{"DT_ALT", 'D', 8, true, R},
          {"COD_NAT", 'N', 2, true, R},
          {"IND_CTA", 'C', 1, true, R},
          {"NIVEL", 'N', 0, false, R},
          {"COD_CTA", 'C', 0, false, R},
          {"COD_CTA_SUP", 'C', 0},
          {"CTA", 'C', 0, false, R}}},
        {"I051", {{"COD_CCUS", 'C', 0}, {"COD_CTA_REF", 'C', 0, false, R}}},
        {"I052", {{"COD_CCUS", 'C', 0}, {"COD_AGL", 'C', 0, false, R}}},
        {"I150", {{"DT_INI", 'D', 8, true, R}, {"DT_FIN", 'D', 8, true, R}}},
        {"I155",
         {{"COD_CTA", 'C', 0, false, R},
          {"COD_CCUS", 'C', 0},
          {"VL_SLD_INI", 'V', 19, false, R},
          {"IND_DC_INI", 'I', 1, true, R},
          {"VL_DEB", 'V', 19, false, R},
          {"VL_CRED", 'V', 19, false, R},
          {"VL_SLD_FIN", 'V', 19, false, R},
          {"IND_DC_FIN", 'I', 1, true, R}}},
        {"I200",
         {{"NUM_LCTO", 'C', 0, false, R},
          {"DT_LCTO", 'D', 8, true, R},
          {"VL_LCTO", 'V', 19, false, R},
          {"IND_LCTO", 'C', 1, true, R},
          {"DT_LCTO_EXT", 'D', 8, true}}},
        {"I250",
         {{"COD_CTA", 'C', 0, false, R},
          {"COD_CCUS", 'C', 0},
          {"VL_DC", 'V', 19, false, R},
          {"IND_DC", 'I', 1, true, R},
          {"NUM_ARQ", 'C', 0},
          {"COD_HIST_PAD", 'C', 0},
          {"HIST", 'C', 0},
          {"COD_PART", 'C', 0}}},
        {"I350", {{"DT_RES", 'D', 8, true, R}}},
        {"I355",
         {{"COD_CTA", 'C', 0, false, R},
          {"COD_CCUS", 'C', 0},
          {"VL_CTA", 'V', 19, false, R},
          {"IND_DC", 'I', 1, true, R}}},
        {"I990", {{"QTD_LIN_I", 'N', 0, false, R}}},
        {"J001", {{"IND_DAD", 'N', 1, true, R}}},
        {"J005",
         {{"DT_INI", 'D', 8, true, R},
          {"DT_FIN", 'D', 8, true, R},
          {"ID_DEM", 'N', 1, true, R},
          {"CAB_DEM", 'C', 65535}}},
        {"J100",
         {{"COD_AGL", 'C', 0, false, R},
          {"IND_COD_AGL", 'C', 1, true, R},
          {"NIVEL_AGL", 'N', 0, false, R},
          {"COD_AGL_SUP", 'C', 0},
          {"IND_GRP_BAL", 'C', 1, true, R},
          {"DESCR_COD_AGL", 'C', 0, false, R},
          {"VL_CTA_INI", 'V', 19, false, R},
          {"IND_DC_CTA_INI", 'I', 1, true, R},
          {"VL_CTA_FIN", 'V', 19, false, R},
          {"IND_DC_CTA_FIN", 'I', 1, true, R},
          {"NOTA_EXP_REF", 'C', 0}}},
        {"J150",
         {{"NU_ORDEM", 'N', 0, false, R},
          {"COD_AGL", 'C', 0, false, R},
          {"IND_COD_AGL", 'C', 1, true, R},
          {"NIVEL_AGL", 'N', 0, false, R},
          {"COD_AGL_SUP", 'C', 0},
          {"DESCR_COD_AGL", 'C', 0, false, R},
          {"VL_CTA_INI", 'V', 19, false, R},
          {"IND_DC_CTA_INI", 'I', 1, true, R},
          {"VL_CTA_FIN", 'V', 19, false, R},
          {"IND_DC_CTA_FIN", 'I', 1, true, R},
          {"IND_GRP_DRE", 'C', 1, true, R},
          {"NOTA_EXP_REF", 'C', 0}}},
        {"J900",
         {{"DNRC_ENCER", 'C', 21, true, R},
          {"NUM_ORD", 'N', 0, false, R},
          {"NAT_LIVRO", 'C', 80, false, R},
          {"NOME", 'C', 0, false, R},
          {"QTD_LIN", 'N', 0, false, R},
          {"DT_INI_ESCR", 'D', 8, true, R},
          {"DT_FIN_ESCR", 'D', 8, true, R}}},
        {"J930",
         {{"IDENT_NOM", 'C', 0, false, R},
          {"IDENT_CPF_CNPJ", 'N', 14, false, R},
          {"IDENT_QUALIF", 'C', 255, false, R},
          {"COD_ASSIN", 'N', 3, true, R},
          {"IND_CRC", 'C', 11},
          {"EMAIL", 'C', 60},
          {"FONE", 'C', 14},
          {"UF_CRC", 'C', 2, true},
          {"NUM_SEQ_CRC", 'C', 0},
          {"DT_CRC", 'D', 8, true},
          {"IND_RESP_LEGAL", 'C', 1, true, R}}},
        {"J990", {{"QTD_LIN_J", 'N', 0, false, R}}},
        {"9001", {{"IND_DAD", 'N', 1, true, R}}},
        {"9900", {{"REG_BLC", 'C', 4, true, R}, {"QTD_REG_BLC", 'N', 0, false, R}}},
        {"9990", {{"QTD_LIN_9", 'N', 0, false, R}}},
        {"9999", {{"QTD_LIN", 'N', 0, false, R}}},
    };
    std::map<std::string, RecordSpec, std::less<>> m;
    // The key comes from the record itself, so the two cannot differ. emplace keeps the entry
    // already there, so a second row with the same code would be dropped without an error. The
    // list is a local copy, which allows its field vectors to be moved out.
    for (auto& r : list) m.emplace(r.reg, std::move(r));
    return m;
  }();
  return all;
}

}  // namespace

// The whole code must match, case included. The pointer leads into the static table: it stays
// valid between calls, and the caller does not own it.
const RecordSpec* recordSpec(std::string_view reg) {
  auto it = records().find(reg);
  return it == records().end() ? nullptr : &it->second;
}

// The position belongs to the record, not to the name alone: QTD_LIN is 4 in I030, 5 in J900 and 1
// in 9999, so a result must not be reused for another record.
int fieldIndex(const RecordSpec& record, std::string_view name) {
  // The vector leaves out REG, hence the added 1: in 0000, CNPJ has index 4 here and position 5 on
  // the line.
  for (std::size_t i = 0; i < record.fields.size(); ++i)
    if (name == record.fields[i].name) return static_cast<int>(i) + 1;
  // Callers must test for this before indexing, as -1 turned into an unsigned index would point
  // far outside the line.
  return -1;
}

}  // namespace ecd
