// Worksheet files: save and retrieve, the names and devices refused, the questions about
// unsaved changes, autoname, and files that are not worksheets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tabulane/file_store.h"
#include "tabulane/files.h"
#include "tabulane/sheet/worksheet.h"
#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::Mode;
namespace fs = std::filesystem;

// Cells go through a file and back as they were typed. DOWN enters what was typed and moves on, so
// the three entries land in A1, A2 and A3. The checks name cells column first: cell(0, 2) is A3.
TEST(TabulaneFiles, SaveThenRetrieveRoundTrip) {
  Tabulane t;
  t.kb.type("Sales");
  t.kb.type(keys::kDown);
  t.kb.type("12.5");
  t.kb.type(keys::kDown);
  t.kb.type("+A2*2\r");
  t.run("/FSbudget\r");
  EXPECT_STREQ(t.host.vars().LASTFILE, "BUDGET.WKS");
  EXPECT_TRUE(fs::exists(t.dir.path / "BUDGET.WKS"));
  EXPECT_FALSE(t.host.worksheet().changed());
  // Row 24, the bottom line, shows the name of the file just saved.
  EXPECT_EQ(t.row(24).substr(0, 11), "BUDGET.WKS ");

  // The erase needs its Y even here, and it must empty the sheet first: otherwise the three cells
  // counted after the retrieve could be the old ones. It leaves LASTFILE alone, which is why a
  // bare RETURN can answer the next name prompt.
  t.run("/WEY");
  ASSERT_EQ(t.host.worksheet().cell_count(), 0u);
  t.run("/FR\r");  // the default name is the last file
  ASSERT_EQ(t.host.worksheet().cell_count(), 3u);
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'Sales");
  EXPECT_EQ(t.host.worksheet().cell(0, 2)->entry, "+A2*2");
  // Worksheet row r is drawn on screen row 3 + r and column A starts at position 4, so A3 shows at
  // row 5: 12.5 * 2 = 25, set right in nine positions with one blank after it.
  EXPECT_EQ(t.row(5).substr(4, 9), "      25 ");
  EXPECT_EQ(t.host.vars().NROWS, 3);
  EXPECT_EQ(t.host.mode(), Mode::ready);

  // Saving again over the file asks first.
  t.run("x\r/FS\rC");
  // C gives up the first save, R lets this one replace the file. The file is then read into a
  // separate Worksheet, so the check sees what is on the disk and not what the host holds in
  // memory. load() returns something true when it refuses, hence ASSERT_FALSE for success.
  t.run("/FS\rR");
  tabulane::Worksheet reread;
  std::ifstream file(t.dir.path / "BUDGET.WKS");
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_FALSE(reread.load(text.str()));
  EXPECT_EQ(reread.cell(0, 0)->entry, "'x");
}

// A failed retrieve must not set LASTFILE, or the missing name would be offered as the default at
// the next prompt.
TEST(TabulaneFiles, RetrieveOfAMissingFileIsFileNotFound) {
  Tabulane t;
  t.run("/FRnothere\r");
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), "File not found");
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_EQ(t.host.vars().LASTFILE[0], 0);
}

TEST(TabulaneFiles, TheDefaultRoomHoldsATenThousandLinkChain) {
  // Each link adds one to the one before it: A1 to A8192, then on down column B.
  std::string text = "TABULANE WORKSHEET 1\nA1 1\n";
  std::string previous = "A1";
  for (int link = 2; link <= 10000; ++link) {
    // Column A ends at row 8192, so link 8192 is A8192 and link 8193 is B1. The second line of the
    // file reads "A2 +A1+1", and B1 refers back to A8192.
    const std::string cell =
        link <= 8192 ? "A" + std::to_string(link) : "B" + std::to_string(link - 8192);
    text += cell + " +" + previous + "+1\n";
    previous = cell;
  }
  Tabulane t;
  std::ofstream(t.dir.path / "CHAIN.WKS", std::ios::binary) << text;
  t.run("/FRchain\r");
  EXPECT_EQ(t.host.mode(), Mode::ready) << t.host.error_message();
  ASSERT_EQ(t.host.worksheet().cell_count(), 10000u);
  // Link 10000 is in B1808 (10000 - 8192), which is column 1, row 1807 counted from zero. Its
  // value equals its link number only if every link before it was calculated.
  EXPECT_EQ(t.host.worksheet().value(1, 1807), 10000);
}

