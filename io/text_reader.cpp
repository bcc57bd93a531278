#include "io/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "io/scan.h"
#include "model/error.h"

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
    char c = data[i];
    if (c == '\r') {
      if (i + 1 < data.size() && data[i + 1] == '\n') continue;
      // A carriage return alone ends a line too (the line ends of old systems): nothing
      // else can be meant by it.
      if (lone_cr_++ == 0) lone_cr_line_ = line;
      c = '\n';
    }
    if (c == '\n') ++line;
    data_ += c;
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

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

bool TextReader::read_bytes(const std::string& path, size_t max_bytes, std::string* data,
                            std::string* reason) {
  // Opened without blocking, so that a FIFO without a writer is seen for what it is instead
  // of waiting for one; what it is decides before anything is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string refusal;
  if (::fstat(fd, &st) != 0) refusal = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) refusal = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode)) refusal = std::string(kind_of(st.st_mode)) + ", not a regular file";
  else if (static_cast<unsigned long long>(st.st_size) > max_bytes) refusal = std::strerror(EFBIG);
  if (refusal.empty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    refusal = std::strerror(errno);
  if (!refusal.empty()) {
    ::close(fd);
    *reason = refusal;
    return false;
  }
  std::string bytes;
  char buffer[65536];
  // The size can change while the file is read: the limit holds for what is read.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refusal = std::strerror(errno);
    if (n <= 0) break;
    if (bytes.size() + static_cast<size_t>(n) > max_bytes) {
      refusal = std::strerror(EFBIG);
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!refusal.empty()) {
    *reason = refusal;
    return false;
  }
  *data = std::move(bytes);
  return true;
}

std::string TextReader::read_regular_file(const std::string& path, size_t max_bytes,
                                          const std::string& what) {
  std::string bytes, reason;
  if (!read_bytes(path, max_bytes, &bytes, &reason))
    throw FileError("cannot open " + what, path, reason);
  return bytes;
}

std::optional<TextReader> TextReader::load_file_if_readable(const std::string& path) {
  std::string bytes, reason;
  if (!read_bytes(path, MAX_FILE_BYTES, &bytes, &reason)) return std::nullopt;
  return TextReader(std::move(bytes));
}

TextReader TextReader::load_file(const std::string& path, const std::string& what,
                                 size_t max_bytes) {
  return TextReader(read_regular_file(path, max_bytes, what));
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
  // In place rather than on a copy of the rest: a file with many tags in a line without
  // blanks would otherwise be copied once per tag.
  const char* at = data_.c_str() + pos_;
  size_t length = 0, attempt = 0;
  decimal_real_lengths(at, &length, &attempt);
  // A real glued to a letter is no real of the files' grammar ("0x10", "inf", "nan",
  // "1.5d0"): unreadable, and nothing is used up, so that its finding quotes it whole.
  const char next = at[attempt];
  if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) return false;
  if (length == 0 || attempt > length) {
    // fscanf uses up what could still have begun a real: a sign, a point behind it (or
    // alone), an exponent's "e" and its sign ("1e", "1.5e+"). A tag glued behind them is
    // then read as a tag.
    pos_ += attempt;
    return false;
  }
  double v = 0;
  bool finite = true;
  scan_double_terminated(at, &v, &finite);
  if (!finite) return false;  // beyond a double: not read
  pos_ += length;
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
