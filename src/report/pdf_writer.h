#pragma once
// A PDF file written front to back: objects go to the file as soon as they
// are made, and only their offsets stay in memory for the cross-reference
// table at the end.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class PdfWriter {
 public:
  // Writes to the open file `fd` (its own handle on it; `fd` stays open)
  // and writes the header. Any failure throws std::runtime_error: `failure`,
  // a colon and the system's reason (no space, permission denied...).
  PdfWriter(int fd, std::string failure);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // A number for an object written later.
  uint32_t reserve();
  // Writes object `id` with `body` (a dictionary, array or other value).
  void object(uint32_t id, std::string_view body);
  // Writes a stream object: `dict` holds the entries besides /Length.
  void stream(uint32_t id, std::string_view dict, std::string_view data);
  // Writes the cross-reference table and the trailer and closes the file;
  // every reserved object must have been written.
  void finish(uint32_t root, uint32_t info);

 private:
  void begin(uint32_t id);
  void put(std::string_view s);
  [[noreturn]] void fail();

  std::FILE* file_ = nullptr;
  std::string failure_;
  uint64_t pos_ = 0;
  std::vector<uint64_t> offsets_;  // by object number - 1; 0 while unwritten
};

// zlib-compressed bytes, for /FlateDecode streams.
std::string deflateBytes(std::string_view data);

// Appends a number as PDF writes it: at most five decimals, no exponent.
constexpr long long kNumberScale = 100000;
void appendNumber(std::string& out, double v);
// Appends `bytes` as a literal string, brackets included.
void appendLiteral(std::string& out, std::string_view bytes);
// Appends a text string (UTF-8 in) as UTF-16 with its byte-order mark, in hex.
void appendTextString(std::string& out, std::string_view utf8);

}  // namespace report
