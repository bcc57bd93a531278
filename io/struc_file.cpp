#include "io/struc_file.h"

#include <algorithm>
#include <string>
#include <utility>

#include "model/random.h"
#include "io/builders.h"
#include "io/param_file.h"
#include "io/reader_findings.h"
#include "io/map_reader.h"

namespace frognet {

namespace {

constexpr int max_code = 15;
const char* const code_list[max_code] = {
    ">Eeg0---------", ">Eeg1---------", ">Eeg2---------", ">Eeg3---------",
    ">PLEA---------", ">PAIN---------", ">GREY---------", ">NtCol--------",
    ">World--------", ">Type---------", ">read---------", ">loc_nei------",
    ">rnd_nei------", ">stop---------", ">end.---------"};

enum Code {
  EEG0 = 0, EEG3 = 3, PLEA = 4, PAIN = 5, GREY = 6, NTCOL = 7, WORLD = 8, TYPE = 9,
  READ = 10, LOC_NEI = 11, RND_NEI = 12, STOP = 13, END = 14
};

constexpr int big = 256;       // the rest of a tag line, line break included
constexpr int LAST_CLEARED_LINE = 31;
constexpr int LOWEST_CELL_TYPE = 2;  // the file may give the types 2..7 only
constexpr int HIGHEST_CELL_TYPE = 7;

void report(Console& con, const std::string& message) {
  con.alert(message);
  con.wait_key();
}

// Reads up to n integers; returns how many were read before the first that could not be.
// The checker hears which value stopped the section and what stood there.
int read_some(TextReader& in, Console& con, int code, int* values, int n, int first_index,
              int count) {
  for (int i = 0; i < n; ++i) {
    const size_t before = in.position();
    if (!in.read_int(&values[i])) {
      note_short_section(con, in, before, code_list[code], first_index + i, count);
      return i;
    }
  }
  return n;
}

// Reads the n integers of a section, echoing each as it comes. When one cannot be read the
// section is skipped as a whole, so that nothing acts on a value this line did not give.
bool read_ints(TextReader& in, Console& con, int code, int* values, int n,
               const char* echo = " %3d") {
  for (int i = 0; i < n; ++i) {
    if (!in.read_int(&values[i])) {
      report(con, format("\n\amissing or unreadable value after %s: section skipped",
                         code_list[code]));
      return false;
    }
    con.textf(echo, values[i]);
  }
  return true;
}

bool range_outside(int first, int last) { return first <= last && (first < 0 || last >= N_C); }

// A first..last range of a line that reaches past the cells that exist (an off-by-one such
// as "90 100") is clipped to them, and the note says so; one that holds none of them is
// skipped as a whole. False when skipped.
bool clip_range(Console& con, int line, int code, int* first, int* last) {
  if (!range_outside(*first, *last)) return true;
  if (*last < 0 || *first >= N_C) {
    report(con, format("\n\acell range %d %d outside 0-99 after %s: section skipped", *first,
                       *last, code_list[code]));
    return false;
  }
  const int kept_first = std::max(*first, 0), kept_last = std::min(*last, N_C - 1);
  con.note(line, format("%s: the range %d %d reaches past the cells 0-99: clipped to %d %d",
                        code_list[code], *first, *last, kept_first, kept_last));
  *first = kept_first;
  *last = kept_last;
  return true;
}

// The two values of a pair section. Those read before the first unreadable one are
// stored, the others keep what they held, without a message (the file checker tells).
// An EEG range may reach outside the network (the trace counts only the cells inside);
// the pleasure and pain ranges are indices the motor step uses, and are clipped to the
// cells that exist.
void read_pair(TextReader& in, Console& con, int code, int* first, int* last) {
  int v[2] = {*first, *last};
  const int line = in.line();
  read_some(in, con, code, v, 2, 0, 2);
  con.textf(" %3d %3d", v[0], v[1]);
  if (code >= EEG0 && code <= EEG3) {
    if (range_outside(v[0], v[1]))
      con.passed_over(line, format("%s: cells %d-%d reach outside 0-99: kept, the trace "
                                   "counts only the cells inside", code_list[code], v[0], v[1]));
  } else if (!clip_range(con, line, code, &v[0], &v[1])) {
    return;
  }
  *first = v[0];
  *last = v[1];
}

// The two palette rows of a colour table; the values begin on the line after the tag. As in
// the pair sections, the values read before the first unreadable one are stored.
template <int N>
void read_colour_rows(TextReader& in, Console& con, int code, int (&table)[2][N]) {
  const int line = in.line();
  note_dropped_numbers(con, line, code_list[code], in.read_rest_of_line(big - 1),
                       "on the tag line");
  bool stopped = false;
  std::string outside;
  for (int r = 0; r < 2; ++r) {
    con.text("\n");
    if (!stopped) stopped = read_some(in, con, code, table[r], N, r * N, 2 * N) < N;
    for (int i = 0; i < N; ++i) {
      con.textf("%4d", table[r][i]);
      if (table[r][i] < 0 || table[r][i] > 15) outside += format(" %d", table[r][i]);
    }
  }
  if (!outside.empty())
    con.passed_over(in.line(), format("%s: colours outside 0-15 (%s): shown with their low "
                                      "four bits", code_list[code], outside.c_str() + 1));
}

void read_types(TextReader& in, Network& net, Console& con) {
  int v[3];
  const int line = in.line();
  if (!read_ints(in, con, TYPE, v, 3)) return;
  con.text(" ");
  int first = v[0], last = v[1];
  const int type = v[2];
  if (type < LOWEST_CELL_TYPE || type > HIGHEST_CELL_TYPE) {
    report(con, format("\n\awrong cell type: %d\n", type));
    return;
  }
  if (!clip_range(con, line, TYPE, &first, &last)) return;
  for (int c = first; c <= last; ++c) net.Type[c] = type;
}

void end_of_data(Console& con) {
  con.text("\n  END OF DATA press any key");
  con.wait_key();
  for (int row = 1; row <= LAST_CLEARED_LINE; ++row) con.clean_line(row);
}

// The rest of a section's last line is dropped as text: numbers there were meant as values.
void note_numbers_after(const TextReader& in, Console& con, int code) {
  if (con.hears_passed_over())
    note_dropped_numbers(con, in.line(), code_list[code], in.peek_rest_of_line(),
                         "after the values");
}

}  // namespace

std::span<const char* const> structure_tags() { return code_list; }

namespace {

TagTable own_tags() { return {structure_tags(), "structure file"}; }
TagTable other_tags() { return {parameter_tags(), "parameter file"}; }

// The sections a structure file is expected to hold; one of the synapse sections is
// enough and is noted apart.
constexpr int expected_sections[] = {0, 1, 2, 3, PLEA, PAIN, GREY, NTCOL, WORLD, TYPE};

void note_unseen(Console& con, const SectionTally& tally) {
  tally.note_missing(con, expected_sections, other_tags());
  if (!tally.was_seen(READ) && !tally.was_seen(LOC_NEI) && !tally.was_seen(RND_NEI) &&
      tally.any_seen())
    con.passed_over(0, "no synapse section (\">read---------\", \">loc_nei------\", "
                       "\">rnd_nei------\"): the network has no synapses");
}

}  // namespace

int read_structure(TextReader& in, System& s, Console& con) {
  // The random synapses are a fixed function of the file: the draws start from the seeded
  // state whatever ran before (at start-up this is the state the program loads with).
  reset_generator(s.gen);
  Network& net = s.net;
  note_text_oddities(con, in);
  SectionTally tally(own_tags());
  for (int code; (code = next_tag(in, con, tally, own_tags(), other_tags())) >= 0;) {
    if (code != STOP && code != END) tally.seen(code);  // marks, not sections
    con.text(std::string("\n") + code_list[code]);
    if (code >= EEG0 && code <= EEG3) {
      read_pair(in, con, code, &s.disp.EegB[code - EEG0], &s.disp.EegE[code - EEG0]);
      note_numbers_after(in, con, code);
      continue;
    }
    int v[7];
    switch (code) {
      case PLEA: read_pair(in, con, code, &s.world.PLEAb, &s.world.PLEAe); break;
      case PAIN: read_pair(in, con, code, &s.world.PAINb, &s.world.PAINe); break;
      case GREY: read_colour_rows(in, con, code, s.disp.GREY); break;
      case NTCOL: read_colour_rows(in, con, code, s.disp.NtCol); break;
      case WORLD: set_World_up(s.world, s.gen, &in, &con); break;
      case TYPE: read_types(in, net, con); break;
      case READ:
        if (read_ints(in, con, code, v, 3)) read_nei(net, con, v[0], v[1], v[2]);
        break;
      case LOC_NEI:
        if (read_ints(in, con, code, v, 7))
          loc_nei(net, con, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        break;
      case RND_NEI:
        if (read_ints(in, con, code, v, 6))
          rnd_nei(net, s.gen, con, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      case STOP:
        con.text("    press any key");
        con.wait_key();
        break;
      case END:
        note_unseen(con, tally);
        end_of_data(con);
        return 0;
      default:
        break;
    }
    if (code != WORLD && code != STOP) note_numbers_after(in, con, code);
  }
  // The file ended without its end tag: what was read stays, the echo stays on the screen.
  note_unseen(con, tally);
  report(con, format("\n\aend tag %s missing: the file ended before it", code_list[END]));
  return 0;
}

}  // namespace frognet
