#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/file_dialogs.h"
#include "model/random.h"
#include "model/reset.h"
#include "io/struc_file.h"
#include "support/batch_run.h"
#include "support/ordinary_user.h"
#include "support/snoop_screen.h"

namespace frognet {
namespace {

// Keeps the rows in the order they were cleaned, so a test can compare the whole sequence and also
// see that nothing was cleaned.
struct CountingConsole : RecordingConsole {
  std::vector<int> cleaned;
  void clean_line(int row) override { cleaned.push_back(row); }
};

// Texts under test normally finish with this line, because a text without it raises an alert of
// its own and leaves the screen uncleaned.
const std::string kEnd = ">end.---------\n";

// A map of walls, with `row0` as its top row.
std::string map_section(const std::string& row0) {
  std::string text = ">World--------\n" + row0 + "\n";
  // Starts at 1 because row0 already fills row 0; the section must supply all WO_SZ_Y rows, or the
  // reader would take the following text as map.
  for (int y = 1; y < WO_SZ_Y; ++y) text += "####################\n";
  return text;
}

// `count` distinct sources first..first+size-1 drawn as rnd_nei draws them.
std::vector<int> drawn_sources(Generator& g, int count, int first, int size) {
  std::vector<int> out;
  std::set<int> taken;
  // Ends only when count distinct sources are found, so size must be at least count.
  while (static_cast<int>(out.size()) < count) {
    const int src = first + rnd(g, size);
    // A repeated source is dropped, but its draw has still moved the generator on. The prediction
    // therefore agrees with the loader only while both redraw after a duplicate.
    if (taken.insert(src).second) out.push_back(src);
  }
  return out;
}

class StrucFile : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<System>();
    cold_start(s->params, s->net);
  }
  // Returns the reader's result. Texts and alerts add up in con over several loads, so a test that
  // loads repeatedly has to replace con in between.
  int load(const std::string& text) {
    TextReader in(text);
    return read_structure(in, *s, con);
  }
  // Copies just the first SynNum[c] slots, in the order the synapses were made; slots behind that
  // count hold no synapse.
  std::vector<int> sources(int c) const {
    return std::vector<int>(s->net.Syn[c], s->net.Syn[c] + s->net.SynNum[c]);
  }

  std::unique_ptr<System> s;
  CountingConsole con;
};

TEST_F(StrucFile, EndTagAloneChangesNothingAndClearsTheTextScreen) {
  const System before = *s;
  EXPECT_EQ(load(kEnd + ">Eeg0--------- 1 2\n"), 0);
  EXPECT_EQ(con.texts, "\n>end.---------\n  END OF DATA press any key");
  EXPECT_EQ(con.keys_waited, 1);
  std::vector<int> rows;
  for (int r = 1; r <= 31; ++r) rows.push_back(r);
  // Compares order as well as content: each row from 1 to 31 exactly once, ascending.
  EXPECT_EQ(con.cleaned, rows);
  EXPECT_EQ(s->disp.EegE[0], before.disp.EegE[0]);  // nothing after the end tag is read
  EXPECT_EQ(std::memcmp(s->net.Type, before.net.Type, sizeof before.net.Type), 0);
  EXPECT_TRUE(con.alerts.empty());
}

