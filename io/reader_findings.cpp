/*
 * Turns what a reader skips or cannot read into messages for the Console, and finds the next
 * section tag for it. next_tag scans the text in pieces; a line-start piece with ">" that is no
 * own tag goes to note_unknown_tag, which looks it up among the other kind's tags and then asks
 * nearest_tag for a likely typo. Hits on the other kind are counted in the SectionTally, whose
 * note_missing draws on that count once reading is over. Apart from the note on lone carriage
 * returns, the messages are built only when the console hears passed-over items.
 */
#include "io/reader_findings.h"

#include <algorithm>
#include <cctype>

#include "io/scan.h"

namespace frognet {

namespace {

// Edits (insert, delete or replace one character, swap two neighbours) that turn a into b.
// Both are at most a piece long (14 characters).
int edit_distance(const std::string& a, const std::string& b) {
  // Fixes the table's size on the stack; characters past the 14th are not compared.
  constexpr size_t MAX = 14;
  const size_t n = std::min(a.size(), MAX), m = std::min(b.size(), MAX);
  int d[MAX + 1][MAX + 1];
  // Turning i characters into an empty string takes i deletions, and the reverse takes j
  // insertions.
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // A swap counts as one edit, not two replacements: "> apt" typed without the space for
      // ">atp" reaches d[4][4] = d[2][2] + 1 = 1, which is still within the limit for so short a
      // name.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

// A tag's name without its filling dashes, in lower case: ">rnd_nei".
std::string bare(const std::string& tag) {
  std::string s = tag;
  while (!s.empty() && s.back() == '-') s.pop_back();
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char may hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string shown_text(const std::string& piece) {
  std::string out;
  for (char c : piece) {
    if (c == '\n') break;
    if (static_cast<unsigned char>(c) < 32) {
      out += format("\\x%02X", static_cast<unsigned char>(c));
      continue;
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int nearest_tag(const std::string& word, std::span<const char* const> tags) {
  // Names compared without their filling dashes and in one case, so that ">ATP" and
  // ">atp-----" are near ">ATP----------".
  const std::string name = bare(word);
  int best = -1, best_distance = 0;
  for (size_t i = 0; i < tags.size(); ++i) {
    const std::string tag = bare(tags[i]);
    // More edits than this make another word, not a typo: one in a short name (">frog" is
    // no ">GREY"), two in a longer one.
    const int near = tag.size() <= 5 ? 1 : 2;
    // Each insertion or deletion changes the length by one, so the gap is a lower bound on the
    // distance and a larger one rules the tag out before the table is filled.
    const int length_gap = static_cast<int>(tag.size()) - static_cast<int>(name.size());
    if (length_gap > near || -length_gap > near) continue;
    const int d = edit_distance(name, tag);
    // The strict comparison lets the earlier tag in the table win a tie.
    if (d <= near && (best < 0 || d < best_distance)) {
      best = static_cast<int>(i);
      best_distance = d;
    }
  }
  return best;
}

void note_text_oddities(Console& con, const TextReader& in) {
  if (con.hears_passed_over() && in.had_byte_order_mark())
    con.passed_over(1, "a byte order mark (EF BB BF) stands before the first line: skipped");
  const int lone = in.lone_carriage_returns();
  if (lone > 0)
    con.note(in.first_lone_carriage_return_line(),
             format("%d %s a carriage return alone (an old Mac file?): taken as %s", lone,
                    lone == 1 ? "line end is" : "line ends are",
                    lone == 1 ? "a line end" : "line ends"));
}

bool note_unknown_tag(Console& con, int line, const std::string& piece, const TagTable& own,
                      const TagTable& other) {
  // False here means only that nobody listens: the other kind's tags then go uncounted, which is
  // harmless because note_missing is silent under the same condition.
  if (!con.hears_passed_over()) return false;
  const std::string word = shown_text(piece.substr(0, piece.find_first_of(" \t\r\n")));
  for (const char* tag : other.tags) {
    if (word == tag) {
      con.passed_over(line, format("\"%s\" is a %s tag: line passed over", tag, other.kind));
      return true;
    }
  }
  const int near = nearest_tag(word, own.tags);
  if (near >= 0)
    con.passed_over(line, format("\"%s\" is no %s tag (did you mean \"%s\"?): line passed over",
                                 word.c_str(), own.kind, own.tags[static_cast<size_t>(near)]));
  else
    con.passed_over(line, format("\"%s\" is no %s tag: line passed over", word.c_str(), own.kind));
  return false;
}

void note_short_section(Console& con, const TextReader& in, size_t before, const char* tag,
                        int index, int count) {
  if (!con.hears_passed_over()) return;
  // The word at which the read stopped tells the three cases apart: none is the end of the file,
  // ">" starts the next section, and anything else is an unreadable value.
  const std::string next = in.peek_word();
  // An unreadable value is shown on its own line; a missing one where the values stop.
  const int line = next.empty() || next[0] == '>' ? in.line_at(before) : in.line();
  std::string what;
  if (next.empty())
    what = format("%s: value %d of %d missing (the file ends)", tag, index + 1, count);
  else if (next[0] == '>')
    what = format("%s: value %d of %d missing (\"%s\" follows)", tag, index + 1, count,
                  shown_text(next).c_str());
  else
    what = format("%s: value %d of %d unreadable (\"%s\")", tag, index + 1, count,
                  shown_text(next).c_str());
  // index counts from 0 and the message from 1: index 2 of 5 gives "value 3 of 5" and "values 3-5
  // keep what they held", while index 4 is the last value and gets the singular wording.
  if (index + 1 == count)
    what += ": it keeps what it held";
  else
    what += format(": values %d-%d keep what they held", index + 1, count);
  con.passed_over(line, what);
}

void note_dropped_numbers(Console& con, int line, const char* tag, const std::string& rest,
                          const char* where) {
  if (!con.hears_passed_over()) return;
  // Only a rest that is numbers and nothing else: words make it a comment.
  size_t i = 0, numbers = 0;
  while (true) {
    while (i < rest.size() && is_space(rest[i])) ++i;
    if (i >= rest.size()) break;
    size_t end = i;
    while (end < rest.size() && !is_space(rest[end])) ++end;
    double v = 0;
    // The number must fill the whole word, so "1.5 2" is reported, but a single word such as "abc"
    // silences the note for the entire rest.
    if (scan_double(std::string_view(rest).substr(i, end - i), &v) != end - i) return;
    ++numbers;
    i = end;
  }
  if (numbers == 0) return;
  // At least one number was found, so both searches succeed and the substr bounds are valid.
  const size_t b = rest.find_first_not_of(" \t"), e = rest.find_last_not_of(" \t\r\n");
  con.passed_over(line, format("%s: \"%s\" %s is not read", tag,
                               rest.substr(b, e - b + 1).c_str(), where));
}

void SectionTally::note_missing(Console& con, std::span<const int> expected,
                                const TagTable& other) const {
  if (!con.hears_passed_over()) return;
  // With no own section seen, one message replaces a list naming every expected tag.
  if (!any_seen()) {
    if (other_ > 0)
      con.passed_over(0, format("no %s section at all: this looks like a %s", own_.kind,
                                other.kind));
    else
      con.passed_over(0, format("no %s section at all: nothing was read", own_.kind));
    return;
  }
  for (int code : expected)
    if (!was_seen(code))
      con.passed_over(0, format("no \"%s\" section: what it sets keeps its value",
                                own_.tags[static_cast<size_t>(code)]));
}

// The caller has to mark the returned index with tally.seen itself; here the tally only learns of
// the other kind's tags.
int next_tag(TextReader& in, Console& con, SectionTally& tally, const TagTable& own,
             const TagTable& other) {
  while (!in.at_end()) {
    // Taken before the read, since the line checks below need where the piece began, not where the
    // reader stands afterwards.
    const size_t at = in.position();
    const std::string piece = in.read_piece(TAG_SIZE);
    if (piece.empty() || piece[0] != '>') continue;
    // The match is exact, with case and filling dashes; the looser comparison only feeds the hint,
    // so a mistyped tag is never accepted as a section.
    for (size_t i = 0; i < own.tags.size(); ++i)
      if (piece == own.tags[i]) return static_cast<int>(i);
    if (in.line_starts_at(at) && note_unknown_tag(con, in.line_at(at), piece, own, other))
      tally.other_kind_seen();
  }
  return -1;
}

}  // namespace frognet
