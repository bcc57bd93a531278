// The file checker: a table of damaged files, each with the findings it must give, read
// through the same readers the program uses.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/state.h"
#include "io/file_check.h"
#include "io/param_file.h"
#include "support/batch_run.h"

namespace frognet {
namespace {

// A structure file with every section, so that only the damage done to it is found.
std::string full_structure() {
  std::string t = "a small network\n";
  // The pairs are 0-9, 10-19, 20-29 and 30-39, so PLEA and PAIN at 40-43 overlap none of them and
  // every cell stays within 0-99.
  for (int k = 0; k < 4; ++k) t += format(">Eeg%d--------- %d %d\n", k, 10 * k, 10 * k + 9);
  t += ">PLEA--------- 40 41\n>PAIN--------- 42 43\n";
  t += ">GREY---------\n 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n 0 8 7 15 0 8 7 15 0 8 7 15 0 8 7 15\n";
  // Eight numbers and then eight colours make the 16 values of this section, so the last number of
  // the first row is "value 8 of 16" in the findings.
  t += ">NtCol--------\n 1 2 3 4 5 6 7 8\n 15 15 15 15 15 15 15 15\n";
  t += ">World--------\n";
  // Rows 0, 1, 18 and 19 are wall throughout; rows 2-17 have 2 wall squares, 16 open ones and 2
  // wall squares again. This keeps rows and columns 1 and 18 closed, the ring whose openings the
  // checker reports.
  for (int y = 0; y < 20; ++y) t += (y < 2 || y > 17) ? "####################\n" : "##................##\n";
  t += ">Type--------- 0 99 2\n>read--------- 1 2 3\n>end.---------\n";
  return t;
}

// Taken from the program's own formatter with default values, so it follows changes of the format.
// Some cases cut out exact pieces of this text, such as a 0 in a field of four, and depend on the
// default standing there.
std::string full_parameters() { return format_params(Params{}); }

// Only the first occurrence is replaced. If there is none, the test fails but the text comes back
// unchanged, so a case whose damage no longer fits the file is noticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Counts the newlines before the first occurrence of part and adds 1, because findings number
// lines from 1. In the full structure file ">PLEA" has five newlines before it and gives 6. The
// part must occur in the text.
int line_of(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

struct Expected {
  int line;           // 0: the whole file
  std::string words;  // a part of the finding's text
};

struct Case {
  const char* name;
  std::string text;
  FileKind read_as;  // unknown: as its tags say
  FileKind kind;     // the kind it is read as
  // In the order the checker gives them; an empty list demands that there is no finding at all.
  std::vector<Expected> findings;
  bool more = false;  // further findings may follow those listed
};

TEST(FileCheck, DamagedFilesGiveTheirFindingsWithTheirLines) {
  const std::string S = full_structure(), P = full_parameters();
  const std::string short_tag = replaced(P, ">NT_TH--------", ">NT_TH-------");
  // The hyphen stands where the known tag has an underscore, which is near enough for a
  // suggestion. With the ">read" line gone no synapse section is left, hence the second finding.
  const std::string typo = replaced(S, ">read---------", ">rnd-nei------ 1 2 3");
  // Two unknown tags that are treated differently: ">Type" is close to a known one and gets a
  // suggestion, ">frog" is close to none. Only the first also costs the file a section.
  const std::string frog = replaced(replaced(S, ">Type---------", ">Type"), ">end.", ">frog\n>end.");
  // The newline in the second search text matters. The GREY row holds 1 2 3 4 5 6 7 8 too, but
  // goes on with 9, so only the NtCol row matches.
  const std::string pair_colour = replaced(
      replaced(S, ">PAIN--------- 42 43", ">PAIN--------- 42 x"), " 1 2 3 4 5 6 7 8\n", " 1 2 3 4 5 6 7 x\n");
  // A full wall row followed by an open one first occurs at row 1, so this opens one square of the
  // ring, at column 5. The ring is judged for the map as a whole, and its finding carries the line
  // of the last map row, the one just above ">Type".
  std::string map = replaced(S, "####################\n##...", "#####.##############\n##...");
  // The first open row is row 2. The "@" at column 4 lies inside the ring, so it gives a finding
  // of its own and leaves the ring's count at 1.
  map = replaced(map, "##................##\n", "##..@.............##\n");
  const int map_row_2 = line_of(map, "##..@");
  // Control characters in a map row are named, not sent to the terminal as they are.
  const std::string control_map =
      replaced(S, "##................##\n", std::string("##..\x1b[2J.") + '\0' + "........##\n");
  // Characters that are no map character are walls, in the ring as anywhere else.
  const std::string odd_ring = replaced(S, "####################\n##...", "#@@@@@@@@@@@@@@@@@@#\n##...");
  // Without its last wall row the map swallows the ">Type" line as row 19. The tag has 14
  // characters, hence 14 squares and walls for the other 6. Losing that section can bring more
  // findings, so this case sets more.
  const std::string short_map = replaced(S, "####################\n>Type", ">Type");
  // Three kinds of leftover: a third number after a pair, a number on a tag line whose values
  // stand on the lines below, and a fraction where a whole number is read. "3.5" is taken as 3 and
  // leaves ".5".
  const std::string extra = replaced(replaced(replaced(S, ">Eeg2--------- 20 29", ">Eeg2--------- 20 29 3"),
                                              ">NtCol--------", ">NtCol-------- 8"),
                                     ">read--------- 1 2 3", ">read--------- 1 2 3.5");
  const std::string hl_cut = replaced(P, format(" %4d \n>HL_TRA", 0), "\n>HL_TRA");
  // Some entries look up a line in P or S although the text read is a damaged one. That holds as
  // long as the damage adds or removes no newline before that line. In the case of the short
  // table, the blank line before ">ACTIVE" puts the last values two lines above it. In the control
  // character case the row is quoted with its "2", but the list of bad characters leaves it out,
  // because 2 is a map character.
  const Case cases[] = {
      {"clean structure file", S, FileKind::unknown, FileKind::structure, {}},
      {"clean parameter file", P, FileKind::unknown, FileKind::parameter, {}},
      {"tag one dash short", short_tag, FileKind::unknown, FileKind::parameter,
       {{line_of(short_tag, ">NT_TH-------"),
         "\">NT_TH-------\" is no parameter file tag (did you mean \">NT_TH--------\"?)"},
        {0, "no \">NT_TH--------\" section"}}},
      {"tag typo", typo, FileKind::unknown, FileKind::structure,
       {{line_of(typo, ">rnd-nei"), "\">rnd-nei------\" is no structure file tag (did you mean \">rnd_nei------\"?)"},
        {0, "no synapse section"}}},
      {"tag too short, and no tag near", frog, FileKind::unknown, FileKind::structure,
       {{line_of(frog, ">Type"), "\">Type\" is no structure file tag (did you mean \">Type---------\"?)"},
        {line_of(frog, ">frog"), "\">frog\" is no structure file tag: line passed over"},
        {0, "no \">Type---------\" section"}}},
      {"too few values before the next tag", hl_cut, FileKind::unknown, FileKind::parameter,
       {{3, ">HL_PRI-------: value 8 of 8 missing (\">HL_TRA-------\" follows): it keeps"}}},
      {"unreadable value", replaced(P, format(">HL_AUX-------\n %4d", 0), ">HL_AUX-------\n ten"),
       FileKind::unknown, FileKind::parameter,
       {{9, ">HL_AUX-------: value 1 of 1 unreadable (\"ten\"): it keeps what it held"}}},
      {"values cut short in a table", replaced(P, " 0.0000 \n\n>ACTIVE", "\n\n>ACTIVE"),
       FileKind::unknown, FileKind::parameter,
       {{line_of(P, ">ACTIVE") - 2, ">FOR----------: value 64 of 64 missing"}}},
      {"pair and colour values", pair_colour, FileKind::unknown, FileKind::structure,
       {{line_of(pair_colour, ">PAIN"), ">PAIN---------: value 2 of 2 unreadable (\"x\"): it keeps what it held"},
        {line_of(pair_colour, " 1 2 3 4 5 6 7 x"), ">NtCol--------: value 8 of 16 unreadable (\"x\"): values 8-16 keep what they held"}}},
      {"values outside their tables' ranges",
       replaced(replaced(replaced(replaced(S, ">Eeg1--------- 10 19", ">Eeg1--------- 0 120"),
                                  ">PLEA--------- 40 41", ">PLEA--------- 90 100"),
                         " 0 8 7 15 0 8 7 15 0 8 7 15 0 8 7 15", " 0 8 7 15 0 8 7 15 0 8 7 15 0 8 7 16"),
                ">Type--------- 0 99 2", ">Type--------- 0 99 9"),
       FileKind::unknown, FileKind::structure,
       {{3, ">Eeg1---------: cells 0-120 reach outside 0-99: kept"},
        {6, ">PLEA---------: the range 90 100 reaches past the cells 0-99: clipped to 90 99"},
        {10, ">GREY---------: colours outside 0-15 (16)"},
        {35, "wrong cell type: 9"}}},
      {"map characters and the wall ring", map, FileKind::unknown, FileKind::structure,
       {{map_row_2, "map row 2 (\"##..@.............##\"): \"@\" is no map character: walls"},
        {line_of(map, ">Type") - 1, "map: 1 squares of rows 1 and 18 and columns 1 and 18 are no walls"}}},
      {"a wall ring of characters that are no map characters", odd_ring, FileKind::unknown,
       FileKind::structure,
       {{line_of(odd_ring, "#@@@"), "map row 1 (\"#@@@@@@@@@@@@@@@@@@#\"): \"@@@@@@@@@@@@@@@@@@\" are no map characters: walls"}}},
      {"control characters in a map row", control_map, FileKind::unknown, FileKind::structure,
       {{line_of(control_map, "##..\x1b"),
         "map row 2 (\"##..\\x1B[2J.\\x00........##\"): \"\\x1B[J\\x00\" are no map characters: walls"}}},
      {"a map row short: the next tag is read as its last row", short_map, FileKind::unknown,
       FileKind::structure,
       {{line_of(short_map, ">Type"), "map row 19 (\">Type---------\"): \">Type---------\" are no map characters"},
        {line_of(short_map, ">Type"), "map row 19 has 14 squares: walls for the rest"}}, true},
      {"numbers that are not read", extra, FileKind::unknown, FileKind::structure,
       {{line_of(extra, ">Eeg2"), ">Eeg2---------: \"3\" after the values is not read"},
        {line_of(extra, ">NtCol"), ">NtCol--------: \"8\" on the tag line is not read"},
        {line_of(extra, ">read"), ">read---------: \".5\" after the values is not read"}}},
      {"values on a parameter tag line", replaced(P, ">ATP----------", ">ATP---------- 0.25"),
       FileKind::unknown, FileKind::parameter,
       {{line_of(P, ">ATP"), ">ATP----------: \"0.25\" on the tag line is not read"}}},
      {"carriage returns alone", [&] {
         // Works on a copy, as the other cases still need P. Every newline is exchanged, so the 71
         // in the finding is the number of line ends format_params writes and changes with the
         // layout of the parameter file.
         std::string t = P;
         for (char& c : t) if (c == '\n') c = '\r';
         return t;
       }(), FileKind::unknown, FileKind::parameter,
       // Taken as line ends, the file reads whole: nothing else is found.
       {{1, "71 line ends are a carriage return alone (an old Mac file?): taken as line ends"}}},
      {"a carriage return alone further down",
       replaced(S, ">Type--------- 0 99 2\n", ">Type--------- 0 99 2\r"), FileKind::unknown,
       FileKind::structure,
       {{line_of(S, ">Type"), "1 line end is a carriage return alone (an old Mac file?): taken as a line end"}}},
      {"reals that are not decimal",
       replaced(replaced(replaced(P, ">NT_TH--------\n", ">NT_TH--------\n 0x10 "),
                         ">NT_PO--------\n", ">NT_PO--------\n inf "),
                ">ATP----------\n", ">ATP----------\n nan "),
       FileKind::unknown, FileKind::parameter,
       {{line_of(P, ">NT_TH") + 1, ">NT_TH--------: value 1 of 8 unreadable (\"0x10\"): values 1-8 keep what they held"},
        {line_of(P, ">NT_PO") + 1, ">NT_PO--------: value 1 of 8 unreadable (\"inf\")"},
        {line_of(P, ">ATP") + 1, ">ATP----------: value 1 of 1 unreadable (\"nan\"): it keeps what it held"}}},
      {"an exponent without digits before a tag",
       replaced(P, ">NT_PO--------\n", ">NT_PO--------\n 1e>ATP----------\n 0.5\n"),
       FileKind::unknown, FileKind::parameter,
       {{line_of(P, ">NT_PO") + 1, ">NT_PO--------: value 1 of 8 missing (\">ATP----------\" follows)"}}},
      {"byte order mark", "\xEF\xBB\xBF" + S, FileKind::unknown, FileKind::structure,
       {{1, "a byte order mark (EF BB BF) stands before the first line: skipped"}}},
      {"sections missing", replaced(P, ">MOTOR_TH-----", ">MOTORTH-----"), FileKind::unknown,
       FileKind::parameter,
       {{line_of(P, ">MOTOR_TH"), "\">MOTORTH-----\" is no parameter file tag (did you mean \">MOTOR_TH-----\"?)"},
        {0, "no \">MOTOR_TH-----\" section: what it sets keeps its value"}}},
      {"only the end tag", ">end.---------\n", FileKind::parameter, FileKind::parameter,
       {{0, "no parameter file section at all: nothing was read"}}},
      {"no known section", "just some text\n> a quote\n", FileKind::unknown, FileKind::unknown,
       {{0, "no structure file or parameter file section at all"}}},
      {"parameter file read as a structure file", P, FileKind::structure, FileKind::structure,
       {{2, "\">HL_PRI-------\" is a parameter file tag: line passed over"},
        {0, "no structure file section at all: this looks like a parameter file"}}},
      {"structure file read as a parameter file", S, FileKind::parameter, FileKind::parameter,
       {{2, "\">Eeg0---------\" is a structure file tag: line passed over"},
        {0, "no parameter file section at all: this looks like a structure file"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileCheck check = check_text(c.text, c.read_as);
    EXPECT_EQ(check.kind, c.kind);
    // Goes only into the failure messages, so that a mismatch shows the complete list of findings
    // and not just the one compared.
    std::string all = format_findings("f", check);
    // Each tag line of the other kind is a finding: the table holds only the first.
    auto other_kind_tag = [](const Finding& f) { return f.what.find(" file tag: line") != std::string::npos && f.what.find(" is a ") != std::string::npos; };
    std::vector<Finding> got;
    for (const Finding& f : check.findings)
      if (got.empty() || !other_kind_tag(f) || !other_kind_tag(got.back())) got.push_back(f);
    // The count is asserted because the loop below indexes got by the positions of the expected
    // findings. A failure here ends the whole test, so the cases after it do not run.
    if (c.more)
      ASSERT_GE(got.size(), c.findings.size()) << all;
    else
      ASSERT_EQ(got.size(), c.findings.size()) << all;
    for (size_t i = 0; i < c.findings.size(); ++i) {
      // The line must match exactly, while the words need only occur somewhere in the text; the
      // table can therefore leave out the end of a long finding.
      EXPECT_EQ(got[i].line, c.findings[i].line) << all;
      EXPECT_NE(got[i].what.find(c.findings[i].words), std::string::npos) << all;
    }
  }
}

TEST(FileCheck, KindTakenFromTheTags) {
  EXPECT_EQ(guess_file_kind(full_structure()), FileKind::structure);
  EXPECT_EQ(guess_file_kind(full_parameters()), FileKind::parameter);
  // The end tag is accepted in either kind of file and ">stop" is known in neither, so nothing
  // here speaks for a kind.
  EXPECT_EQ(guess_file_kind(">stop---------\n>end.---------\n"), FileKind::unknown);
  // A few stray tags of the other kind do not outvote a file's own.
  EXPECT_EQ(guess_file_kind(full_structure() + ">ATP----------\n"), FileKind::structure);
}

TEST(FileCheck, FilesThatCannotBeReadAndTheBundledSamples) {
  // Why the check cannot read the file, as its FileError gives it.
  auto refusal = [](const std::string& path) -> std::string {
    // A file that is read without an error gives an empty reason, which then fails the comparison
    // with the expected one.
    try {
      check_file(path);
    } catch (const FileError& e) {
      // The full message is checked here for every refusal, so the callers need to compare the
      // reason only.
      EXPECT_EQ(std::string(e.what()), "cannot read \"" + path + "\": " + e.reason());
      return e.reason();
    }
    return "";
  };
  EXPECT_EQ(refusal("/nonexistent/struc01.zub"), "No such file or directory");
  // A device is no data file: refused as every reader refuses it.
  EXPECT_EQ(refusal("/dev/null"), "a character device, not a regular file");
  // An empty file is one with no known section.
  const std::string empty = testing::fresh_dir("file_check_empty") + "/empty.zub";
  testing::write_file(empty, "");
  FileCheck check = check_file(empty);
  EXPECT_EQ(check.kind, FileKind::unknown);
  // Just the finding for the whole file, since an empty file has no line that could give another.
  EXPECT_EQ(check.findings.size(), 1u);
  // The samples must give no findings. Comparing the formatted text instead of a count makes a
  // failure show what was found.
  for (const char* name : {"struc01.zub", "param01.zub"}) {
    check = check_file(testing::sample(name));
    EXPECT_EQ(format_findings(name, check), "");
  }
  EXPECT_EQ(findings_notice("param01.zub", 3),
            "param01.zub: 3 lines passed over (frognet-batch --check param01.zub)");
  EXPECT_EQ(findings_notice("x", 1), "x: 1 line passed over (frognet-batch --check x)");
}

}  // namespace
}  // namespace frognet
