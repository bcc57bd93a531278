#pragma once
// Sequential reading of a text file held in memory, with the primitives the tagged file
// formats use: fixed-size pieces, numbers, words and the rest of a line. A failed number
// read consumes only the white space before the offending character, as fscanf does.

#include <optional>
#include <string>

#include "model/error.h"

namespace frognet {

class TextReader {
 public:
  TextReader() = default;
  // CR LF line ends and carriage returns alone are taken as LF; a UTF-8 byte order mark at
  // the very start is skipped (a file saved by a Windows editor would otherwise lose its
  // first section).
  explicit TextReader(std::string data);
  // Far beyond any structure or parameter file; a file without end, such as /dev/zero,
  // stops here instead of filling the memory.
  static constexpr size_t MAX_FILE_BYTES = size_t{64} << 20;
  // The bytes of a file that must be a regular file, opened for reading only: a FIFO, a
  // device, a socket or a directory is refused at once, without waiting for a writer ("a
  // FIFO, not a regular file"; "Is a directory"), as is a file of more than `max_bytes`
  // ("File too large"). Throws FileError ("cannot open WHAT "PATH": reason") when the file
  // is refused or cannot be opened or read.
  static std::string read_regular_file(const std::string& path, size_t max_bytes,
                                       const std::string& what = "file");
  // The same, read as a text.
  static TextReader load_file(const std::string& path, const std::string& what = "file",
                              size_t max_bytes = MAX_FILE_BYTES);
  // For the file dialogs, where a name that cannot be read is no error but an answer to
  // ask again (and which the web page runs without exceptions): the text, or nothing.
  static std::optional<TextReader> load_file_if_readable(const std::string& path);

  // The text as read: byte order mark skipped, CR LF and lone CR taken as LF.
  const std::string& text() const { return data_; }
  bool at_end() const { return pos_ >= data_.size(); }
  size_t position() const { return pos_; }

  // What the file checker reports about the text as a whole and where it stands.
  bool had_byte_order_mark() const { return bom_; }
  // Carriage returns with no line feed after them (each taken as a line end), and the
  // line the first one ends.
  int lone_carriage_returns() const { return lone_cr_; }
  int first_lone_carriage_return_line() const { return lone_cr_line_; }
  // The line (from 1) holding the character at the position, or the next one to be read.
  int line_at(size_t pos) const;
  int line() const { return line_at(pos_); }
  // True when the position starts a line.
  bool line_starts_at(size_t pos) const { return pos == 0 || data_[pos - 1] == '\n'; }
  // The run of non-blank characters the next read would meet, at most `max` of them
  // (empty at the end); nothing is consumed.
  std::string peek_word(size_t max = 20) const;
  // The rest of the current line, without its line break; nothing is consumed.
  std::string peek_rest_of_line(size_t max = 255) const;

  // The next `max` characters, or fewer when a line break comes first (the line break
  // then ends the piece and belongs to it). Empty at the end.
  std::string read_piece(size_t max = 14);
  // Reads and drops the rest of the line, line break included, at most `max` characters.
  std::string read_rest_of_line(size_t max = 255);
  // "%d" limited to the 16-bit range: a number outside it is not read (position stays at
  // its first character). False when no number could be read.
  bool read_int(int* out);
  // A real by the decimal grammar (io/scan.h), skipping white space first. A real glued
  // to a letter is not read and nothing is used up; a failed read otherwise uses up what
  // fscanf would (a sign, a point, an "e" and its sign); a real that overflows a double is
  // not read. False when no real was read.
  bool read_double(double* out);
  // "%s": skips white space, then the whole run of non-blank characters. False at the end.
  bool read_word(std::string* out);

 private:
  void skip_space();
  // The bytes, or false with the reason.
  static bool read_bytes(const std::string& path, size_t max_bytes, std::string* data,
                         std::string* reason);
  std::string data_;
  size_t pos_ = 0;
  bool bom_ = false;
  int lone_cr_ = 0;
  int lone_cr_line_ = 0;
  // line_at counts on from the last answer, so asking line by line stays linear.
  mutable size_t counted_pos_ = 0;
  mutable int counted_line_ = 1;
};

}  // namespace frognet
