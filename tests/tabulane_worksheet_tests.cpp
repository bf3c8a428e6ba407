// The worksheet: entries typed in READY mode, modes and the panel, values, formulas,
// addresses and the room for cells.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::HostOptions;
using tabulane::Mode;

TEST(TabulaneWorksheet, EntriesTypedInReadyModeAreStored) {
  struct Case {
    const char* keys;
    const char* entry;  // A1 afterwards, nullptr for empty
    tabulane::Cell::Kind kind;
    const char* shown;  // grid row of A1, columns 4 to 12
  };
  using K = tabulane::Cell::Kind;
  // Numbers and right-aligned labels leave the last of the nine columns blank, so a value has
  // eight characters to show in: 123456789012 does not fit and appears as 1.23E+11. Formulas that
  // name other cells find them empty and count them as 0, so $A$2+4 gives 4.
  const Case cases[] = {
      {"Hello\r", "'Hello", K::label, "Hello    "},
      {"\"Right\r", "\"Right", K::label, "   Right "},
      {"^Mid\r", "^Mid", K::label, "   Mid   "},
      {"\\-\r", "\\-", K::label, "---------"},
      {"\\=*\r", "\\=*", K::label, "=*=*=*=*="},
      {" x\r", "' x", K::label, " x       "},
      {"123\r", "123", K::value, "     123 "},
      {"-2.5\r", "-2.5", K::value, "    -2.5 "},
      // A number alone is kept, and shown on the cell line, as the number it is.
      {".5\r", "0.5", K::value, "     0.5 "},
      {"5.\r", "5", K::value, "       5 "},
      {"1E3\r", "1000", K::value, "    1000 "},
      {"0005\r", "5", K::value, "       5 "},
      {"5%\r", "0.05", K::value, "    0.05 "},
      {"+1+2*3\r", "+1+2*3", K::value, "       7 "},
      {"(1+2)*3\r", "(1+2)*3", K::value, "       9 "},
      {"1/0\r", "1/0", K::value, "     ERR "},
      {"#NOT#0\r", "#NOT#0", K::value, "       1 "},  // # and $ start values too
      {"$A$2+4\r", "$A$2+4", K::value, "       4 "},
      {"+b1*B2+@sum(a2)\r", "+B1*B2+@SUM(A2)", K::value, "       0 "},  // stored in capitals
      {"12\b3\r", "13", K::value, "      13 "},
      {"abc\x1b", nullptr, K::label, "         "},
      {"123456789012\r", "123456789012", K::value, "1.23E+11 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // A new host for each case, so no entry, mode or pointer position carries over from the one
    // before.
    Tabulane t;
    t.run(c.keys);
    const tabulane::Cell* cell = t.host.worksheet().cell(0, 0);
    // [ESC] gives up the entry being typed: no cell is created, rather than one with an empty
    // entry.
    if (!c.entry) {
      EXPECT_EQ(cell, nullptr);
    } else {
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->entry, c.entry);
      EXPECT_EQ(cell->kind, c.kind);
      // The 5 counts "A1: " and one blank after the entry; the blank shows that nothing more
      // follows it on the cell line.
      EXPECT_EQ(t.row(0).substr(0, 5 + cell->entry.size()), "A1: " + cell->entry + " ");
    }
    EXPECT_EQ(t.row(3).substr(4, 9), c.shown);
    EXPECT_EQ(t.host.mode(), Mode::ready);
  }
}

// A repeating label fills its own cell, in its width, and never spills as a long label does.
TEST(TabulaneWorksheet, RepeatingLabelFillsItsCellOnly) {
  Tabulane t;
  // The menu keys set column A to width 3, while B keeps nine. [TAB] stores an entry and moves
  // right, so the three labels land in A1, B1 and C1. The pattern ab is cut in the middle of a
  // repeat to fill nine columns: ababababa.
  t.run("/WCS3\r\\-\t\\ab\tx\r");
  EXPECT_EQ(t.row(3).substr(4, 20), "---ababababax       ");
}

// A start-up hint stands on the status line until the first key, whatever that key does;
// without one the status line starts empty.
TEST(TabulaneWorksheet, TheStartUpHintStandsUntilTheFirstKey) {
  HostOptions options;
  // \xFA is a byte in the screen's own character set; the row text gives it back as the Unicode
  // middle dot.
  options.startup_hint = "F1 help \xFA / menu";
  Tabulane t(options);
  EXPECT_EQ(t.row(24).substr(0, 20), "F1 help \u00B7 / menu   ");
  t.kb.type(keys::kRight);
  t.run();
  EXPECT_EQ(t.row(24).find("F1 help"), std::string::npos) << t.row(24);
  EXPECT_EQ(Tabulane().row(24), std::string(80, ' '));
}

