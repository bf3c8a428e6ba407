// The worksheet file: everything the sheet keeps comes back from its text exactly, old
// version 1 files load and are written back unchanged, and a damaged file is refused with
// its line and changes nothing loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::Alignment;
using tabulane::CommSettings;
using tabulane::GraphSettings;
using tabulane::NumberFormat;
using tabulane::PrintSettings;
using tabulane::Worksheet;

// A sheet using every part of the format.
Worksheet full_sheet() {
  Worksheet sheet;
  type_cells(
      sheet,
      {{"A1", "'Sales\r"}, {"A2", "\"back\\slash \x01 and \x7f"}, {"B1", "100"}, {"B2", "+B1*2"}});
  EXPECT_TRUE(sheet.define_name("TOTAL", range("B1..B2")));
  type_cells(sheet, {{"C3", "@SUM(TOTAL)"}});
  sheet.set_format(range("B1..B2"), {NumberFormat::currency, 2});
  sheet.set_format(range("D9"), {NumberFormat::percent, 0});  // on an empty cell
  EXPECT_TRUE(sheet.set_global_format({NumberFormat::fixed, 3}));
  sheet.set_global_alignment(Alignment::centre);
  EXPECT_TRUE(sheet.set_column_width(1, 14));
  EXPECT_TRUE(sheet.set_global_column_width(11));
  sheet.set_manual(true);
  EXPECT_TRUE(sheet.set_iterations(7));
  GraphSettings graph;
  graph.type = GraphSettings::Type::pie;
  graph.x = range("A1..A2");
  graph.data[0] = range("B1..B2");
  graph.data[5] = range("C1..C2");
  graph.title = "Budget \\ 2026";
  graph.y_title = "Pounds";
  sheet.set_graph(graph);
  CommSettings comm;
  comm.port = 2;
  comm.speed = 9600;
  comm.parity = CommSettings::Parity::even;
  comm.data_bits = 7;
  comm.stop_bits = 2;
  comm.dial_number = "555 0199";
  comm.log_file = "CALLS.LOG";
  EXPECT_FALSE(sheet.set_comm(comm));
  PrintSettings print;
  print.range = range("A1..C3");
  print.header = "Household";
  print.page_length = 60;
  EXPECT_FALSE(sheet.set_print(print));
  return sheet;
}

TEST(SheetFile, EverythingComesBackExactly) {
  const Worksheet sheet = full_sheet();
  const std::string text = sheet.serialize();
  EXPECT_EQ(text.rfind("TABULANE WORKSHEET 2\n", 0), 0u) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << "control bytes are escaped";
  Worksheet loaded;
  ASSERT_FALSE(loaded.load(text));
  EXPECT_FALSE(loaded.changed());
  EXPECT_EQ(loaded.serialize(), text);
  EXPECT_EQ(entry_at(loaded, "A1"), "'Sales\r");
  EXPECT_EQ(entry_at(loaded, "A2"), "\"back\\slash \x01 and \x7f");
  EXPECT_EQ(value_at(loaded, "C3"), 300);
  EXPECT_EQ(loaded.names().at("TOTAL"), range("B1..B2"));
  EXPECT_EQ(loaded.format(1, 0), (NumberFormat{NumberFormat::currency, 2}));
  EXPECT_EQ(loaded.format(3, 8), (NumberFormat{NumberFormat::percent, 0}));
  EXPECT_EQ(loaded.global_format(), (NumberFormat{NumberFormat::fixed, 3}));
  EXPECT_EQ(loaded.global_alignment(), Alignment::centre);
  EXPECT_EQ(loaded.column_width(1), 14);
  EXPECT_EQ(loaded.column_width(2), 11);
  EXPECT_TRUE(loaded.manual());
  EXPECT_EQ(loaded.iterations(), 7);
  EXPECT_EQ(loaded.graph(), sheet.graph());
  EXPECT_EQ(loaded.comm(), sheet.comm());
  EXPECT_EQ(loaded.print(), sheet.print());
}