TEST(TabulaneFiles, NamesThatAreNotPlainDosNamesAreRefused) {
  const char* names[] = {"../ESCAPE", "..",    "sub/NAME",  "sub\\NAME", "C:NAME", "NINECHARS",
                         "A.B.C",     "*.WKS", "NAME.WKSX", "NA ME",     "NAME.",  ".WKS"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A new host and directory for each name, so that LASTFILE and the directory start out empty
    // and a name that slips through shows up in its own trace.
    Tabulane t;
    t.kb.type("x\r/FS");
    t.kb.type(name);
    t.run("\r");
    EXPECT_EQ(t.host.error_message(),
              "Invalid file name: up to 8 letters or digits, then a dot and 3 more");
    EXPECT_EQ(t.host.vars().LASTFILE[0], 0);
    EXPECT_TRUE(fs::is_empty(t.dir.path));
    // An empty directory says nothing about its parent, which is where "../ESCAPE" would have
    // landed.
    EXPECT_FALSE(fs::exists(t.dir.path.parent_path() / "ESCAPE.WKS"));
  }
  // The names accepted: letters become capitals, and the extension given is added only where the
  // name has none. "budget" becomes BUDGET.WKS, while "a.b" keeps its own and becomes A.B.
  const std::pair<const char*, const char*> plain[] = {{"budget", "BUDGET.WKS"},
                                                       {"a.b", "A.B"},
                                                       {"x_1-$", "X_1-$.WKS"},
                                                       {"12345678.123", "12345678.123"}};
  for (const auto& [in, out] : plain) EXPECT_EQ(tabulane::plain_file_name(in, "WKS"), out);
}

TEST(TabulaneFiles, DeviceNamesAreNoFiles) {
  Tabulane t;
  // The extension does not make NUL an ordinary file. The save still counts as done: LASTFILE is
  // set and the worksheet is no longer changed, so the retrieve below asks no question and finds
  // no file under the name it is offered.
  t.run("x\r/FSnul.qz1\r");  // the null device: saved, and nothing written
  EXPECT_STREQ(t.host.vars().LASTFILE, "NUL.QZ1");
  EXPECT_FALSE(t.host.worksheet().changed());
  EXPECT_TRUE(fs::is_empty(t.dir.path));
  t.run("/FR\r");
  EXPECT_EQ(t.host.error_message(), "File not found");
  t.run(" /FScon\r");
  EXPECT_EQ(t.host.error_message(), "CON is a device, not a file");
  EXPECT_TRUE(fs::is_empty(t.dir.path));
  // The part before the dot decides, in either case, and it must match whole: NULL only begins
  // like NUL.
  EXPECT_TRUE(tabulane::is_device_name("lpt1.wks"));
  EXPECT_FALSE(tabulane::is_device_name("NULL.WKS"));
}

TEST(TabulaneFiles, RetrieveAsksAboutUnsavedChangesUnlessAlreadyAgreed) {
  Tabulane t;
  t.run("one\r/FSkeep\r");
  t.run("two\r");  // changed since the save
  t.run("/FRN");   // No: nothing retrieved
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'two");
  // The question comes before the name prompt, so Y has to precede the name.
  t.run("/FRYkeep\r");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'one");
  t.run("three\r");
  // With the flag set no question is asked and "keep" goes straight to the name prompt. Were the
  // question still asked, its first letter would be taken as the answer.
  t.host.vars().TDFLAG = 0xFF;  // the user agreed the worksheet may be lost
  t.run("/FRkeep\r");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'one");
}

TEST(TabulaneFiles, AutonameOffersANameOnlyWhenSet) {
  for (const uint8_t autoname : {uint8_t{0}, uint8_t{1}}) {
    Tabulane t;
    t.host.vars().AUTONAME = autoname;
    // RETURN accepts whatever is offered. Nothing was saved before, so there is no last file to
    // offer: the name is FILE0001.WKS with AUTONAME set and empty without it.
    t.run("x\r/FS\r");
    if (autoname) {
      EXPECT_STREQ(t.host.vars().LASTFILE, "FILE0001.WKS");
    } else {
      EXPECT_EQ(t.host.error_message(), tabulane::kInvalidFileName);  // an empty name
    }
  }
}

TEST(TabulaneFiles, AFileThatIsNotAWorksheetIsRefusedAndNothingIsLost) {
  Tabulane t;
  std::ofstream(t.dir.path / "JUNK.WKS") << "hello\n";
  // Y is needed because "keep" was never saved. The file is refused only after that answer, so the
  // old cells must survive until the new text has proved good.
  t.run("keep\r/FRYjunk\r");
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'keep");
  tabulane::Worksheet sheet;
  // In order: no text, a wrong first line, an address without an entry, an address outside the
  // sheet, a formula that breaks off, and a label without the apostrophe that saved labels carry.
  const char* bad[] = {"",
                       "hello\n",
                       "TABULANE WORKSHEET 1\nA1\n",
                       "TABULANE WORKSHEET 1\nZZ9 1\n",
                       "TABULANE WORKSHEET 1\nA1 1+\n",
                       "TABULANE WORKSHEET 1\nA1 x\n"};
  for (const char* text : bad) EXPECT_TRUE(sheet.load(text)) << text;
}

}  // namespace