TEST_F(StrucFile, EchoOfEverySectionKind) {
  const int r = load(
      "comment lines are skipped 14 characters at a time\n"
      ">Eeg0--------- 1 2\n"
      ">GREY--------- a comment behind the tag\n"
      "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0\n"
      ">NtCol--------\n1 2 3 4 5 6 7 8\n9 10 11 12 13 14 15 0\n"
      ">Type--------- 10 19 4\n"
      ">read---------\n  1 50  3\n"
      ">loc_nei------ 0 9 3 -1 1 0 0\n"
      ">rnd_nei------ 60 61 2 2 20 29\n"
      ">stop--------- the rest of this line is dropped\n" +
      kEnd);
  EXPECT_EQ(r, 0);
  // Numbers are echoed right-aligned in four columns whatever their spacing in the file, so "1 50
  // 3" comes back as "   1  50   3". Comments behind tags and the skipped first line do not
  // appear.
  EXPECT_EQ(con.texts,
            "\n>Eeg0---------   1   2"
            "\n>GREY---------"
            "\n   0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15"
            "\n  15  14  13  12  11  10   9   8   7   6   5   4   3   2   1   0"
            "\n>NtCol--------\n   1   2   3   4   5   6   7   8\n   9  10  11  12  13  14  15   0"
            "\n>Type---------  10  19   4 "
            "\n>read---------   1  50   3"
            "\n>loc_nei------   0   9   3  -1   1   0   0"
            "\n>rnd_nei------  60  61   2   2  20  29"
            "\n>stop---------    press any key"
            "\n>end.---------\n  END OF DATA press any key");
  EXPECT_TRUE(con.alerts.empty()) << con.alerts;
  // One wait for the stop tag and one for the end message; an alert would have added another.
  EXPECT_EQ(con.keys_waited, 2);
  EXPECT_EQ(s->disp.GREY[1][0], 15);
  EXPECT_EQ(s->disp.NtCol[1][7], 0);
  EXPECT_EQ(s->net.Type[19], 4);
  // The read line gave cell 1 source 50 first. The loc_nei line with offsets -1 to 1 then appended
  // 0 and 2, leaving out cell 1 itself.
  EXPECT_EQ(sources(1), (std::vector<int>{50, 0, 2}));
  EXPECT_EQ(s->net.SynType[1][0], 3);
  EXPECT_EQ(s->net.SynNum[5], 2);
  EXPECT_EQ(s->net.SynNum[61], 2);
}

TEST_F(StrucFile, TypeLines) {
  // `waits`: the end tag's key wait, and one more for a message that stops the reading.
  struct Case { const char* values; int cell, expected; const char* alert; int waits; };
  const Case cases[] = {
      {"10 19 4", 19, 4, "", 1},
      {"10 19 8", 10, 0, "\n\awrong cell type: 8\n", 2},
      {"10 19 1", 10, 0, "\n\awrong cell type: 1\n", 2},
      {"19 10 4", 10, 0, "", 1},
      // A range reaching past the cells that exist is clipped to them, with a note.
      {"95 100 4", 95, 4,
       "\n>Type---------: the range 95 100 reaches past the cells 0-99: clipped to 95 99", 1},
      {"95 100 4", 99, 4,
       "\n>Type---------: the range 95 100 reaches past the cells 0-99: clipped to 95 99", 1},
      {"-1 5 4", 0, 4,
       "\n>Type---------: the range -1 5 reaches past the cells 0-99: clipped to 0 5", 1},
      // One that holds no cell at all is refused.
      {"100 120 4", 99, 0,
       "\n\acell range 100 120 outside 0-99 after >Type---------: section skipped", 2},
      {"-9 -2 4", 0, 0, "\n\acell range -9 -2 outside 0-99 after >Type---------: section skipped", 2},
      // A real stops the reading at its point, so the line lacks its last value.
      {"10.5 19 4", 10, 0, "\n\amissing or unreadable value after >Type---------: section skipped", 2},
  };
  for (const Case& k : cases) {
    SetUp();
    con = CountingConsole();
    load(std::string(">Type--------- ") + k.values + "\n" + kEnd);
    EXPECT_EQ(s->net.Type[k.cell], k.expected) << k.values;
    EXPECT_EQ(con.alerts, k.alert) << k.values;
    EXPECT_EQ(con.keys_waited, k.waits) << k.values;
    // Clipped or refused, no cell outside the range given is touched.
    for (int c = 0; c < N_C; ++c) {
      if (c == k.cell) continue;
      EXPECT_TRUE(s->net.Type[c] == 0 || s->net.Type[c] == k.expected) << c;
    }
  }
}

