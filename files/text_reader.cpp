/*
 * Holds a whole text in memory and hands it out piece by piece from a single read position. The
 * constructor normalises the bytes once, so offsets and line numbers refer to the cleaned text,
 * not to the original. The peek functions leave the position alone, while the read functions move
 * it forward. Numbers are recognised by the scan functions, which report how many characters they
 * used.
 */
#include "files/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/scan.h"

namespace frognet {

TextReader::TextReader(std::string data) {
  data_.reserve(data.size());
  size_t i = 0;
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bom_ = true;
    i = 3;
  }
  int line = 1;
  for (; i < data.size(); ++i) {
    if (data[i] == '\r') {
      // Only the CR of a CR LF pair is dropped; a lone one stays in the text and is counted. In
      // "a\r\r\nb" the first CR is kept and the second goes.
      if (i + 1 < data.size() && data[i + 1] == '\n') continue;
      if (lone_cr_++ == 0) lone_cr_line_ = line;
    }
    if (data[i] == '\n') ++line;
    data_ += data[i];
  }
}

int TextReader::line_at(size_t pos) const {
  pos = std::min(pos, data_.size());
  if (pos < counted_pos_) {
    counted_pos_ = 0;
    counted_line_ = 1;
  }
  counted_line_ += static_cast<int>(
      std::count(data_.begin() + static_cast<std::ptrdiff_t>(counted_pos_),
                 data_.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
  counted_pos_ = pos;
  return counted_line_;
}

std::string TextReader::peek_rest_of_line(size_t max) const {
  const size_t end = std::min({data_.find('\n', pos_), data_.size(), pos_ + max});
  return data_.substr(pos_, end - pos_);
}

std::string TextReader::peek_word(size_t max) const {
  size_t b = pos_;
  while (b < data_.size() && is_space(data_[b])) ++b;
  size_t e = b;
  while (e < data_.size() && !is_space(data_[e]) && e - b < max) ++e;
  return data_.substr(b, e - b);
}

bool TextReader::load_file(const std::string& path, TextReader* out, std::string* error,
                           size_t max_bytes) {
  // fopen and fread rather than a stream: a directory opens like a file but fails on the
  // first read, and only ferror tells that apart from an empty file.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  std::string data;
  char buffer[4096];
  size_t n = 0;
  bool too_large = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (data.size() + n > max_bytes) {
      too_large = true;
      break;
    }
    data.append(buffer, n);
  }
  const bool failed = std::ferror(f) != 0;
  // Taken before fclose, which may change errno.
  const int read_errno = too_large ? EFBIG : errno;
  std::fclose(f);
  if (failed || too_large) {
    if (error) *error = std::strerror(read_errno);
    return false;
  }
  *out = TextReader(std::move(data));
  return true;
}

// The newline ends the piece and is included in it; a piece cut off by max has none, and the next
// read continues there.
std::string TextReader::read_piece(size_t max) {
  size_t start = pos_;
  while (pos_ < data_.size() && pos_ - start < max) {
    char c = data_[pos_++];
    if (c == '\n') break;
  }
  return data_.substr(start, pos_ - start);
}

std::string TextReader::read_rest_of_line(size_t max) { return read_piece(max); }

void TextReader::skip_space() {
  while (pos_ < data_.size() && is_space(data_[pos_])) ++pos_;
}

bool TextReader::read_int(int* out) {
  skip_space();
  long long v = 0;
  bool fits = false;
  std::string_view rest(data_.data() + pos_, data_.size() - pos_);
  size_t used = scan_int(rest, &v, &fits);
  if (used == 0) {
    // fscanf consumes a sign that no digit follows.
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) ++pos_;
    return false;
  }
  // A number outside 16 bits, such as 40000, fails with the position at its first character and
  // *out unchanged.
  if (!fits) return false;
  pos_ += used;
  *out = static_cast<int>(v);
  return true;
}

bool TextReader::read_double(double* out) {
  skip_space();
  double v = 0;
  bool finite = true;
  // In place rather than on a copy of the rest: a file with many tags in a line without
  // blanks would otherwise be copied once per tag.
  size_t used = scan_double_terminated(data_.c_str() + pos_, &v, &finite);
  if (used == 0) return false;
  // On failure only the leading white space has been consumed, so the caller can still read the
  // same text as a word.
  if (!finite) return false;
  pos_ += used;
  *out = v;
  return true;
}

bool TextReader::read_word(std::string* out) {
  skip_space();
  if (at_end()) return false;
  size_t start = pos_;
  while (pos_ < data_.size() && !is_space(data_[pos_])) ++pos_;
  *out = data_.substr(start, pos_ - start);
  return true;
}

}  // namespace frognet
