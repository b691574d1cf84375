#pragma once
// The records of the digital bookkeeping file (ECD, layout 9) this module
// writes, field by field: what each field may hold and how long it may be.
// The writer composes lines in this order of fields; the validator checks
// every line against it.
#include <string_view>
#include <vector>

namespace ecd {

struct FieldSpec {
  const char* name;
  // 'C' text, 'N' digits, 'D' date ddmmaaaa, 'V' amount (digits, comma, two
  // decimals), 'I' an indicator D or C.
  char type;
  int size;               // the most characters it may hold; 0: no limit
  bool exact = false;     // it holds exactly `size` characters when filled
  bool required = false;  // it may not be empty
};

struct RecordSpec {
  const char* reg;
  std::vector<FieldSpec> fields;  // after REG
};

// Null for a record this module does not write.
const RecordSpec* recordSpec(std::string_view reg);

// The position of a field in a record's line (REG is 0); -1 when absent.
int fieldIndex(const RecordSpec& record, std::string_view name);

}  // namespace ecd
