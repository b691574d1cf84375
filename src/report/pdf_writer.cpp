/*
 * Writes a PDF front to back through a private buffered handle, keeping only the byte offset of
 * each object. Object numbers come from reserve, object or stream writes each one in whatever
 * order suits the caller, and finish turns the offsets into the cross-reference table. put counts
 * the bytes behind those offsets, so output must not bypass it. The free functions at the end
 * prepare compressed data, numbers and strings in PDF syntax.
 */
#include "report/pdf_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "report/fonts.h"

namespace report {

PdfWriter::PdfWriter(int fd, std::string failure) : failure_(std::move(failure)) {
  // The duplicate shares the file position of `fd`, while pos_ counts from 0, so the offsets hold
  // only if `fd` stands at the start of the file.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) fail();
  file_ = ::fdopen(own, "wb");
  if (!file_) {
    // close() may overwrite errno, which fail() needs for its message.
    const int error = errno;
    ::close(own);
    errno = error;
    fail();
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  // The binary comment tells transfer programs the file is not text.
  put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfWriter::~PdfWriter() {
  if (file_) std::fclose(file_);
}

void PdfWriter::fail() {
  // Saved first because fclose can change errno. Closing here matters when the constructor throws,
  // since the destructor does not run then; the null pointer stops a second close.
  const int error = errno;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  throw std::runtime_error(failure_ + ": " +
                           (error ? std::strerror(error) : std::string("write failed")));
}

void PdfWriter::put(std::string_view s) {
  if (!file_) throw std::runtime_error(failure_ + ": the file is already closed");
  if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) fail();
  pos_ += s.size();
}

uint32_t PdfWriter::reserve() {
  // Zero can mark an unwritten object because the header occupies the start of the file. Numbers
  // begin at 1, as entry 0 of the table is reserved.
  offsets_.push_back(0);
  return static_cast<uint32_t>(offsets_.size());
}

void PdfWriter::begin(uint32_t id) {
  // at() throws for a number that was never reserved, including 0, which wraps to a huge index.
  offsets_.at(id - 1) = pos_;
  put(std::to_string(id));
  put(" 0 obj\n");
}

void PdfWriter::object(uint32_t id, std::string_view body) {
  begin(id);
  put(body);
  put("\nendobj\n");
}

void PdfWriter::stream(uint32_t id, std::string_view dict, std::string_view data) {
  begin(id);
  put("<< /Length ");
  // The length covers the data alone, not the newline put before endstream.
  put(std::to_string(data.size()));
  put(" ");
  put(dict);
  put(" >>\nstream\n");
  put(data);
  put("\nendstream\nendobj\n");
}

void PdfWriter::finish(uint32_t root, uint32_t info) {
  const uint64_t xref = pos_;
  std::string head = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f\r\n";
  put(head);
  char entry[32];
  for (uint64_t off : offsets_) {
    if (off == 0) throw std::logic_error("PDF object reserved but never written");
    // Each entry must be exactly 20 bytes, line end included, because readers seek in the table by
    // index. The first object written, right after the 15-byte header, gets "0000000015 00000 n".
    std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n", static_cast<unsigned long long>(off));
    put(std::string_view(entry, 20));
  }
  put("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
      std::to_string(root) + " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" +
      std::to_string(xref) + "\n%%EOF\n");
  // Without this, an earlier sticky stream error could be reported with an unrelated stale errno.
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) fail();
  const bool closed = std::fclose(file_) == 0;
  // fclose releases the stream even when it fails, so fail() must not see the pointer again.
  file_ = nullptr;
  if (!closed) fail();
}

// The fastest level: page streams are most of a long report's writing time,
// and the default level costs three times as much for a file a fifth smaller.
std::string deflateBytes(std::string_view data) {
  // The worst-case size lets one call suffice; compress2 then replaces it with the real length.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_SPEED) != Z_OK)
    throw std::runtime_error("PDF output failed: cannot compress a stream");
  out.resize(size);
  return out;
}

void appendNumber(std::string& out, double v) {
  // Rounding comes before the sign test, so -0.000001 gives "0" and not "-0". -0.05 becomes -5000
  // and prints as "-0.05".
  long long m = std::llround(v * kNumberScale);
  if (m < 0) {
    out += '-';
    m = -m;
  }
  out += std::to_string(m / kNumberScale);
  if (long long frac = m % kNumberScale) {
    char buf[8] = {'.'};
    int len = 1;
    // Fills five digits with leading zeros kept; the trimming after it stops because frac is not
    // zero.
    for (long long unit = kNumberScale / 10; unit > 0; unit /= 10)
      buf[len++] = static_cast<char>('0' + frac / unit % 10);
    while (buf[len - 1] == '0') --len;
    out.append(buf, static_cast<size_t>(len));
  }
}

void appendLiteral(std::string& out, std::string_view bytes) {
  out += '(';
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      // A reader takes a raw carriage return inside a literal as a line feed, so it has to be
      // escaped.
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += ')';
}

void appendTextString(std::string& out, std::string_view utf8) {
  static const char hex[] = "0123456789ABCDEF";
  auto unit = [&](uint16_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
  };
  out += "<FEFF";
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = nextCodePoint(utf8, i);
    if (cp >= 0x10000) {
      // Code points above 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      cp -= 0x10000;
      unit(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      unit(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      unit(static_cast<uint16_t>(cp));
    }
  }
  out += '>';
}

}  // namespace report