TEST_F(StrucFile, ShortTagIsTextAndLongTagLineHoldsTheValues) {
  // A tag is 14 characters long. The bare ">Type" is shorter and is passed over with its numbers,
  // while in the Eeg1 line the 3 starts right behind the 14th character without a space.
  load(">Type\n10 19 4\n>Eeg1---------3 4\n" + kEnd);
  EXPECT_EQ(s->net.Type[10], 0);
  EXPECT_EQ(con.texts.find(">Type"), std::string::npos);
  EXPECT_EQ(s->disp.EegB[1], 3);
  EXPECT_EQ(s->disp.EegE[1], 4);
}

TEST_F(StrucFile, RangesRepeatedClippedAndRefused) {
  load(">Eeg0--------- 1 2\n>Eeg0--------- 5 9\n"
       ">Eeg3--------- 7 8\n>Eeg3--------- 90 100\n"  // reaches outside: kept as read
       ">PLEA--------- 95 120\n"                      // clipped: the motor step indexes it
       ">PAIN--------- 90 100\n"                      // an off-by-one: clipped to 90 99
       ">PAIN--------- -5\n>Eeg2--------- 1 2\n"      // -5 99: clipped to 0 99
       ">PAIN--------- -8 -2\n"                       // no cell at all: refused
       ">Eeg1--------- 3 4.5\n" +                     // 4, and ".5" is dropped as text
       kEnd);
  EXPECT_EQ(s->disp.EegB[0], 5);
  EXPECT_EQ(s->disp.EegE[0], 9);
  EXPECT_EQ(s->disp.EegB[3], 90);
  EXPECT_EQ(s->disp.EegE[3], 100);
  EXPECT_EQ(s->world.PLEAb, 95);
  EXPECT_EQ(s->world.PLEAe, 99);
  EXPECT_EQ(s->world.PAINb, 0);
  EXPECT_EQ(s->world.PAINe, 99);
  EXPECT_EQ(s->disp.EegB[2], 1);
  EXPECT_EQ(s->disp.EegE[2], 2);
  EXPECT_EQ(s->disp.EegE[1], 4);
  EXPECT_EQ(con.alerts,
            "\n>PLEA---------: the range 95 120 reaches past the cells 0-99: clipped to 95 99"
            "\n>PAIN---------: the range 90 100 reaches past the cells 0-99: clipped to 90 99"
            "\n>PAIN---------: the range -5 99 reaches past the cells 0-99: clipped to 0 99"
            "\n\acell range -8 -2 outside 0-99 after >PAIN---------: section skipped");
  // The echo shows the values as the file gives them, the note what was made of them.
  EXPECT_NE(con.texts.find("\n>PAIN---------  90 100"), std::string::npos) << con.texts;
}

// A pair or colour section that stops early stores the values read before the first one
// that cannot be read; the others keep theirs. Nothing is shown and nothing waits: the
// echo shows the values held, and only the file checker tells.
TEST_F(StrucFile, PairAndColourSectionsKeepWhatWasReadBeforeAnUnreadableValue) {
  const Display before = s->disp;
  // A value the load would not produce, set after the copy was taken, so finding 33 later proves
  // that the second number was left alone.
  s->disp.EegE[1] = 33;
  load(">Eeg1--------- 7 x\n"
       ">PLEA--------- 60\n>PAIN--------- 70 80\n>PAIN--------- 71\n"  // PAIN: 71 80
       ">Eeg2---------\n"                                   // no value at all
       ">GREY---------\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 0\n1 2 3\n"
       ">NtCol-------- nothing readable follows\n9 ?\n" + kEnd);
  EXPECT_EQ(s->disp.EegB[1], 7);
  EXPECT_EQ(s->disp.EegE[1], 33);
  EXPECT_EQ(s->world.PLEAb, 60);
  EXPECT_EQ(s->world.PLEAe, -1);  // 60 -1: an empty range, as the load leaves it
  EXPECT_EQ(s->world.PAINb, 71);
  EXPECT_EQ(s->world.PAINe, 80);
  EXPECT_EQ(s->disp.EegB[2], before.EegB[2]);
  EXPECT_EQ(s->disp.EegE[2], before.EegE[2]);
  // The complete first row was 1 to 15 and then 0, hence the remainder: i = 14 gives 15 and i = 15
  // gives 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s->disp.GREY[0][i], (i + 1) % 16) << i;
  EXPECT_EQ(s->disp.GREY[1][0], 1);
  EXPECT_EQ(s->disp.GREY[1][2], 3);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(s->disp.GREY[1][i], before.GREY[1][i]) << i;
  EXPECT_EQ(s->disp.NtCol[0][0], 9);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(s->disp.NtCol[0][i], before.NtCol[0][i]) << i;
  EXPECT_EQ(std::memcmp(s->disp.NtCol[1], before.NtCol[1], sizeof before.NtCol[1]), 0);
  EXPECT_EQ(con.alerts, "");
  EXPECT_EQ(con.keys_waited, 1);  // the end message only
  EXPECT_NE(con.texts.find("\n>Eeg1---------   7  33"), std::string::npos) << con.texts;
  // The second colour is taken from the copy, since only the 9 was read before the question mark
  // stopped the section.
  EXPECT_NE(con.texts.find(format("\n>NtCol--------\n   9%4d", before.NtCol[0][1])),
            std::string::npos) << con.texts;
}

