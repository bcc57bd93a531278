#pragma once
// What both readers tell the file checker about the things they pass over: unknown tags
// (with the nearest known one), the text's own oddities and the sections never seen.

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "io/console.h"
#include "io/text_reader.h"

namespace frognet {

// A reader's tags and what the other kind of file is called.
struct TagTable {
  std::span<const char* const> tags;
  const char* kind;  // "structure file" or "parameter file"
};

// The tag of `tags` nearest to `word` (a tag typed with a character too many or too few,
// a "-" for a "_", another case, dashes left off), or -1 when none is near.
int nearest_tag(const std::string& word, std::span<const char* const> tags);

// A piece of a file as a finding quotes it: up to its line's end, control characters
// written as \xNN, so that nothing in a file can steer the terminal.
std::string shown_text(const std::string& piece);

// Notes at the start of a reading: carriage returns taken as line ends (a message of its
// own, see Console::note), a byte order mark.
void note_text_oddities(Console& con, const TextReader& in);

// A piece starting with ">" at the start of a line that is none of the reader's tags.
// Returns true when it is a tag of the other kind of file.
bool note_unknown_tag(Console& con, int line, const std::string& piece, const TagTable& own,
                      const TagTable& other);

// A section whose values stop early: value `index` (from 0) of `count` could not be read
// by the read that started at position `before` and failed where the reader now stands.
void note_short_section(Console& con, const TextReader& in, size_t before, const char* tag,
                        int index, int count);

// Numbers alone on the rest of a line that the reader drops: values that a tag line holds
// where the section's values begin on the next line, or values beyond a section's last.
// `where` says which: "on the tag line" or "after the values".
void note_dropped_numbers(Console& con, int line, const char* tag, const std::string& rest,
                          const char* where);

// Which sections a reading met, for the notes on what it never met.
class SectionTally {
 public:
  explicit SectionTally(const TagTable& own) : own_(own), seen_(own.tags.size(), false) {}
  void seen(int code) { seen_[static_cast<size_t>(code)] = true; }
  bool was_seen(int code) const { return seen_[static_cast<size_t>(code)]; }
  bool any_seen() const { return std::find(seen_.begin(), seen_.end(), true) != seen_.end(); }
  void other_kind_seen() { ++other_; }
  // Reports every code of `expected` that never came, or, when no section of the reader's
  // own came at all, that one fact (and the other kind's tags when they came instead).
  void note_missing(Console& con, std::span<const int> expected, const TagTable& other) const;

 private:
  TagTable own_;
  std::vector<bool> seen_;
  int other_ = 0;
};

// Reads on to the next of `tally`'s own tags, as both readers scan a file: pieces of
// `TAG_SIZE` characters that do not start with ">" are passed over, and a line starting
// with ">" that is no own tag is noted (see note_unknown_tag). Returns the tag's index in
// the own table, or -1 at the end of the text.
constexpr size_t TAG_SIZE = 14;
int next_tag(TextReader& in, Console& con, SectionTally& tally, const TagTable& own,
             const TagTable& other);

}  // namespace frognet