TEST(TabulaneWorksheet, ModesAndPanelWhileTyping) {
  Tabulane t;
  // press() hands over one key at a time, so the mode and panel can be checked while the entry is
  // still unfinished.
  t.host.press('4');
  EXPECT_EQ(t.host.mode(), Mode::value);
  // The mode stands in the last seven of the 80 columns.
  EXPECT_EQ(t.row(0).substr(73), " VALUE ");
  EXPECT_EQ(t.row(1).substr(0, 2), "4 ");
  // The flag is 0xFF for as long as an entry is being typed and returns to 0 once [RETURN] has
  // stored it.
  EXPECT_EQ(t.host.vars().EDIT_MODE, 0xFF);
  t.host.press(keys::kReturn);
  EXPECT_EQ(t.row(0).substr(0, 6), "A1: 4 ");
  EXPECT_EQ(t.host.vars().EDIT_MODE, 0);
  t.host.press('x');
  EXPECT_EQ(t.host.mode(), Mode::label);
  EXPECT_EQ(t.row(0).substr(73), " LABEL ");
}

TEST(TabulaneWorksheet, ABadValueBeepsAndStaysInEdit) {
  Tabulane t;
  t.run("1+\r");
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_EQ(t.host.mode(), Mode::edit);  // the cursor where the formula stopped
  EXPECT_EQ(t.host.worksheet().cell(0, 0), nullptr);
  // The refused text is still in the edit line with the cursor at its end, so the 2 completes it
  // to 1+2 and this [RETURN] stores it.
  t.run("2\r");
  ASSERT_NE(t.host.worksheet().cell(0, 0), nullptr);
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "1+2");
}

TEST(TabulaneWorksheet, AnArrowStoresTheEntryAndMoves) {
  Tabulane t;
  t.kb.type("5");
  t.kb.type(keys::kDown);
  t.kb.type("x");
  t.kb.type(keys::kRight);
  t.run();
  ASSERT_NE(t.host.worksheet().cell(0, 0), nullptr);
  // cell() takes the column first, then the row, both from 0: this is A2.
  ASSERT_NE(t.host.worksheet().cell(0, 1), nullptr);
  EXPECT_EQ(t.host.worksheet().cell(0, 1)->entry, "'x");
  EXPECT_EQ(t.host.pointer_column(), 1);
  EXPECT_EQ(t.host.pointer_row(), 1);
  EXPECT_EQ(t.row(0).substr(0, 4), "B2: ");
}

TEST(TabulaneWorksheet, ExtentAndCellAddressOnEmptyAndFilledSheets) {
  Tabulane t;
  t.bind_all();
  // A reference, so the checks below see NROWS and NCOLS as each run leaves them.
  auto& v = t.host.vars();
  auto celladdr = t.bound<tutor_abi::CelladdrRoutine>(tutor_abi::IMP_CELLADDR);
  // The extent never drops below one row and one column here: an empty sheet and a sheet with only
  // A1 filled report the same, and only celladdr tells them apart.
  EXPECT_EQ(v.NROWS, 1);
  EXPECT_EQ(v.NCOLS, 1);
  EXPECT_EQ(celladdr(&t.host, 0, 0), nullptr);

  t.run("x\r");
  EXPECT_EQ(v.NROWS, 1);
  EXPECT_EQ(v.NCOLS, 1);
  EXPECT_NE(celladdr(&t.host, 0, 0), nullptr);

  // Four down and two right lead from A1 to C5, so the extent becomes 5 rows by 3 columns although
  // the cells between stay empty.
  for (int i = 0; i < 4; ++i) t.kb.type(keys::kDown);
  t.kb.type(keys::kRight);
  t.kb.type(keys::kRight);
  t.run("7\r");
  EXPECT_EQ(v.NROWS, 5);
  EXPECT_EQ(v.NCOLS, 3);
  // The address is that of the worksheet's own cell, not of a copy. An empty place inside the
  // extent and a negative column both give null.
  EXPECT_EQ(celladdr(&t.host, 2, 4), t.host.worksheet().cell(2, 4));
  EXPECT_EQ(celladdr(&t.host, 1, 4), nullptr);
  EXPECT_EQ(celladdr(&t.host, -1, 0), nullptr);

  // With C5 gone, A1 is the only cell left and the extent shrinks back to it.
  t.host.press(keys::kDelete);  // C5 again empty
  EXPECT_EQ(v.NROWS, 1);
  EXPECT_EQ(v.NCOLS, 1);
}