TEST_F(StrucFile, UnreadableSynapseLinesMakeNoSynapse) {
  // Unlike the pair sections, a synapse line is used whole or not at all: the first lacks its
  // third value, the second breaks off at x, the third lacks its sixth.
  load(">read--------- 1 2\n>loc_nei------ 0 9 3 -1 x 0 0\n>rnd_nei------ 60 61 2 2 20\n" + kEnd);
  for (int c = 0; c < N_C; ++c) EXPECT_EQ(s->net.SynNum[c], 0) << c;
  EXPECT_EQ(con.alerts,
            "\n\amissing or unreadable value after >read---------: section skipped"
            "\n\amissing or unreadable value after >loc_nei------: section skipped"
            "\n\amissing or unreadable value after >rnd_nei------: section skipped");
}

TEST_F(StrucFile, BuilderRefusalsAreReportedAndReadingGoesOn) {
  // All three numbers are readable here, so the refusal comes from the range check on cell 100;
  // the Eeg0 line behind it must still be stored.
  load(">read--------- 100 1 2\n>Eeg0--------- 1 2\n" + kEnd);
  EXPECT_NE(con.alerts.find("cell number outside 0-99 in read_nei: 100 1 2"), std::string::npos);
  EXPECT_EQ(s->disp.EegE[0], 2);
}

TEST_F(StrucFile, NegativeSynapseTypeTakesTheTypeSetEarlier) {
  // The type is looked up when the line is read. Source 20 still has type 0 for the first synapse
  // and 5 for the second, and the Type line does not alter the synapse already made.
  load(">read--------- 1 20 -1\n>Type--------- 20 20 5\n>read--------- 2 20 -1\n" + kEnd);
  EXPECT_EQ(s->net.SynType[1][0], 0);
  EXPECT_EQ(s->net.SynType[2][0], 5);
}

TEST_F(StrucFile, FileWithoutEndTagKeepsWhatWasReadAndSaysSo) {
  // A missing end tag is no failure to the caller: the result is still 0, and the alert's wait is
  // the only one.
  EXPECT_EQ(load(">Eeg0--------- 1 2\n>Type--------- 3 4 5\n"), 0);
  EXPECT_EQ(s->disp.EegE[0], 2);
  EXPECT_EQ(s->net.Type[4], 5);
  EXPECT_EQ(con.alerts, "\n\aend tag >end.--------- missing: the file ended before it");
  EXPECT_EQ(con.keys_waited, 1);
  EXPECT_TRUE(con.cleaned.empty());
}

TEST_F(StrucFile, RandomSynapsesBeforeTheMapDrawFromTheSeededGenerator) {
  Generator g;
  reset_generator(g);
  const std::vector<int> expected = drawn_sources(g, 3, 20, 10);
  // Moves the System's own generator away from its start, so the test passes only if reading
  // resets it first.
  for (int i = 0; i < 7; ++i) rnd(s->gen, 5);  // whatever ran before does not count
  load(">rnd_nei------ 60 60 3 2 20 29\n" + kEnd);
  EXPECT_EQ(sources(60), expected);
}

