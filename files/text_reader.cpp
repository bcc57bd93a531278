#include "files/text_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/scan.h"

namespace frognet {

TextReader::TextReader(std::string data) {
  data_.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    data_ += data[i];
  }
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
  const int read_errno = too_large ? EFBIG : errno;
  std::fclose(f);
  if (failed || too_large) {
    if (error) *error = std::strerror(read_errno);
    return false;
  }
  *out = TextReader(std::move(data));
  return true;
}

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