TEST(TabulaneWorksheet, FormulasComputeFromOtherCells) {
  tabulane::Worksheet sheet;
  // The order matters for D1 and D2: D1 is stored while D2 is still empty, and storing D2 then
  // closes the circle.
  const std::pair<const char*, const char*> entries[] = {
      {"A1", "10"},
      {"A2", "20"},
      {"A3", "+A1+A2"},
      {"B1", "'text"},
      {"B2", "+B1*2"},
      {"C1", "@SUM(A1..A3)"},
      {"C2", "@sum(A3..A1, A1)"},
      {"D1", "+D2"},
      {"D2", "+D1"},
      {"E1", "+A1/(A2-20)"},
      {"E2", "2*-3"},
  };
  for (const auto& [address, entry] : entries) {
    const auto place = tabulane::Worksheet::parse_address(address);
    ASSERT_TRUE(place);
    ASSERT_EQ(sheet.store(place->first, place->second, entry, 100),
              tabulane::Worksheet::StoreResult::stored)
        << address;
  }
  // A label counts as 0, so B2 is 0. A range may run backwards, and a cell named twice is added
  // twice: C2 is 60 for A3..A1 plus 10 for A1. E1 divides by 20 - 20 and has no value, which
  // differs from the 0 of the empty F9.
  const std::pair<const char*, std::optional<double>> values[] = {
      {"A3", 30.0},
      {"B2", 0.0},
      {"C1", 60.0},
      {"C2", 70.0},
      {"D1", 0.0},  // computed before D2 closed the circle: it keeps that
                    // value
      {"D2", 0.0},  // closed it: computed once from D1 as it stood
      {"E1", std::nullopt},
      {"E2", -6.0},
      {"F9", 0.0},
  };
  for (const auto& [address, value] : values) {
    const auto place = tabulane::Worksheet::parse_address(address);
    EXPECT_EQ(sheet.value(place->first, place->second), value) << address;
  }
  EXPECT_EQ(sheet.shown(4, 0, 9), "     ERR ");
  EXPECT_TRUE(sheet.circular());
}

TEST(TabulaneWorksheet, ValueSyntaxAndAddresses) {
  const std::pair<const char*, bool> syntax[] = {
      {"1", true},       {"+A1", true},       {"@SUM(A1..B2)", true}, {"(1", false},
      {"1+", false},     {"@XYZ(A1)", false}, {"+ZZ1", false},        {"1 2", false},
      {"-(-(1))", true}, {"1e3", true},       {"@SUM(A1..)", false},  {".", false},
  };
  for (const auto& [text, ok] : syntax) {
    EXPECT_EQ(tabulane::Worksheet::valid_value(text), ok) << text;
  }
  using tabulane::Worksheet;
  EXPECT_EQ(Worksheet::address(0, 0), "A1");
  // Columns and rows count from 0: Z is 25, AA is 26 and AB is 27, while row 99 is written as 100.
  EXPECT_EQ(Worksheet::address(27, 99), "AB100");
  EXPECT_EQ(Worksheet::address(255, 8191), "IV8192");
  EXPECT_EQ(Worksheet::parse_address("iv8192"), std::make_pair(255, 8191));
  // Each fails for its own reason: among them, rows start at 1, IW would be column 256, and A8193
  // is one row past the last.
  for (const char* bad : {"A0", "IW1", "A8193", "1A", "A", "ABC1", "A1x", ""}) {
    EXPECT_FALSE(Worksheet::parse_address(bad)) << bad;
  }
}

TEST(TabulaneWorksheet, CellRoomRefusesTheEntryWithMemoryFull) {
  HostOptions options;
  options.cell_room = 2;
  Tabulane t(options);
  t.kb.type("a");
  t.kb.type(keys::kDown);
  t.kb.type("b");
  t.kb.type(keys::kDown);
  // A1 and A2 already use up the two cells allowed, so this entry for A3 is the first that needs a
  // third.
  t.run("c\r");
  EXPECT_EQ(t.host.worksheet().cell_count(), 2u);
  EXPECT_EQ(t.host.worksheet().cell(0, 2), nullptr);
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), "Memory full");
  EXPECT_EQ(t.row(1).substr(0, 12), "Memory full ");
  EXPECT_EQ(t.row(0).substr(73), " ERROR ");
  EXPECT_EQ(t.host.beep_count(), 1);
  t.run("z");  // any key clears the error, and only clears it
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(t.row(1), std::string(80, ' '));
  EXPECT_EQ(t.host.worksheet().cell(0, 2), nullptr);
  // An existing cell may still change.
  t.kb.type(keys::kUp);
  // The refused entry left the pointer on A3, so [UP] reaches A2. Replacing its label adds no
  // cell, and the full sheet accepts it.
  t.run("B\r");
  EXPECT_EQ(t.host.worksheet().cell(0, 1)->entry, "'B");
}

}  // namespace