TEST_F(StrucFile, RandomSynapsesAfterTheMapFollowItsDraws) {
  Generator g;
  reset_generator(g);
  // Each "w" uses up one draw and the walls none, so the sources begin with the fifth draw.
  for (int i = 0; i < 4; ++i) rnd(g, 8);  // the four "w" squares
  const std::vector<int> expected = drawn_sources(g, 3, 20, 10);
  load(map_section("wwww################") + ">rnd_nei------ 60 60 3 2 20 29\n" + kEnd);
  EXPECT_EQ(sources(60), expected);
  EXPECT_EQ(s->world.world_model[0][0], 'w');
  EXPECT_EQ(s->world.world_model[1][0], '#');
}

TEST_F(StrucFile, SampleFileLoadsWithoutAMessageAndWallsInTheFrog) {
  TextReader in = TextReader::load_file(testing::sample("struc01.zub"));
  EXPECT_EQ(read_structure(in, *s, con), 0);
  EXPECT_TRUE(con.alerts.empty()) << con.alerts;
  for (const char* tag : {">Eeg0", ">Eeg3", ">PLEA", ">PAIN", ">GREY", ">NtCol", ">World", ">Type",
                          ">read", ">loc_nei", ">rnd_nei", ">end."})
    EXPECT_NE(con.texts.find(std::string("\n") + tag), std::string::npos) << tag;
  auto wall = [&](int x, int y) {
    const char ch = s->world.world_model[y][x];
    return ch == '#' || ch == '0';
  };
  for (int i = 1; i <= 18; ++i) {
    EXPECT_TRUE(wall(i, 1) && wall(i, 18)) << "column " << i;
    EXPECT_TRUE(wall(1, i) && wall(18, i)) << "row " << i;
  }
  EXPECT_NE(s->world.World[s->world.Poy][s->world.Pox], 0);  // the frog starts on open ground
}

TEST_F(StrucFile, AnyNumbersKeepEveryTableEntryInRange) {
  // Lines of every kind with numbers far outside the tables, and lines cut short.
  const char* tags[] = {">Eeg2---------", ">PLEA---------", ">Type---------", ">read---------",
                        ">loc_nei------", ">rnd_nei------"};
  Generator g;
  reset_generator(g);
  std::string text;
  for (int line = 0; line < 3000; ++line) {
    text += tags[rnd(g, 6)];
    // Zero to seven values, so even loc_nei, which needs seven, is sometimes complete and often
    // cut short.
    const int values = rnd(g, 8);
    for (int v = 0; v < values; ++v) text.append(" ").append(std::to_string(rnd(g, 300) - 150));
    text += "\n";
  }
  load(text + kEnd);
  const Network& n = s->net;
  for (int c = 0; c < N_C; ++c) {
    ASSERT_GE(n.Type[c], 0);
    ASSERT_LT(n.Type[c], MNT);
    ASSERT_GE(n.SynNum[c], 0);
    ASSERT_LE(n.SynNum[c], MAX_SYN);
    // Slots from SynNum[c] on are not checked, as they belong to no synapse.
    for (int k = 0; k < n.SynNum[c]; ++k) {
      ASSERT_GE(n.Syn[c][k], 0);
      ASSERT_LT(n.Syn[c][k], N_C);
      ASSERT_GE(n.SynType[c][k], 0);
      ASSERT_LT(n.SynType[c][k], MNT);
    }
  }
  // The end message accounts for one wait, so more than one shows that some lines really were
  // refused.
  EXPECT_GT(con.keys_waited, 1);
}