// Formats are written a block of one format a line, not a line a cell, and read back cell
// for cell.
TEST(SheetFile, FormatsAreWrittenAsBlocks) {
  const NumberFormat fixed{NumberFormat::fixed, 2}, date{NumberFormat::date, 1};
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, NumberFormat>> set;  // in this order
    const char* lines;                                      // the FORMAT lines written
  };
  const Case cases[] = {
      {"one cell", {{"B2", fixed}}, "FORMAT B2 F2\n"},
      {"a block", {{"B2..D4", fixed}}, "FORMAT B2..D4 F2\n"},
      {"two formats side by side",
       {{"A1..B3", fixed}, {"C1..C3", date}},
       "FORMAT A1..B3 F2\nFORMAT C1..C3 D1\n"},
      {"an L: its column, then the foot's rest",
       {{"A1..A3", fixed}, {"B3..C3", fixed}},
       "FORMAT A1..A2 F2\nFORMAT A3..C3 F2\n"},
      {"a hole",
       {{"A1..C3", fixed}, {"B2", {}}},
       "FORMAT A1..C1 F2\nFORMAT A2 F2\nFORMAT C2 F2\nFORMAT A3..C3 F2\n"},
      {"a gap of a row",
       {{"A1..B1", fixed}, {"A3..B3", fixed}},
       "FORMAT A1..B1 F2\nFORMAT A3..B3 F2\n"},
      {"a block under a wider one",
       {{"A1..C2", fixed}, {"B3..B4", fixed}},
       "FORMAT A1..C2 F2\nFORMAT B3..B4 F2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet sheet;
    for (const auto& [cells, format] : c.set) sheet.set_format(range(cells), format);
    const std::string text = sheet.serialize();
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("FORMAT ", 0) == 0) lines += line + "\n";
    }
    EXPECT_EQ(lines, c.lines);
    Worksheet loaded;
    ASSERT_FALSE(loaded.load(text));
    EXPECT_EQ(loaded.serialize(), text);
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(loaded.format(column, row), sheet.format(column, row)) << column << "," << row;
      }
    }
  }
  // A format over a large block is one line, not a line for each of its cells.
  Worksheet sheet;
  sheet.set_format(range("A1..IV400"), {NumberFormat::currency, 0});
  EXPECT_LT(sheet.serialize().size(), 300u);
}

