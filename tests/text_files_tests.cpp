// Plain text files in and out of the worksheet: File Import (Text and Numbers) and Print
// CSV, the parsing and writing alone and as a user types the commands.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "storage/safe_file.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/sheet/text_files.h"
#include "tests/support/tabulane_fixture.h"

namespace {

using namespace testing_support;
using tabulane::ImportedRows;
using tabulane::ImportKind;
using tabulane::Mode;
namespace fs = std::filesystem;

std::string entry_at(const tabulane::Worksheet& sheet, int column, int row) {
  const tabulane::Cell* cell = sheet.cell(column, row);
  return cell ? cell->entry : "";
}

std::string file_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The fields of one parsed line, written out: a number as N(text), a label as L(text), an
// empty field as _.
std::string fields_text(const std::vector<std::optional<tabulane::ImportedField>>& fields) {
  std::string text;
  for (const auto& field : fields) {
    if (!text.empty()) text += ' ';
    text += !field ? "_" : (field->label ? "L(" : "N(") + field->text + ")";
  }
  return text;
}

TEST(TextImport, NumbersLinesSplitAsCommaSeparatedFilesAreWritten) {
  struct Case {
    const char* line;
    const char* fields;
  };
  const Case cases[] = {
      {"1,2.5,-3", "N(1) N(2.5) N(-3)"},
      {"1 2.5   -3", "N(1) N(2.5) N(-3)"},
      {"\t+4\t1E3  .5 ", "N(+4) N(1E3) N(.5)"},
      // A comma outside quotes makes commas the separators: blanks are then part of fields.
      {"Sales Q1, 100", "L(Sales Q1) N(100)"},
      {"Sales Q1 100", "L(Sales) L(Q1) N(100)"},
      {"\"Rent, flat\",450", "L(Rent, flat) N(450)"},
      {"\"Tea\" 2", "L(Tea) N(2)"},
      {"\"He said \"\"hi\"\"\",1", "L(He said \"hi\") N(1)"},
      {"\"123\",123", "L(123) N(123)"},
      // Nothing between commas leaves a cell; trailing empty fields are nothing.
      {"1,,3", "N(1) _ N(3)"},
      {",2", "_ N(2)"},
      {"1,2,,", "N(1) N(2)"},
      {"\"\",1", "L() N(1)"},
      // Not numbers: half of one, a hex or infinite one, a number too large for a double.
      {"1e 0x10 inf 1E999 - .", "L(1e) L(0x10) L(inf) L(1E999) L(-) L(.)"},
      {"   ", ""},
      {",,", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ImportedRows rows;
    ASSERT_EQ(tabulane::parse_import(std::string(c.line) + "\n", ImportKind::numbers, rows),
              std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fields_text(rows[0]), c.fields);
  }
}

TEST(TextImport, LinesEndWithOrWithoutACarriageReturnAndTheLastNeedsNoLineFeed) {
  ImportedRows rows;
  ASSERT_EQ(tabulane::parse_import("one\r\n\r\n\tthree,  \"x\"\nfour", ImportKind::text, rows),
            std::nullopt);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(fields_text(rows[0]), "L(one)");
  EXPECT_EQ(fields_text(rows[1]), "");  // an empty line: its cell is left alone
  EXPECT_EQ(fields_text(rows[2]), "L( three,  \"x\")");
  EXPECT_EQ(fields_text(rows[3]), "L(four)");
  // A line longer than an entry may be is cut to what the panel would take.
  ASSERT_EQ(tabulane::parse_import(std::string(500, 'x'), ImportKind::text, rows), std::nullopt);
  EXPECT_EQ(rows[0][0]->text.size(), tabulane::kLongestImportedLabel);
}

TEST(TextImport, AFileThatIsNotTextOrLeavesAQuoteOpenIsRefusedWithItsLine) {
  ImportedRows rows;
  EXPECT_EQ(tabulane::parse_import("1,2\n\"open,3\n", ImportKind::numbers, rows),
            "line 2: a quoted label without its closing quote");
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(tabulane::parse_import(std::string("ab\0cd", 5), ImportKind::text, rows),
            "not a text file (it holds a NUL byte)");
  // A quote in a Text line is only a character.
  EXPECT_EQ(tabulane::parse_import("\"open\n", ImportKind::text, rows), std::nullopt);
}

TEST(TextImport, RowsGoDownFromTheCellAndAreRefusedWholeWhereTheyPassTheEdge) {
  tabulane::Worksheet sheet;
  sheet.store(1, 2, "99", 100);  // left alone by the empty field over it
  sheet.store(0, 3, "old", 100);
  sheet.set_global_alignment(tabulane::Alignment::right);
  ImportedRows rows;
  ASSERT_EQ(tabulane::parse_import("\"^Tea\",2\n\n\"Milk\",,+B1\n", ImportKind::numbers, rows),
            std::nullopt);
  ASSERT_EQ(tabulane::import_rows(sheet, {0, 1}, rows, 100).error, std::nullopt);
  EXPECT_EQ(entry_at(sheet, 0, 1), "\"^Tea");  // the prefix keeps a label's text whole
  EXPECT_EQ(entry_at(sheet, 1, 1), "2");
  EXPECT_EQ(entry_at(sheet, 0, 3), "\"Milk");
  EXPECT_EQ(entry_at(sheet, 2, 3), "\"+B1");  // text, never a formula
  EXPECT_EQ(entry_at(sheet, 1, 2), "99");

  struct Case {
    tabulane::CellRef at;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {{0, 8190},
       "1\n2\n3\n",
       "3 lines do not fit below row 8191 (the worksheet ends at row 8192)"},
      {{254, 0},
       "1\n1 2 3\n",
       "line 2: 3 fields do not fit right of column IU (the worksheet ends at column IV)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tabulane::Worksheet untouched;
    ASSERT_EQ(tabulane::parse_import(c.text, ImportKind::numbers, rows), std::nullopt);
    EXPECT_EQ(tabulane::import_rows(untouched, c.at, rows, 100).error, c.error);
    EXPECT_EQ(untouched.cell_count(), 0u);
  }
  // The cell room ends an import where it runs out, as Data Fill does.
  tabulane::Worksheet small;
  ASSERT_EQ(tabulane::parse_import("1 2 3\n4 5 6\n", ImportKind::numbers, rows), std::nullopt);
  EXPECT_TRUE(tabulane::import_rows(small, {0, 0}, rows, 4).full);
  EXPECT_EQ(small.cell_count(), 4u);
}

TEST(CsvText, ValuesAreNumbersAndLabelsAreQuotedWhereAReaderNeedsIt) {
  struct Case {
    const char* entry;
    const char* field;
  };
  const Case cases[] = {
      {"450", "450"},
      {"+0.1+0.2", "0.3"},  // to 15 significant digits, as the grid shows it
      {"1/3", "0.333333333333333"},
      {"1E20", "1E+20"},
      {"-0", "0"},
      {"1/0", "ERR"},
      {"@NA", "NA"},
      {"'Rent", "Rent"},
      {"^Rent, flat", "\"Rent, flat\""},
      {"'He said \"hi\"", "\"He said \"\"hi\"\"\""},
      {"'123", "\"123\""},
      {"' padded ", "\" padded \""},
      {"'", "\"\""},
      {"\\-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    tabulane::Worksheet sheet;
    sheet.store(1, 0, c.entry, 100);
    EXPECT_EQ(tabulane::csv_text(sheet, {{0, 0}, {1, 0}}), std::string(",") + c.field + "\n");
  }
}

TEST(CsvText, EveryRowHasTheRangesFieldsUpToTheLastCellInUseAndReadsBack) {
  tabulane::Worksheet sheet;
  sheet.store(0, 0, "'Item", 100);
  sheet.store(1, 0, "'Cost, each", 100);
  sheet.store(0, 2, "'Tea", 100);
  sheet.store(1, 2, "2.5", 100);
  sheet.store(2, 2, "+B3*2", 100);
  const std::string csv = tabulane::csv_text(sheet, {{0, 0}, {255, 8191}});
  EXPECT_EQ(csv, "Item,\"Cost, each\",\n,,\nTea,2.5,5\n");
  EXPECT_EQ(tabulane::csv_text(sheet, {{5, 5}, {9, 9}}), "");  // nothing in use there
  // What Print CSV writes, File Import Numbers reads back: numbers as numbers, labels as
  // labels, empty cells left empty.
  ImportedRows rows;
  ASSERT_EQ(tabulane::parse_import(csv, ImportKind::numbers, rows), std::nullopt);
  tabulane::Worksheet back;
  ASSERT_EQ(tabulane::import_rows(back, {0, 0}, rows, 100).error, std::nullopt);
  EXPECT_EQ(back.cell_count(), 5u);
  EXPECT_EQ(entry_at(back, 1, 0), "'Cost, each");
  EXPECT_EQ(entry_at(back, 2, 2), "5");
}

// --- the commands as typed -------------------------------------------------------------------

TEST(FileImport, NumbersAndTextGoIntoTheRowsFromThePointerDown) {
  Tabulane t;
  std::ofstream(t.dir.path / "SALES.PRN") << "\"Jan\",10\n\"Feb\",20\n";
  std::ofstream(t.dir.path / "NOTES.PRN") << "first\r\nsecond\r\n";
  play(t, "{RIGHT}{DOWN}/FIN{RETURN}");  // the first .PRN listed is NOTES.PRN
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(entry_at(t.host.worksheet(), 1, 1), "'first");
  play(t, "/FINsales{RETURN}");
  EXPECT_EQ(entry_at(t.host.worksheet(), 1, 1), "'Jan");
  EXPECT_EQ(entry_at(t.host.worksheet(), 2, 2), "20");
  EXPECT_EQ(t.host.worksheet().value(2, 2), 20);
  EXPECT_NE(t.row(5).find("Feb"), std::string::npos) << t.row(5);  // drawn at once
  play(t, "/FITnotes{RETURN}");
  EXPECT_EQ(entry_at(t.host.worksheet(), 1, 2), "'second");
  EXPECT_EQ(entry_at(t.host.worksheet(), 2, 2), "20");
}

TEST(FileImport, AFileThatCannotBeReadIsAnErrorNamingIt) {
  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"missing", "MISSING.PRN: File not found"},
      {"link", "LINK.PRN is a link: refused"},
      {"folder", "FOLDER.PRN is a folder"},
      {"quote", "QUOTE.PRN: line 1: a quoted label without its closing quote"},
      {"a/b", "Invalid file name: up to 8 letters or digits, then a dot and 3 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tabulane t;
    std::ofstream(t.dir.path / "QUOTE.PRN") << "\"open\n";
    fs::create_symlink(t.dir.path / "QUOTE.PRN", t.dir.path / "LINK.PRN");
    fs::create_directory(t.dir.path / "FOLDER.PRN");
    play(t, std::string("/FIN") + c.name + "{RETURN}");
    EXPECT_EQ(t.host.mode(), Mode::error);
    EXPECT_EQ(t.host.error_message(), c.error);
    EXPECT_EQ(t.host.worksheet().cell_count(), 0u);
  }
}

TEST(PrintCsv, ThePrintRangeGoesToACsvFileAndAFailedWriteSaysSo) {
  Tabulane t;
  play(t, "Tea{RIGHT}2.5{RETURN}{HOME}/PR.{RIGHT}{RETURN}Ccosts{RETURN}Q");
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(file_text(t.dir.path / "COSTS.CSV"), "Tea,2.5\n");

  Tabulane none;
  play(none, "/PC");
  EXPECT_EQ(none.host.error_message(), "Set the print range first");

  Tabulane full;
  std::ofstream(full.dir.path / "OUT.CSV") << "old\n";
  {
    storage::ScopedFaults faults({.fail_write_after_bytes = 0, .write_error = ENOSPC});
    play(full, "x{RETURN}/PR{RETURN}Cout{RETURN}R");
  }
  EXPECT_EQ(full.host.mode(), Mode::error);
  EXPECT_EQ(full.host.error_message(), "Cannot print to OUT.CSV: Disk full");
  EXPECT_EQ(file_text(full.dir.path / "OUT.CSV"), "old\n");
}

}  // namespace