// The dialog, in a directory of its own.
class StrucDialog : public StrucFile {
 protected:
  void SetUp() override {
    // The base must run first, since it creates the System the dialog loads into.
    StrucFile::SetUp();
    dir_ = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    old_ = std::filesystem::current_path();
    // Has to come after the old path is saved and before the file is written, because the file
    // name is relative and the dialog looks for it in the current directory.
    std::filesystem::current_path(dir_);
    testing::write_file("struc01.zub", ">Eeg0--------- 1 2\n" + kEnd);
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  // Whether the text screen showed `text` when the n-th RETURN was taken (the end of the
  // reading clears it again).
  bool shown_at_return(size_t n, const std::string& text) const {
    // With fewer RETURNs than expected the answer is false, so the test fails instead of reading
    // past the end of the list.
    if (n >= t.backend.screens_at_return.size()) return false;
    for (const std::string& row : t.backend.screens_at_return[n])
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

  testing::SnoopScreen t;
  std::string dir_;
  std::filesystem::path old_;
};

TEST_F(StrucDialog, ReturnLoadsTheDefaultFile) {
  t.key(KEY_RETURN);
  // Answers the key wait of the end message.
  t.type("x");
  EXPECT_EQ(struc_file(t.screen, *s), 0);
  EXPECT_EQ(s->disp.EegE[0], 2);
  EXPECT_TRUE(t.backend.keys.empty());
}

TEST_F(StrucDialog, OnlyLowerCaseQuits) {
  t.type("q");
  EXPECT_EQ(struc_file(t.screen, *s), 1);
  EXPECT_NE(t.row(3).find("[RETURN]->load struc01.zub   [q]->quit  [any letter]->type a file"),
            std::string::npos);
  // Still the value from before any load, so quitting read no file.
  EXPECT_EQ(s->disp.EegE[0], -1);

  testing::write_file("mine.zub", ">Eeg0--------- 3 4\n" + kEnd);
  // The capital Q counts as any other letter: it opens the file name prompt and is not part of the
  // name.
  t.type("Qmine.zub");
  t.key(KEY_RETURN);
  t.type("x");
  EXPECT_EQ(struc_file(t.screen, *s), 0);
  EXPECT_TRUE(shown_at_return(0, "please type [file name] [RETURN]  mine.zub"));
  EXPECT_EQ(s->disp.EegE[0], 4);
}

TEST_F(StrucDialog, MissingFileOffersTheDefaultAgain) {
  // The leading "a" only opens the prompt, so the name looked for is none.zub. The second RETURN
  // then accepts the default file.
  t.type("anone.zub");
  t.key(KEY_RETURN);
  t.key(KEY_RETURN);
  t.type("x");
  EXPECT_EQ(struc_file(t.screen, *s), 0);
  EXPECT_TRUE(shown_at_return(1, "can't find data file \"none.zub\""));
  EXPECT_EQ(s->disp.EegE[0], 2);
}

TEST_F(StrucDialog, AKeyWithoutACharacterAtAPressAnyKeyIsTakenWhole) {
  // At the stop and at the end message any key goes on, also an arrow key or PgDn: their
  // scan codes (72 'H', 80 'P', 81 'Q') must not reach the next wait as a letter, where
  // PgDn's 'Q' would quit the parameter file dialog that follows.
  testing::write_file("struc01.zub", ">stop---------\n>Type--------- 0 9 9\n>Eeg0--------- 1 2\n" + kEnd);
  for (int scan : {72, 80, 81}) {
    t.key(KEY_RETURN);
    t.ext(scan);  // the stop
    t.ext(scan);  // the wrong cell type
    t.ext(scan);  // the end message
    EXPECT_EQ(struc_file(t.screen, *s), 0);
    EXPECT_FALSE(t.screen.key_waiting()) << "scan code " << scan << " was left over";
  }
}

TEST_F(StrucDialog, ReadOnlyFileLoads) {
  ASSERT_EQ(::chmod("struc01.zub", 0444), 0);
  t.key(KEY_RETURN);
  t.type("x");
  // The superuser passes permission checks whatever the mode bits say, so the 0444 mode would
  // prove nothing for such a user.
  testing::AsOrdinaryUser user;
  EXPECT_EQ(struc_file(t.screen, *s), 0);
  EXPECT_EQ(s->disp.EegE[0], 2);
}

}  // namespace
}  // namespace frognet