TEST(SheetFile, CellsOnlySheetsStayVersionOne) {
  std::ifstream in(std::string(TUTOR_TEST_DATA) + "/../../lessons/HOUSE.WKS", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream house;
  house << in.rdbuf();
  Worksheet sheet;
  ASSERT_FALSE(sheet.load(house.str()));
  EXPECT_EQ(sheet.serialize(), house.str());
  // A version 1 file knows no escapes: a backslash is itself; a CRLF file loses its CRs.
  ASSERT_FALSE(sheet.load("TABULANE WORKSHEET 1\r\nA1 'a\\x41\r\nA2 +A3*2\r\nA3 4\r\n"));
  EXPECT_EQ(entry_at(sheet, "A1"), "'a\\x41");
  EXPECT_EQ(value_at(sheet, "A2"), 8);
  EXPECT_EQ(sheet.serialize(), "TABULANE WORKSHEET 1\nA1 'a\\x41\nA2 +A3*2\nA3 4\n");
}

TEST(SheetFile, LinesInAnyOrderAndNamesInAnyCase) {
  Worksheet sheet;
  ASSERT_FALSE(
      sheet.load("TABULANE WORKSHEET 2\nB1 @SUM(Sales)\nA1 2\nNAME sales A1..A2\n"
                 "A2 3\nPRINT LENGTH 66\nFORMAT A1..A2 F1\n"));
  EXPECT_EQ(value_at(sheet, "B1"), 5);
  EXPECT_EQ(sheet.names().count("SALES"), 1u);
  EXPECT_EQ(sheet.shown(0, 1), "     3.0 ");
}

// A file written by hand with lower-case references loads, and is saved in capitals.
TEST(SheetFile, LowerCaseReferencesLoadAndAreSavedInCapitals) {
  Worksheet sheet;
  ASSERT_FALSE(sheet.load("TABULANE WORKSHEET 1\nA1 2\nA2 +a1*$a$1\nA3 @sum(a1..a2)\nA4 'a1\n"));
  EXPECT_EQ(value_at(sheet, "A3"), 6);
  EXPECT_EQ(sheet.serialize(),
            "TABULANE WORKSHEET 1\nA1 2\nA2 +A1*$A$1\nA3 @SUM(A1..A2)\nA4 'a1\n");
}

TEST(SheetFile, DamagedFilesAreRefusedWithTheLineAndChangeNothing) {
  struct Case {
    const char* text;
    const char* error;  // a part of the message
  };
  const Case cases[] = {
      {"", "not a Tabulane worksheet (empty file)"},
      {"hello\n", "not a Tabulane worksheet"},
      {"TABULANE WORKSHEET 3\n", "line 1: worksheet version 3 is newer"},
      {"TABULANE WORKSHEET x\n", "line 1: bad worksheet header"},
      {"TABULANE WORKSHEET 1\nA1\n", "line 2: expected a cell address and an entry"},
      {"TABULANE WORKSHEET 1\nZZ9 1\n", "line 2: bad cell address 'ZZ9'"},
      {"TABULANE WORKSHEET 1\nA1 1\n\nA2 1+\n", "line 4: A2: Value expected at character 3"},
      {"TABULANE WORKSHEET 1\nA1 x\n", "line 2: bad entry for A1"},
      {"TABULANE WORKSHEET 1\nA1 1\nA1 2\n", "line 3: cell A1 given twice"},
      {"TABULANE WORKSHEET 1\nNAME X A1..A2\n", "line 2: bad cell address 'NAME'"},
      {"TABULANE WORKSHEET 2\nA1 'a\\q\n", "line 2: bad \\ escape"},
      {"TABULANE WORKSHEET 2\nA1 'a\\x4\n", "line 2: bad \\ escape"},
      {"TABULANE WORKSHEET 2\nA1 +SALES\nPRINT LENGTH 66\n", "line 2: A1: Unknown name"},
      // Cut before the name it uses: the cut is what is wrong.
      {"TABULANE WORKSHEET 2\nA1 +SALES\n", "line 3: cut short"},
      {"TABULANE WORKSHEET 2\nNAME A1 A1..A2\n", "line 2: bad name"},
      {"TABULANE WORKSHEET 2\nNAME X A1..A2\nNAME x B1\n", "line 3: name given twice"},
      {"TABULANE WORKSHEET 2\nGLOBAL FORMAT F16\n", "line 2: bad global format"},
      {"TABULANE WORKSHEET 2\nGLOBAL WIDTH 73\n", "line 2: column width is 1 to 72"},
      {"TABULANE WORKSHEET 2\nGLOBAL RECALC SOMETIMES\n", "line 2: bad recalculation"},
      {"TABULANE WORKSHEET 2\nGLOBAL ITERATION 51\n", "line 2: the iteration count is 1 to 50"},
      {"TABULANE WORKSHEET 2\nVALUE A1 abc\n", "line 2: bad value"},
      {"TABULANE WORKSHEET 2\nVALUE A1 1e999\n", "line 2: bad value"},
      {"TABULANE WORKSHEET 2\nA1 +A1\nVALUE A1 1\nVALUE A1 2\n", "line 4: value given twice"},
      {"TABULANE WORKSHEET 2\nA1 'x\nVALUE A1 5\nPRINT LENGTH 66\n",
       "line 3: a value kept for A1, which holds no value entry"},
      {"TABULANE WORKSHEET 2\nVALUE B2 5\nPRINT LENGTH 66\n", "line 2: a value kept for B2"},
      {"TABULANE WORKSHEET 2\nWIDTH IW 9\n", "line 2: bad column width"},
      {"TABULANE WORKSHEET 2\nFORMAT A1 Q2\n", "line 2: bad format"},
      {"TABULANE WORKSHEET 2\nGRAPH TYPE AREA\n", "line 2: bad graph type"},
      {"TABULANE WORKSHEET 2\nGRAPH G A1..A2\n", "line 2: unknown graph setting"},
      {"TABULANE WORKSHEET 2\nCOMM SPEED 1000\n", "line 2: the speed is one of"},
      {"TABULANE WORKSHEET 2\nCOMM PORT 5\n", "line 2: bad communications setting"},
      {"TABULANE WORKSHEET 2\nPRINT LENGTH 5\n", "line 2: the page length is 10 to 100"},
      {"TABULANE WORKSHEET 2\nSOMETHING ELSE\n", "line 2: unknown line"},
  };
  for (const Case& c : cases) {
    Worksheet sheet = full_sheet();
    sheet.mark_saved();
    const std::string before = sheet.serialize();
    const auto error = sheet.load(c.text);
    ASSERT_TRUE(error) << c.text;
    EXPECT_NE(error->find(c.error), std::string::npos) << c.text << "\n" << *error;
    EXPECT_EQ(sheet.serialize(), before) << c.text;
    EXPECT_FALSE(sheet.changed());
  }
  // A damaged line is quoted only in part.
  const auto error =
      Worksheet().load("TABULANE WORKSHEET 2\nGRAPH TYPE " + std::string(100000, 'X') + "\n");
  ASSERT_TRUE(error);
  EXPECT_LT(error->size(), 100u);
}

// The part quoted is 40 characters, never half of one: a file from another editor may hold
// UTF-8, which is cut between characters; the cells' own code page 437 is a byte each.
TEST(SheetFile, ADamagedLineIsQuotedInWholeCharacters) {
  const std::string start = "GRAPH TYPE " + std::string(28, 'X');  // 39 characters
  struct Case {
    const char* name;
    std::string rest;    // after the first 39 characters
    std::string quoted;  // of it
  };
  const Case cases[] = {
      {"plain text", "ABCD", "A"},
      {"a two-byte character at the cut", "\xC3\xA9 more", "\xC3\xA9"},
      {"a three-byte character", "\xE2\x82\xAC more", "\xE2\x82\xAC"},
      {"a four-byte character", "\xF0\x9F\x98\x80 more", "\xF0\x9F\x98\x80"},
      {"code page 437 bytes", "\xC4\xC4\xC4", "\xC4"},
      {"a lead byte without its continuation", "\xE2\x82", "\xE2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = Worksheet().load("TABULANE WORKSHEET 2\n" + start + c.rest + "\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "line 2: bad graph type in '" + start + c.quoted + "'");
  }
}

// A circle's values depend on how many recalculations it went through: the sheet read back
// shows what the saved one showed, and steps on from there as the saved one would.
TEST(SheetFile, ACircleReadBackShowsWhatTheSavedSheetShowed) {
  using Cells = std::initializer_list<std::pair<const char*, const char*>>;
  struct Case {
    const char* name;
    Cells typed;
    int recalculations;
  };
  const Case cases[] = {
      {"two cells, as typed", {{"A1", "+A2*0.1"}, {"A2", "100+A1"}, {"B1", "+A2*2"}}, 0},
      {"two cells, stepped twice", {{"A1", "+A2*0.1"}, {"A2", "100+A1"}, {"B1", "+A2*2"}}, 2},
      {"itself, over a 5", {{"A1", "5"}, {"A1", "+A1*2"}, {"B1", "+A1+1"}}, 1},
      {"an error on the circle", {{"A1", "+A2+@ERR"}, {"A2", "+A1"}, {"B1", "7"}}, 1},
      {"a fraction", {{"A1", "+A1/3+0.1"}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet saved;
    type_cells(saved, c.typed);
    for (int i = 0; i < c.recalculations; ++i) saved.recalculate();
    Worksheet loaded;
    ASSERT_EQ(loaded.load(saved.serialize()), std::nullopt);
    EXPECT_TRUE(loaded.circular());
    EXPECT_EQ(loaded.serialize(), saved.serialize());
    for (int step = 0; step < 2; ++step) {
      for (const char* address : {"A1", "A2", "B1"}) {
        const tabulane::CellRef place = at(address);
        EXPECT_EQ(loaded.result(place.column, place.row), saved.result(place.column, place.row))
            << address << " after " << step << " more recalculations";
      }
      saved.recalculate();
      loaded.recalculate();
    }
  }
  // A file without kept values (written by hand) computes a circle once from zeros, as
  // typing it does.
  Worksheet loaded;
  ASSERT_EQ(loaded.load("TABULANE WORKSHEET 1\nA1 +A2*0.1\nA2 100+A1\n"), std::nullopt);
  EXPECT_EQ(value_at(loaded, "A1"), 0);
  EXPECT_EQ(value_at(loaded, "A2"), 100);
}

// `count` control bytes as a version 2 file writes them.
std::string escaped_bytes(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "\\x01";
  return text;
}

// An entry typed in the panel (240 characters) grows only by rewritten references; the
// longest that makes is saved and read back, while a longer line is refused at once (an
// 80 MB formula took seconds and gigabytes to parse).
TEST(SheetFile, EntriesLongerThanTabulaneWritesAreRefusedWithTheirLine) {
  Worksheet grown;
  std::string typed = "@SUM(A";
  while (typed.size() < 238) typed += ",A";
  typed += ")";  // 117 names in 239 characters
  ASSERT_TRUE(grown.define_name("A", range("IV8191..IV8192")));
  type_cells(grown, {{"A1", typed.c_str()}});
  ASSERT_TRUE(grown.delete_name("A"));
  const std::string written = entry_at(grown, "A1");
  EXPECT_EQ(written.size(), typed.size() + 117 * 13);  // each A is now IV8191..IV8192
  EXPECT_GT(written.size(), 240u * 7);
  Worksheet loaded;
  const auto grown_error = loaded.load(grown.serialize());
  ASSERT_FALSE(grown_error) << *grown_error;
  EXPECT_EQ(entry_at(loaded, "A1"), written);

  const size_t longest = Worksheet::kLongestEntryInFile;
  const std::string refused = "line 3: B1: entry longer than 4096 characters";
  struct Case {
    std::string entry;  // as the file holds it
    bool loads;
  };
  const Case cases[] = {
      {"'" + std::string(longest - 1, 'x'), true},
      {"'" + std::string(longest, 'x'), false},
      {"1" + std::string(longest, '0'), false},
      {"1" + std::string(80 << 20, '0'), false},
      // An escaped control byte counts once.
      {"'" + escaped_bytes(longest - 1), true},
      {"'" + escaped_bytes(longest), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.substr(0, 20) + "... " + std::to_string(c.entry.size()));
    Worksheet sheet;
    const auto error =
        sheet.load("TABULANE WORKSHEET 2\nA1 1\nB1 " + c.entry + "\nPRINT LENGTH 66\n");
    if (c.loads) {
      EXPECT_FALSE(error) << *error;
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, refused);
      EXPECT_EQ(sheet.cell_count(), 0u);
    }
  }
}

// A version 2 file ends with its PRINT LENGTH line, so one cut at any line end before it
// is refused; version 1 holds cells only and has no such mark: a cut one still loads.
TEST(SheetFile, AFileCutAtALineEndIsRefusedWhereTheFormatTellsIt) {
  const std::string text = full_sheet().serialize();
  for (size_t end = text.find('\n'); end + 1 < text.size(); end = text.find('\n', end + 1)) {
    const std::string cut = text.substr(0, end + 1);
    const auto lines = std::count(cut.begin(), cut.end(), '\n');
    Worksheet sheet;
    const auto error = sheet.load(cut);
    ASSERT_TRUE(error) << cut;
    EXPECT_EQ(*error, "line " + std::to_string(lines + 1) +
                          ": cut short (the file ends before its last line, PRINT LENGTH)");
  }
  EXPECT_FALSE(Worksheet().load(text));
  EXPECT_FALSE(Worksheet().load(text + "\n\n")) << "blank lines after the end mark";
  EXPECT_FALSE(Worksheet().load("TABULANE WORKSHEET 1\nA1 1\n"));
}

}  // namespace
