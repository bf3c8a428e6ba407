// Tabulane's keys and commands as a user types them: the menu tree and its descriptions,
// help, EDIT, GOTO, Zoom, and pointing at cells in formulas and range prompts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/boundary.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/host_routines.h"
#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
using tabulane::Mode;
using tabulane::Range;
namespace fs = std::filesystem;

std::string entry_at(const Tabulane& t, int column, int row) {
  const tabulane::Cell* cell = t.host.worksheet().cell(column, row);
  return cell ? cell->entry : "";
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// --- the menu tree -------------------------------------------------------------------------

TEST(TabulaneMenuTree, EachLevelShowsItsChoicesAndTheHighlightedChoicesDescription) {
  struct Case {
    const char* keys;
    const char* choices;      // row 1
    const char* description;  // row 2
  };
  const Case cases[] = {
      {"/", "Worksheet  Range  Copy  Move  File  Print  Graph  Data  Settings  Quit",
       "Erase, insert, delete, column widths, global settings"},
      {"/{RIGHT}", "Worksheet  Range", "Erase, format, align or name a range"},
      {"/{END}", "Worksheet  Range", "End Tabulane"},
      {"/W", "Erase  Insert  Delete  Column  Global", "Erase the whole worksheet"},
      {"/WI", "Row  Column", "Insert blank rows above the pointer"},
      {"/WG", "Format  Label-Prefix  Column-width  Recalculation",
       "The format of every cell without its own"},
      {"/WGL", "Left  Right  Centre", "Labels typed from now on start at the cell's left edge"},
      {"/WGR", "Automatic  Manual", "Recalculate after every change"},
      {"/R", "Erase  Format  Label  Name", "Empty the cells of a range"},
      {"/RF", "Fixed  Scientific  Currency  Percent  ,  General  +/-  Date  Text  Hidden  Reset",
       "A fixed number of decimals"},
      {"/RL{RIGHT}{RIGHT}", "Left  Right  Centre", "Labels are centred in the cell"},
      {"/F", "Save  Retrieve  List  Erase", "Save the worksheet in a file"},
      {"/D", "Fill  Sort", "Fill a range with a sequence of numbers"},
      {"/DS", "Data-Range  Primary-Key  Secondary-Key  Reset  Go  Quit",
       "The rows to put in order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, c.keys);
    EXPECT_EQ(t.host.mode(), Mode::menu);
    EXPECT_TRUE(starts_with(t.row(1), c.choices)) << t.row(1);
    EXPECT_TRUE(starts_with(t.row(2), c.description)) << t.row(2);
  }
}

TEST(TabulaneMenuTree, LeavingTheMenuPutsTheColumnLettersBack) {
  Tabulane t;
  const std::string letters = t.row(2);
  play(t, "/W{ESC}{ESC}");
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(t.row(2), letters);
  play(t, "/WEN");  // a command that ran
  EXPECT_EQ(t.row(2), letters);
}

// --- help ----------------------------------------------------------------------------------

TEST(TabulaneHelp, F1ShowsHelpForTheModeOrTheHighlightedChoiceAndAnyKeyReturns) {
  struct Case {
    const char* keys;   // up to the help screen
    const char* title;  // row 0
    const char* text;   // somewhere on the screen
  };
  const Case cases[] = {
      {"{F1}", "Help: READY", "A letter starts"},
      {"12{F1}", "Help: VALUE", "points at a cell"},
      {"abc{F1}", "Help: LABEL", "right-aligned"},
      {"{F2}{F1}", "Help: EDIT", "DEL at it"},
      {"/{RIGHT}{F1}", "Help: Range", "align or name a range"},
      {"/WE{F1}", "Help: No", ""},
      {"/RE{F1}", "Help: POINT", "anchors"},
      {"+{UP}{F1}", "Help: POINT", "anchors"},
      {"/FS{F1}", "Help: Prompt", "replaces"},
      // The prompts that list what to choose from (files, range names) have their help too.
      {"/FR{F1}", "Help: Choosing a name", "HOME and END"},
      {"/FE{F1}", "Help: Choosing a name", "HOME and END"},
      {"/RND{F1}", "Help: Choosing a name", "HOME and END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, std::string(c.keys));
    EXPECT_TRUE(starts_with(t.row(0), c.title)) << t.row(0);
    EXPECT_EQ(t.host.mode(), Mode::help);
    EXPECT_NE(t.host.screen_text().find(c.text), std::string::npos) << t.host.screen_text();
  }
  // Any key goes back to the screen and the mode as they were, and is not used otherwise.
  // (A run that ends while a menu waits leaves it, so each run types all its keys.)
  Tabulane without_help, with_help;
  play(without_help, "x{RETURN}/{RIGHT}");
  play(with_help, "x{RETURN}/{RIGHT}{F1}Q");
  EXPECT_EQ(with_help.host.screen_text(), without_help.host.screen_text());
  EXPECT_EQ(with_help.host.mode(), Mode::menu);
  // So in a file prompt: its list, its name and the worksheet come back.
  Tabulane prompt_without_help, prompt_with_help;
  play(prompt_without_help, "x{RETURN}/FSa{RETURN}/FR");
  play(prompt_with_help, "x{RETURN}/FSa{RETURN}/FR{F1}Q");
  EXPECT_EQ(prompt_with_help.host.screen_text(), prompt_without_help.host.screen_text());
  EXPECT_EQ(prompt_with_help.host.mode(), Mode::menu);
}

// --- F2 EDIT -------------------------------------------------------------------------------

TEST(TabulaneEdit, F2EditsTheCellsContentsWithTheCursorKeys) {
  struct Case {
    const char* entry;
    const char* keys;  // after F2
    const char* stored;
  };
  const Case cases[] = {
      {"'Hello", "{BS}{BS}p!{RETURN}", "'Help!"},
      {"12", "{HOME}{RIGHT}5{RETURN}", "152"},
      {"12", "{HOME}{DEL}{END}0{RETURN}", "20"},
      {"+A2*2", "{LEFT}{LEFT}{BS}3{RETURN}", "+A3*2"},
      {"12", "999{ESC}", "12"},           // ESC throws the edit away
      {"12", "{BS}{BS}x{RETURN}", "'x"},  // a value edited into a label
      {"", "abc{DOWN}", "'abc"},          // an empty cell; DOWN stores and moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.keys);
    Tabulane t;
    if (*c.entry) play(t, std::string(c.entry) + "{RETURN}");
    play(t, "{F2}");
    EXPECT_EQ(t.host.mode(), Mode::edit);
    EXPECT_TRUE(starts_with(t.row(1), c.entry));
    play(t, c.keys);
    EXPECT_EQ(entry_at(t, 0, 0), c.stored);
  }
  // F2 while typing edits the entry typed so far.
  Tabulane typing;
  play(typing, "12{F2}{HOME}9{RETURN}");
  EXPECT_EQ(entry_at(typing, 0, 0), "912");
  // The text cursor stands where typing goes.
  Tabulane t;
  play(t, "1234{RETURN}{F2}{LEFT}{LEFT}");
  EXPECT_EQ(t.host.cursor_row(), 1);
  EXPECT_EQ(t.host.cursor_column(), 2);
}

// An entry longer than the screen is wide scrolls on the panel: what is typed, and the
// cursor, stay in sight.
TEST(TabulaneEdit, ALongEntryScrollsOnThePanelToKeepTheCursorInSight) {
  const std::string start(50, 'a'), end(50, 'z');
  struct Case {
    const char* keys;  // after the entry is typed
    std::string row1;  // the panel
    int cursor;
  };
  const Case cases[] = {
      {"", std::string(29, 'a') + std::string(50, 'z') + " ", 79},
      {"{RETURN}{F2}", std::string(29, 'a') + std::string(50, 'z') + " ", 79},
      {"{RETURN}{F2}{HOME}", "'" + std::string(50, 'a') + std::string(29, 'z'), 0},
      {"{RETURN}{F2}{HOME}{END}{LEFT}", std::string(29, 'a') + std::string(50, 'z') + " ", 78},
      {"{RETURN}{F2}{HOME}{RIGHT}{RIGHT}", "'" + std::string(50, 'a') + std::string(29, 'z'), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, start + end + c.keys);
    EXPECT_EQ(t.row(1), c.row1);
    EXPECT_EQ(t.host.cursor_row(), 1);
    EXPECT_EQ(t.host.cursor_column(), c.cursor);
  }
}

// --- F5 GOTO -------------------------------------------------------------------------------

TEST(TabulaneGoto, F5MovesThePointerToTheAddressTyped) {
  struct Case {
    const char* keys;
    int column, row;
  };
  const Case cases[] = {
      {"{F5}C7{RETURN}", 2, 6},     {"{F5}{RETURN}", 0, 0},  // the current cell offered
      {"{F5}b200{RETURN}", 1, 199}, {"{F5}$D$4{RETURN}", 3, 3}, {"{F5}C7{ESC}", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, c.keys);
    EXPECT_EQ(t.host.pointer_column(), c.column);
    EXPECT_EQ(t.host.pointer_row(), c.row);
    EXPECT_EQ(t.host.mode(), Mode::ready);
  }
  // Not an address: a beep, and the prompt stays with the text to put right.
  Tabulane t;
  play(t, "{F5}zz9{RETURN}");
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_TRUE(starts_with(t.row(1), "Enter address to go to: zz9")) << t.row(1);
  Tabulane put_right;
  play(put_right, "{F5}zz9{RETURN}{BS}{BS}{BS}B2{RETURN}");
  EXPECT_EQ(put_right.host.pointer_row(), 1);
}

// --- Zoom ----------------------------------------------------------------------------------

TEST(TabulaneZoom, TheGridTakesThePanelsRowsUntilZoomIsPressedAgain) {
  Tabulane t;
  play(t, "top{RETURN}");
  const std::string normal = t.host.screen_text();
  play(t, "{ZOOM}");
  EXPECT_TRUE(t.host.zoomed());
  EXPECT_EQ(t.row(0), t.host.row_text(0));
  EXPECT_NE(t.row(0).find("    A        B"), std::string::npos) << t.row(0);
  EXPECT_TRUE(starts_with(t.row(1), "1   top")) << t.row(1);
  EXPECT_TRUE(starts_with(t.row(23), "23")) << t.row(23);
  EXPECT_EQ(t.host.window_record().top_row, 1);
  play(t, "{DOWN}{ZOOM}{UP}");
  EXPECT_FALSE(t.host.zoomed());
  EXPECT_EQ(t.host.screen_text(), normal);
  // Typing while zoomed brings the panel back for the entry.
  play(t, "{ZOOM}x");
  EXPECT_FALSE(t.host.zoomed());
  EXPECT_EQ(t.host.mode(), Mode::label);
  EXPECT_TRUE(starts_with(t.row(1), "x"));
}

// --- POINT mode ----------------------------------------------------------------------------

TEST(TabulanePoint, ArrowsAfterAnOperatorTypeTheAddressOfTheCellPointedAt) {
  struct Case {
    const char* keys;  // from B3
    const char* stored;
  };
  const Case cases[] = {
      {"+{LEFT}{RETURN}", "+A3"},
      {"+{UP}{UP}*2{RETURN}", "+B1*2"},
      {"@SUM({UP}.{UP}{LEFT}){RETURN}", "@SUM(A1..B2)"},
      {"2+{UP}{ESC}5{RETURN}", "2+5"},  // ESC takes the address back
      {"+{RIGHT}{BS}{LEFT}{RETURN}", "+A3"},
      {"12{UP}", "12"},    // no operator before: the arrow stores and moves
      {"12{HOME}", "12"},  // as do HOME and END
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, "{F5}B3{RETURN}1{RETURN}");
    play(t, c.keys);
    EXPECT_EQ(entry_at(t, 1, 2), c.stored);
  }
  // RETURN while pointing ends the pointing and stores the entry as it then reads: a
  // formula left open beeps and stays to be finished, in EDIT mode.
  Tabulane t;
  play(t, "{F5}B3{RETURN}@SUM({UP}{UP}.{DOWN}{RETURN}");
  EXPECT_EQ(t.host.mode(), Mode::edit);
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_TRUE(starts_with(t.row(1), "@SUM(B1..B2 ")) << t.row(1);
  EXPECT_EQ(t.host.pointer_row(), 2);
}

TEST(TabulanePoint, AnAnchoredRangeShowsInReverseVideoWithTheMarkAtTheAnchor) {
  Tabulane t;
  play(t, "{F5}B4{RETURN}@SUM({UP}");
  EXPECT_EQ(t.host.mode(), Mode::point);
  EXPECT_TRUE(starts_with(t.row(0).substr(74), "POINT")) << t.row(0);
  EXPECT_TRUE(starts_with(t.row(1), "@SUM(B3 ")) << t.row(1);
  play(t, ".{UP}{UP}");
  EXPECT_TRUE(starts_with(t.row(1), "@SUM(B1..B3 ")) << t.row(1);
  EXPECT_TRUE(t.host.mark_active());
  EXPECT_EQ(t.host.vars().MARKX, 1);
  EXPECT_EQ(t.host.vars().MARKY, 2);
  ASSERT_TRUE(t.host.pointed_range());
  EXPECT_EQ(*t.host.pointed_range(), (Range{{1, 0}, {1, 2}}));
  for (int row = 3; row <= 5; ++row) {
    EXPECT_EQ(t.reverse(row).substr(13, 9), std::string(9, 'R')) << row;
    EXPECT_EQ(t.reverse(row).substr(4, 9), std::string(9, '.')) << row;
  }
  play(t, ")");
  EXPECT_EQ(t.host.mode(), Mode::value);
  EXPECT_FALSE(t.host.pointed_range());
  EXPECT_FALSE(t.host.mark_active());
  EXPECT_EQ(t.host.pointer_row(), 3);  // the pointer is back at the entry's cell
  for (int row = 3; row <= 5; ++row) EXPECT_EQ(t.reverse(row), std::string(80, '.')) << row;
  play(t, "{RETURN}");
  EXPECT_EQ(entry_at(t, 1, 3), "@SUM(B1..B3)");
}

// --- parse errors ---------------------------------------------------------------------------

TEST(TabulaneParseError, AFormulaThatDoesNotParseBeepsAndPutsTheCursorWhereItStopped) {
  struct Case {
    const char* typed;
    size_t stop;  // where the cursor goes
  };
  const Case cases[] = {
      {"1+", 2}, {"(1+2", 4}, {"+A1**2", 4}, {"@NOPE(1)", 0}, {"2)+3", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Tabulane t;
    play(t, std::string(c.typed) + "{RETURN}");
    EXPECT_EQ(t.host.beep_count(), 1);
    EXPECT_EQ(t.host.mode(), Mode::edit);
    EXPECT_EQ(t.host.worksheet().cell(0, 0), nullptr);
    EXPECT_TRUE(starts_with(t.row(1), c.typed));
    EXPECT_EQ(t.host.cursor_row(), 1);
    EXPECT_EQ(static_cast<size_t>(t.host.cursor_column()), c.stop);
    EXPECT_NE(t.row(2), Tabulane().row(2)) << "a reason where the letters were";
    EXPECT_NE(t.row(2).find_first_not_of(' '), std::string::npos);
  }
  // The next key takes the reason away; the entry is put right where it stopped.
  Tabulane t;
  play(t, "(1+2{RETURN}){RETURN}");
  EXPECT_EQ(entry_at(t, 0, 0), "(1+2)");
  EXPECT_EQ(t.row(2), Tabulane().row(2));
  EXPECT_TRUE(starts_with(t.row(3), "1          3")) << t.row(3);
}

// --- range prompts -------------------------------------------------------------------------

TEST(TabulaneRangePrompt, PointedTypedAndOfferedRangesAreAccepted) {
  struct Case {
    const char* keys;  // after /RE, the pointer on A1
    int cells_left;    // of A1..C3 filled
  };
  const Case cases[] = {
      {"{RETURN}", 8},                      // the current cell offered
      {".{DOWN}{RIGHT}{RETURN}", 5},        // A1..B2 pointed
      {"{RIGHT}.{DOWN}{DOWN}{RETURN}", 6},  // B1..B3
      {"a1..c3{RETURN}", 0},                // typed
      {"B1.C1{RETURN}", 7},
      {"$A$2..A3{RETURN}", 7},
      {".{DOWN}{ESC}{RETURN}", 8},  // ESC unanchors: one cell again
      {"{ESC}", 9},                 // nothing pointed: back to the menu
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    for (const char* start : {"{HOME}", "{F5}A2{RETURN}", "{F5}A3{RETURN}"}) {
      play(t, start);
      play(t, "1{RIGHT}2{RIGHT}3{RETURN}");
    }
    play(t, std::string("{HOME}/RE") + c.keys);
    EXPECT_EQ(static_cast<int>(t.host.worksheet().cell_count()), c.cells_left);
    EXPECT_EQ(t.host.pointer_column(), 0);  // the pointer is back where it was
    EXPECT_EQ(t.host.pointer_row(), 0);
  }
  // A typed text that is no range beeps and stays to be put right.
  Tabulane t;
  play(t, "x{RETURN}/RE");
  EXPECT_TRUE(starts_with(t.row(1), "Enter range to erase: A1 ")) << t.row(1);
  EXPECT_EQ(t.host.mode(), Mode::point);
  Tabulane typed;
  play(typed, "x{RETURN}/REzz{RETURN}");
  EXPECT_EQ(typed.host.beep_count(), 1);
  EXPECT_EQ(typed.host.mode(), Mode::point);
  Tabulane put_right;
  play(put_right, "x{RETURN}/REzz{RETURN}{BS}{BS}A1{RETURN}");
  EXPECT_EQ(put_right.host.worksheet().cell_count(), 0u);
}

TEST(TabulaneRangeLabel, AlignmentChangesThePrefixOfEveryLabelInTheRange) {
  const std::pair<const char*, char> cases[] = {{"L", '\''}, {"R", '"'}, {"C", '^'}};
  for (const auto& [letter, prefix] : cases) {
    SCOPED_TRACE(letter);
    Tabulane t;
    play(t, std::string("one{DOWN}12{DOWN}\"three{RETURN}{HOME}/RL") + letter +
                ".{DOWN}{DOWN}{RETURN}");
    EXPECT_EQ(entry_at(t, 0, 0), std::string(1, prefix) + "one");
    EXPECT_EQ(entry_at(t, 0, 1), "12");  // values keep theirs
    EXPECT_EQ(entry_at(t, 0, 2), std::string(1, prefix) + "three");
  }
}

}  // namespace

// --- the File menu's lists -----------------------------------------------------------------

// A folder with two worksheets, A.WKS (A1 is "one") and B.WKS (A1 is "two"), and a file
// of another kind.
void two_worksheets(Tabulane& t) {
  play(t, "one{RETURN}/FSa{RETURN}/WEY");
  play(t, "two{RETURN}/FSb{RETURN}/WEY");
  std::ofstream(t.dir.path / "NOTES.TXT") << "not a worksheet\n";
}

TEST(TabulaneFileMenu, RetrieveOffersTheWorksheetFilesToChooseWithTheArrows) {
  Tabulane t;
  two_worksheets(t);
  play(t, "/FR");
  EXPECT_TRUE(starts_with(t.row(1), "Name of file to retrieve: B.WKS")) << t.row(1);
  EXPECT_TRUE(starts_with(t.row(2), "A.WKS  B.WKS ")) << t.row(2);
  EXPECT_EQ(t.reverse(2).substr(0, 14), ".......RRRRR..");  // the last file saved
  Tabulane chosen;
  two_worksheets(chosen);
  play(chosen, "/FR{LEFT}{RETURN}");
  EXPECT_EQ(entry_at(chosen, 0, 0), "'one");
  EXPECT_STREQ(chosen.host.vars().LASTFILE, "A.WKS");
  EXPECT_EQ(chosen.row(2), Tabulane().row(2)) << "the letters are back";
  Tabulane typed;
  two_worksheets(typed);
  play(typed, "/FR{LEFT}b{RETURN}");  // typing replaces the name chosen
  EXPECT_EQ(entry_at(typed, 0, 0), "'two");
}

TEST(TabulaneFileMenu, ListShowsTheWorksheetFilesUntilAKey) {
  Tabulane t;
  two_worksheets(t);
  play(t, "/FL");
  EXPECT_NE(t.host.screen_text().find("A.WKS         B.WKS"), std::string::npos)
      << t.host.screen_text();
  EXPECT_EQ(t.host.screen_text().find("NOTES"), std::string::npos);
  Tabulane back;
  two_worksheets(back);
  const std::string before = back.host.screen_text();
  play(back, "/FL ");
  EXPECT_EQ(back.host.screen_text(), before);
  EXPECT_EQ(back.host.mode(), Mode::ready);
}

TEST(TabulaneFileMenu, AListLongerThanTheScreenCountsTheRest) {
  Tabulane t(screen(6, 40));  // room for 3 lines of 2 names
  for (int i = 0; i < 9; ++i) {
    std::ofstream(t.dir.path / ("F" + std::to_string(i) + ".WKS")) << "x\n";
  }
  play(t, "/FL");
  EXPECT_TRUE(starts_with(t.row(2), "  F0.WKS        F1.WKS")) << t.host.screen_text();
  EXPECT_TRUE(starts_with(t.row(4), "  and 5 more")) << t.host.screen_text();
}

TEST(TabulaneFileMenu, EraseAsksFirst) {
  const std::pair<const char*, bool> cases[] = {
      {"/FEa{RETURN}N", true},  {"/FEa{RETURN}{RETURN}", true},  // No is offered first
      {"/FEa{RETURN}Y", false}, {"/FE{HOME}{RETURN}Y", false},  {"/FEa{RETURN}{ESC}{ESC}", true},
  };
  for (const auto& [keys, kept] : cases) {
    SCOPED_TRACE(keys);
    Tabulane t;
    two_worksheets(t);
    play(t, keys);
    EXPECT_EQ(fs::exists(t.dir.path / "A.WKS"), kept);
    EXPECT_TRUE(fs::exists(t.dir.path / "B.WKS"));
  }
  Tabulane t;
  play(t, "/FEnone{RETURN}Y");
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_FALSE(t.host.error_message().empty());
}

// --- Copy, Move, Worksheet Insert and Delete -----------------------------------------------

// Column A holds 1, 2, 3 in rows 1 to 3; the pointer goes back to A1.
void one_two_three(Tabulane& t) {
  play(t, "1{DOWN}2{DOWN}3{RETURN}{HOME}");
}

TEST(TabulaneCopy, AFormulaCopiedDownAColumnHasItsReferencesMoved) {
  struct Case {
    const char* formula;  // in B1, copied to B2..B3
    const char* b2;
    const char* b3;
  };
  const Case cases[] = {
      {"+A1*2", "+A2*2", "+A3*2"},
      {"+$A$1*2", "+$A$1*2", "+$A$1*2"},     // absolute
      {"+A$1+$A1", "+A$1+$A2", "+A$1+$A3"},  // mixed
      {"@SUM($A$1..A1)", "@SUM($A$1..A2)", "@SUM($A$1..A3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Tabulane t;
    one_two_three(t);
    play(t, std::string("{RIGHT}") + c.formula + "{RETURN}/C{RETURN}{DOWN}.{DOWN}{RETURN}");
    EXPECT_EQ(entry_at(t, 1, 0), c.formula);
    EXPECT_EQ(entry_at(t, 1, 1), c.b2);
    EXPECT_EQ(entry_at(t, 1, 2), c.b3);
    EXPECT_EQ(t.host.mode(), Mode::ready);
  }
  // The copies compute and show.
  Tabulane t;
  one_two_three(t);
  play(t, "{RIGHT}+A1*2{RETURN}/C{RETURN}{DOWN}.{DOWN}{RETURN}");
  EXPECT_TRUE(starts_with(t.row(5).substr(13), "       6 ")) << t.row(5);
  // Typed ranges work as well as pointed ones; the prompts say what they ask.
  Tabulane typed;
  one_two_three(typed);
  play(typed, "/CA1..A3{RETURN}");
  EXPECT_TRUE(starts_with(typed.row(1), "Enter range to copy TO: A1")) << typed.row(1);
  Tabulane typed_to;
  one_two_three(typed_to);
  play(typed_to, "/CA1..A3{RETURN}C5{RETURN}");
  EXPECT_EQ(entry_at(typed_to, 2, 6), "3");
}

TEST(TabulaneMove, FormulasFollowTheCellsTheyReferTo) {
  Tabulane t;
  one_two_three(t);
  play(t, "{RIGHT}+A1+A3{RETURN}{HOME}/M.{DOWN}{RETURN}D5{RETURN}");
  EXPECT_EQ(t.host.worksheet().cell(0, 0), nullptr);
  EXPECT_EQ(entry_at(t, 3, 4), "1");
  EXPECT_EQ(entry_at(t, 3, 5), "2");
  EXPECT_EQ(entry_at(t, 1, 0), "+D5+A3");
  EXPECT_EQ(t.host.worksheet().value(1, 0), 4);
}

TEST(TabulaneWorksheetInsert, ARowInsertedAboveATotalMakesTheSumGrow) {
  Tabulane t;
  one_two_three(t);
  play(t, "{F5}A4{RETURN}@SUM(A1..A3){RETURN}");
  play(t, "/WIR{RETURN}");  // at the total: one row
  EXPECT_EQ(entry_at(t, 0, 4), "@SUM(A1..A4)");
  play(t, "4{RETURN}");
  EXPECT_EQ(t.host.worksheet().value(0, 4), 10);
  EXPECT_TRUE(starts_with(t.row(7), "5         10 ")) << t.row(7);
  // Columns too: a formula's references move right.
  Tabulane columns;
  one_two_three(columns);
  play(columns, "{RIGHT}+A1{RETURN}{HOME}/WIC.{RIGHT}{RETURN}");
  EXPECT_EQ(entry_at(columns, 3, 0), "+C1");
  EXPECT_EQ(entry_at(columns, 2, 0), "1");
}

TEST(TabulaneWorksheetDelete, ADeletedReferenceBecomesErrAndRangesShrink) {
  Tabulane t;
  one_two_three(t);
  play(t, "{RIGHT}+A2{DOWN}{DOWN}@SUM(A1..A3){RETURN}{HOME}{DOWN}/WDR{RETURN}");
  EXPECT_EQ(entry_at(t, 0, 1), "3");
  EXPECT_TRUE(starts_with(t.row(3).substr(13), "     ERR ")) << t.row(3);
  EXPECT_EQ(t.host.worksheet().value(1, 0), std::nullopt);
  EXPECT_EQ(t.host.worksheet().value(1, 1), 4);
}

// --- Range Format, Name; column widths; recalculation --------------------------------------

TEST(TabulaneRangeFormat, ARangeFormattedAsCurrencyShowsItsNumbersSo) {
  struct Case {
    const char* keys;  // after /RF, then the range A1..A2 pointed
    const char* a1;    // as column A shows 12.75
    const char* code;  // on the cell line
  };
  const Case cases[] = {
      {"C{RETURN}", "  $12.75 ", "(C2)"},
      {"C0{RETURN}", "     $13 ", "(C0)"},
      {"F1{RETURN}", "    12.8 ", "(F1)"},
      {"P{RETURN}", "1275.00% ", "(P2)"},
      {"G", "   12.75 ", "(G)"},
      {"+", "******** ", "(+)"},  // twelve +, too many for the column
      {"D3{RETURN}", "  Jan-00 ", "(D3)"},
      {"T", "   12.75 ", "(T)"},  // a number in Text shows as General
      {"H", "         ", "(H)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, std::string("12.75{DOWN}3{RETURN}{HOME}/RF") + c.keys + ".{DOWN}{RETURN}");
    EXPECT_EQ(t.row(3).substr(4, 9), c.a1);
    EXPECT_TRUE(starts_with(t.row(0), std::string("A1: ") + c.code + " 12.75")) << t.row(0);
  }
  // Decimals outside 0 to 15 beep and are asked again.
  Tabulane t;
  play(t, "12.75{RETURN}/RFF16{RETURN}");
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_TRUE(starts_with(t.row(1), "Enter number of decimal places (0..15): 16"));
}

// Worksheet Global Label-Prefix: labels typed later without a prefix get the one chosen;
// labels already there and labels typed with a prefix keep theirs.
TEST(TabulaneGlobalLabelPrefix, LabelsTypedLaterGetTheChosenPrefix) {
  struct Case {
    const char* keys;
    const char* a2;
  };
  const Case cases[] = {{"/WGLL", "'def"}, {"/WGLR", "\"def"}, {"/WGLC", "^def"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, std::string("abc{DOWN}/WGLR") + c.keys + "def{DOWN}'ghi{RETURN}");
    EXPECT_EQ(t.host.mode(), Mode::ready);
    EXPECT_EQ(entry_at(t, 0, 0), "'abc");
    EXPECT_EQ(entry_at(t, 0, 1), c.a2);
    EXPECT_EQ(entry_at(t, 0, 2), "'ghi");
  }
}

TEST(TabulaneRangeName, NamesWorkInFormulasPromptsAndGoto) {
  Tabulane t;
  one_two_three(t);
  play(t, "/RNCtotal{RETURN}.{DOWN}{DOWN}{RETURN}");
  ASSERT_EQ(t.host.worksheet().names().size(), 1u);
  play(t, "{F5}C1{RETURN}@SUM(total){RETURN}");
  EXPECT_EQ(t.host.worksheet().value(2, 0), 6);
  play(t, "/REtotal{RETURN}");
  EXPECT_EQ(t.host.worksheet().value(2, 0), 0);
  play(t, "/RND{RETURN}");  // the only name is offered
  EXPECT_TRUE(t.host.worksheet().names().empty());
  EXPECT_EQ(entry_at(t, 2, 0), "@SUM(A1..A3)");
  // A name that is no name beeps and is asked again.
  Tabulane bad;
  play(bad, "/RNCa1{RETURN}");
  EXPECT_EQ(bad.host.beep_count(), 1);
  EXPECT_TRUE(starts_with(bad.row(1), "Enter name: a1"));
}

// Create on a name defined already offers its range: RETURN keeps it, typing replaces it.
TEST(TabulaneRangeName, CreateOnADefinedNameOffersItsRange) {
  struct Case {
    const char* keys;  // after the name is asked for again, from C5
    const char* range;
  };
  const Case cases[] = {
      {"{RETURN}", "A1..A3"},
      {"B1..B2{RETURN}", "B1..B2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, std::string("/RNCtotal{RETURN}A1..A3{RETURN}{F5}C5{RETURN}/RNCTotal{RETURN}") + c.keys);
    ASSERT_EQ(t.host.worksheet().names().count("TOTAL"), 1u);
    EXPECT_EQ(t.host.worksheet().names().at("TOTAL"), *tabulane::parse_range_text(c.range));
  }
}

// The range-name chooser lists names, not files, and its help says so.
TEST(TabulaneRangeName, DeletesChooserSpeaksOfRangeNamesNotFiles) {
  struct Case {
    const char* keys;
    const char* row2;  // what the list row starts with
    const char* help;  // on its F1 help screen
    const char* not_in_help;
  };
  const Case cases[] = {
      {"/RND", "No range names defined", "range names listed", "file"},
      {"/FE", "No worksheet files", "worksheet files listed", "range name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, c.keys);
    EXPECT_TRUE(starts_with(t.row(2), c.row2)) << t.row(2);
    Tabulane with_help;  // a run ends when its keys do, so the help is a run of its own
    play(with_help, std::string(c.keys) + "{F1}");
    const std::string help = with_help.host.screen_text();
    EXPECT_NE(help.find(c.help), std::string::npos) << help;
    EXPECT_EQ(help.find(c.not_in_help), std::string::npos) << help;
  }
}

TEST(TabulaneColumnWidth, SetResetAndGlobalWidthsRedrawTheGrid) {
  Tabulane t;
  play(t, "abcdefghijk{RETURN}{RIGHT}x{RETURN}{HOME}");
  EXPECT_EQ(t.row(3).substr(4, 10), "abcdefghix");
  play(t, "/WCS12{RETURN}");
  EXPECT_EQ(t.host.worksheet().column_width(0), 12);
  EXPECT_EQ(t.row(3).substr(4, 13), "abcdefghijk x");
  EXPECT_EQ(t.reverse(3).substr(4, 13), "RRRRRRRRRRRR.");  // the pointer is as wide
  EXPECT_EQ(t.row(2).substr(4, 21), "     A          B    ") << t.row(2);
  play(t, "/WCR");
  EXPECT_EQ(t.host.worksheet().column_width(0), 9);
  play(t, "/WGC4{RETURN}");
  EXPECT_EQ(t.row(3).substr(4, 8), "abcdx   ");
  Tabulane bad;
  play(bad, "/WCS73{RETURN}");
  EXPECT_EQ(bad.host.beep_count(), 1);
}

TEST(TabulaneRecalculation, TheIterationCountStepsACircleThatManyTimesARecalculation) {
  Tabulane t;
  play(t, "/WGRI3{RETURN}+A2*0.1{DOWN}100+A1{RETURN}");
  EXPECT_EQ(t.host.worksheet().iterations(), 3);
  EXPECT_DOUBLE_EQ(*t.host.worksheet().value(0, 0), 11);
  EXPECT_DOUBLE_EQ(*t.host.worksheet().value(0, 1), 111);
  play(t, "{F9}");
  EXPECT_DOUBLE_EQ(*t.host.worksheet().value(0, 1), 111.111);
  play(t, "/WGRI51{RETURN}");  // outside 1 to 50: a beep, and asked again
  EXPECT_EQ(t.host.beep_count(), 1);
  play(t, "{ESC}{ESC}{ESC}{ESC}{ESC}");
  EXPECT_EQ(t.host.worksheet().iterations(), 3);
}

TEST(TabulaneRecalculation, ManualWaitsForF9WithCalcShownAndCircShowsACircle) {
  Tabulane t;
  play(t, "1{DOWN}+A1*10{RETURN}/WGRM{UP}2{RETURN}");
  EXPECT_TRUE(t.host.worksheet().manual());
  EXPECT_NE(t.row(0).find("CALC"), std::string::npos) << t.row(0);
  EXPECT_EQ(t.host.worksheet().value(0, 1), 10);
  play(t, "{F9}");
  EXPECT_EQ(t.host.worksheet().value(0, 1), 20);
  EXPECT_EQ(t.row(0).find("CALC"), std::string::npos);
  EXPECT_TRUE(starts_with(t.row(4), "2         20 ")) << t.row(4);
  play(t, "/WGRA");
  EXPECT_FALSE(t.host.worksheet().manual());

  // CIRC on the status line while a circle stands, gone with whatever breaks it.
  const struct {
    const char* circle;
    const char* breaking;
  } circles[] = {{"+A2{DOWN}+A1{RETURN}", "5{RETURN}"},
                 {"+A1{RETURN}", "{DEL}"},
                 {"+A2{DOWN}+A1{RETURN}", "{UP}{DEL}"},
                 {"+A1{RETURN}", "/REA1{RETURN}"}};
  for (const auto& c : circles) {
    SCOPED_TRACE(std::string(c.circle) + " then " + c.breaking);
    Tabulane circle;
    play(circle, c.circle);
    EXPECT_NE(circle.row(24).find("CIRC"), std::string::npos) << circle.row(24);
    play(circle, c.breaking);
    EXPECT_EQ(circle.row(24).find("CIRC"), std::string::npos) << circle.row(24);
  }
}

// --- /P Print ------------------------------------------------------------------------------

std::string file_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(TabulanePrint, ARangeGoesToAPrnFileInPagesWithItsHeader) {
  Tabulane t;
  play(t,
       "Item{RIGHT}Cost{RETURN}{HOME}{DOWN}Tea{RIGHT}2.5{RETURN}{HOME}{DOWN}{DOWN}"
       "A very long label{RETURN}{HOME}");
  play(t, "/PR.{RIGHT}{DOWN}{DOWN}{RETURN}HOur costs{RETURN}L10{RETURN}Gcosts{RETURN}Q");
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(file_text(t.dir.path / "COSTS.PRN"),
            "Our costs\n\n"
            "Item     Cost\n"
            "Tea           2.5\n"
            "A very long label\n");
  ASSERT_TRUE(t.host.worksheet().print().range);
  EXPECT_EQ(t.host.worksheet().print().page_length, 10);
}

TEST(TabulanePrint, PagesHoldTheirLengthAndAFooterEndsEach) {
  tabulane::Worksheet sheet;
  for (int row = 0; row < 5; ++row) sheet.store(0, row, std::to_string(row + 1), 100);
  tabulane::PrintSettings settings;
  settings.range = tabulane::Range{{0, 0}, {0, 4}};
  settings.header = "H";
  settings.footer = "F";
  settings.page_length = 10;  // 6 lines of body a page
  EXPECT_EQ(tabulane::print_text(sheet, settings),
            "H\n\n       1\n       2\n       3\n       4\n       5\n\n\nF\n");
  settings.page_length = 7;  // 3 a page
  EXPECT_EQ(tabulane::print_text(sheet, settings),
            "H\n\n       1\n       2\n       3\n\nF\n\fH\n\n       4\n       5\n\n\nF\n");
  // The whole sheet prints only as far as the last cell in use.
  settings.range = tabulane::Range{{0, 0}, {255, 8191}};
  settings.header = settings.footer = "";
  EXPECT_EQ(tabulane::print_text(sheet, settings),
            "       1\n       2\n       3\n       4\n       5\n");
  settings.range = tabulane::Range{{3, 7}, {9, 9}};  // nothing in use there
  EXPECT_EQ(tabulane::print_text(sheet, settings), "");
  settings.range.reset();
  EXPECT_EQ(tabulane::print_text(sheet, settings), "");
}

TEST(TabulanePrint, GoAsksForARangeFirstAndBeforeReplacingAFile) {
  Tabulane t;
  play(t, "/PG");
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), "Set the print range first");
  Tabulane twice;
  std::ofstream(twice.dir.path / "OUT.PRN") << "old\n";
  play(twice, "x{RETURN}/PR{RETURN}Gout{RETURN}C");
  EXPECT_EQ(file_text(twice.dir.path / "OUT.PRN"), "old\n");
  Tabulane replaced;
  std::ofstream(replaced.dir.path / "OUT.PRN") << "old\n";
  play(replaced, "x{RETURN}/PR{RETURN}Gout{RETURN}R");
  EXPECT_EQ(file_text(replaced.dir.path / "OUT.PRN"), "x\n");
}

// --- /G Graph ------------------------------------------------------------------------------

TEST(TabulaneGraph, ABarChartOfARangeFillsTheScreenUntilAKey) {
  Tabulane t;
  play(t,
       "Jan{RIGHT}10{RETURN}{HOME}{DOWN}Feb{RIGHT}20{RETURN}{HOME}{DOWN}{DOWN}"
       "Mar{RIGHT}40{RETURN}{HOME}");
  play(t, "/GTBX.{DOWN}{DOWN}{RETURN}A{RIGHT}.{DOWN}{DOWN}{RETURN}OFSales{RETURN}V");
  const std::string screen = t.host.screen_text();
  EXPECT_EQ(t.row(0).find("Sales"), (80 - 5) / 2) << screen;
  EXPECT_NE(screen.find("█"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Jan"), std::string::npos) << screen;
  EXPECT_NE(screen.find("█ A"), std::string::npos) << screen;
  const auto& graph = t.host.worksheet().graph();
  EXPECT_EQ(graph.type, tabulane::GraphSettings::Type::bar);
  ASSERT_TRUE(graph.data[0]);
  EXPECT_EQ(*graph.data[0], (Range{{1, 0}, {1, 2}}));
  // Any key goes back to the Graph menu, which stays until its Quit.
  Tabulane back;
  play(back, "10{RETURN}/GA{RETURN}V ");
  EXPECT_EQ(back.host.mode(), Mode::menu);
  EXPECT_TRUE(starts_with(back.row(1), "Type  X  A  B")) << back.row(1);
  EXPECT_TRUE(starts_with(back.row(3), "1         10")) << back.row(3);
  play(back, "/GQ");
  EXPECT_EQ(back.host.mode(), Mode::ready);
}

TEST(TabulaneGraph, PieAndLineChartsAndWithoutTheDriverTheChoiceSaysSo) {
  Tabulane t;
  play(t, "3{DOWN}1{RETURN}{HOME}/GTPA.{DOWN}{RETURN}V");
  EXPECT_NE(t.host.screen_text().find("75.0%"), std::string::npos) << t.host.screen_text();
  Tabulane line;
  play(line, "3{DOWN}1{RETURN}{HOME}/GTLA.{DOWN}{RETURN}V");
  EXPECT_EQ(line.host.worksheet().graph().type, tabulane::GraphSettings::Type::line);

  tabulane::HostOptions options;
  options.graphics_driver = false;
  Tabulane none(options);
  play(none, "/G");
  EXPECT_EQ(none.host.beep_count(), 1);
  EXPECT_EQ(none.host.mode(), Mode::menu);
  EXPECT_TRUE(starts_with(none.row(2), "Not available: Tabulane runs without its graphics driver"))
      << none.row(2);
  Tabulane by_arrows(options);
  play(by_arrows, "/{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}");
  EXPECT_TRUE(starts_with(by_arrows.row(2), "Not available")) << by_arrows.row(2);
  Tabulane chosen(options);
  play(chosen, "/{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RETURN}");
  EXPECT_EQ(chosen.host.beep_count(), 1);
}

// F1 on a choice whose driver is missing says why it cannot be chosen, and what to do.
TEST(TabulaneHelp, F1OnAChoiceWithoutItsDriverSaysWhyItIsUnavailable) {
  struct Case {
    bool graphics, comm;
    const char* keys;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {false, true, "/G{F1}", "Help: Graph", "without its graphics driver"},
      {false, true, "/{END}{LEFT}{LEFT}{LEFT}{F1}", "Help: Graph", "without --no-graphics"},
      {true, false, "/S{F1}", "Help: Communications", "without its asynchronous driver"},
      {true, false, "/S{F1}", "Help: Communications", "without --no-comm"},
      {true, true, "/{END}{LEFT}{LEFT}{LEFT}{F1}", "Help: Graph",
       "Draw a chart"},  // with the driver, as before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    tabulane::HostOptions options;
    options.graphics_driver = c.graphics;
    options.comm_driver = c.comm;
    Tabulane t(options);
    play(t, c.keys);
    EXPECT_TRUE(starts_with(t.row(0), c.title)) << t.row(0);
    EXPECT_NE(t.host.screen_text().find(c.text), std::string::npos) << t.host.screen_text();
  }
}

// --- a full redisplay ----------------------------------------------------------------------

// The tutorial has the host redraw its whole screen (DISPLAY with REDRAW and every
// DISP_FLAG bit) when a lesson's window changes size. Whatever stands in place of the
// worksheet at that moment is drawn again: a settings sheet, a help page, a chart, a file
// list, not the grid over it.
TEST(TabulaneRedisplay, AFullRedisplayDrawsWhatIsOnTheScreenAgain) {
  // Before the key read after the script, redraws everything and keeps the screen's text
  // from just before and just after.
  class RedisplayingKeyboard : public TypingKeyboard {
   public:
    tutor_abi::KeyWords read() override {
      if (left() == 0 && host && before.empty()) {
        before = host->screen_text();
        host->vars().REDRAW = tutor_abi::kRedrawAll;
        host->vars().DISP_FLAG = tutor_abi::kDisplayAll;
        tabulane::HostRoutines::DISPLAY(host);
        after = host->screen_text();
      }
      return TypingKeyboard::read();
    }
    tabulane::Host* host = nullptr;
    std::string before, after;
  };
  struct Case {
    const char* keys;
    const char* shown;  // found on the screen before the redisplay
  };
  const Case cases[] = {
      {"12{RIGHT}", "READY"},                               // the worksheet itself
      {"/SC", "Communications settings"},                   // a level's sheet over the grid
      {"/SCB", "Baud rate"},                                // and under one of its prompts
      {"{F1}", "Help: READY"},                              // a help page over the whole screen
      {"/FSplan{RETURN}/FL", "PLAN.WKS"},                   // the file list
      {"1{DOWN}3{RETURN}/GTB{RIGHT}AA1.A2{RETURN}V", "A"},  // a chart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    dos::VirtualDos dos(dir.path.string());
    RedisplayingKeyboard kb;
    tabulane::Host host({}, kb, dos);
    kb.host = &host;
    for (const tabulane::ScriptKey& key : tabulane::parse_key_script(c.keys)) kb.type(key.key);
    host.run();
    ASSERT_FALSE(kb.before.empty());
    EXPECT_NE(kb.before.find(c.shown), std::string::npos) << kb.before;
    EXPECT_EQ(kb.after, kb.before);
  }
}

// --- /S Settings Communications ------------------------------------------------------------

TEST(TabulaneCommunications, TheSettingsSheetChangesAndIsKeptInTheWorksheetFile) {
  Tabulane t;
  Tabulane sheet;  // nothing chosen yet: the sheet shows the defaults
  play(sheet, "/SC");
  EXPECT_TRUE(starts_with(sheet.row(3), "Communications settings")) << sheet.row(3);
  EXPECT_TRUE(starts_with(sheet.row(5), "  Interface     COM1")) << sheet.row(5);
  EXPECT_TRUE(starts_with(sheet.row(6), "  Baud rate     1200")) << sheet.row(6);

  Tabulane set;
  play(set, "/SCI{RIGHT}{RETURN}B9600{RETURN}PEW7S2D555-1234{RETURN}Lsession{RETURN}");
  const tabulane::CommSettings& comm = set.host.worksheet().comm();
  EXPECT_EQ(comm.port, 2);
  EXPECT_EQ(comm.speed, 9600);
  EXPECT_EQ(comm.parity, tabulane::CommSettings::Parity::even);
  EXPECT_EQ(comm.data_bits, 7);
  EXPECT_EQ(comm.stop_bits, 2);
  EXPECT_EQ(comm.dial_number, "555-1234");
  EXPECT_EQ(comm.log_file, "SESSION.LOG");
  EXPECT_TRUE(starts_with(set.row(5), "  Interface     COM2")) << set.row(5);
  EXPECT_TRUE(starts_with(set.row(11), "  Log file      SESSION.LOG")) << set.row(11);
  // Kept in the worksheet file.
  Tabulane saved;
  play(saved, "/SCB9600{RETURN}D123{RETURN}Q/FSmodem{RETURN}/WEY");
  EXPECT_EQ(saved.host.worksheet().comm(), tabulane::CommSettings{});
  play(saved, "/FRmodem{RETURN}");
  EXPECT_EQ(saved.host.worksheet().comm().speed, 9600);
  EXPECT_EQ(saved.host.worksheet().comm().dial_number, "123");
  // Test shows what would be sent, and sends nothing.
  Tabulane test;
  play(test, "/SCI{RIGHT}{RETURN}B9600{RETURN}PEW7D555-1234{RETURN}T");
  EXPECT_NE(test.host.screen_text().find("open COM2 at 9600 baud, parity Even, 7 data bits"),
            std::string::npos)
      << test.host.screen_text();
  EXPECT_NE(test.host.screen_text().find("ATDT555-1234"), std::string::npos);
}

TEST(TabulaneCommunications, BadAnswersBeepAndWithoutTheDriverItIsRefused) {
  const char* cases[] = {"B1000{RETURN}", "Dcall me{RETURN}", "L../x{RETURN}", "Lcom1{RETURN}"};
  for (const char* keys : cases) {
    SCOPED_TRACE(keys);
    Tabulane t;
    play(t, std::string("/SC") + keys);
    EXPECT_EQ(t.host.beep_count(), 1);
    EXPECT_EQ(t.host.worksheet().comm(), tabulane::CommSettings{});
  }
  tabulane::HostOptions options;
  options.comm_driver = false;
  Tabulane none(options);
  play(none, "/SC");
  EXPECT_EQ(none.host.beep_count(), 1);
  EXPECT_TRUE(starts_with(none.row(2), "Not available")) << none.row(2);
  // Leaving the sheet puts the grid back.
  Tabulane back;
  play(back, "x{RETURN}/SC{ESC}{ESC}");
  EXPECT_TRUE(starts_with(back.row(3), "1   x")) << back.row(3);
}

TEST(TabulaneCommandErrors, WorkTheWorksheetCannotDoIsRefusedWithNothingChanged) {
  struct Case {
    const char* setup;    // ends in READY
    const char* command;  // fails
    const char* error;
  };
  const Case cases[] = {
      {"{F5}A8192{RETURN}x{RETURN}", "/WIR{RETURN}", "Cells would be pushed off the worksheet"},
      {"{F5}IV1{RETURN}x{RETURN}", "/WIC{RETURN}", "Cells would be pushed off the worksheet"},
      {"1{DOWN}2{RETURN}", "/MA1..A2{RETURN}A8192{RETURN}", "The range would leave the worksheet"},
      {"1{RETURN}", "/C{RETURN}B1..B9{RETURN}", "Memory full"},  // room for 5 cells
      {"1{RIGHT}2{RETURN}", "/CA1..B1{RETURN}IV1{RETURN}", "The copy would leave the worksheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    tabulane::HostOptions options;
    options.cell_room = 5;
    Tabulane t(options);
    play(t, c.setup);
    const std::string before = t.host.worksheet().serialize();
    play(t, c.command);
    EXPECT_EQ(t.host.mode(), Mode::error);
    EXPECT_EQ(t.host.error_message(), c.error);
    EXPECT_EQ(t.host.beep_count(), 1);
    EXPECT_EQ(t.host.worksheet().serialize(), before);
    play(t, " ");  // any key clears the error
    EXPECT_EQ(t.host.mode(), Mode::ready);
  }
}

// Every command on the smallest, the usual and a large screen: the layout holds (each row
// its width) and the commands end where they should.
TEST(TabulaneScreenSizes, EveryCommandWorksOnSmallAndLargeScreens) {
  const std::pair<int16_t, int16_t> sizes[] = {{5, 13}, {25, 80}, {60, 200}};
  const char* scripts[] = {
      "1{DOWN}2{DOWN}@SUM({UP}.{UP}){RETURN}",
      "x{RETURN}{ZOOM}{DOWN}{ZOOM}",
      "{F1}q/{F1}q{ESC}",
      "12{RETURN}{F2}{HOME}3{RETURN}{F5}C9{RETURN}",
      "1{RETURN}/C{RETURN}.{DOWN}{DOWN}{RETURN}/M{RETURN}E5{RETURN}",
      "1{RETURN}/WIR{RETURN}/WDC{RETURN}/WCS30{RETURN}/WCR/WGC2{RETURN}/WGRM{F9}",
      "1{RETURN}/RFC{RETURN}{RETURN}/RLR{RETURN}/RNCn{RETURN}{RETURN}/RE{RETURN}",
      "1{RETURN}/GTBA{RETURN}OFtitle{RETURN}V Q",
      "1{RETURN}/GTPA{RETURN}V Q",
      "1{RETURN}/PR{RETURN}Gout{RETURN}Q",
      "/SCB300{RETURN}T Q",
      "1{RETURN}/FSa{RETURN}/FL /FR{RETURN}/FEa{RETURN}Y",
  };
  for (const auto& [rows, cols] : sizes) {
    for (const char* script : scripts) {
      SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols) + ": " + script);
      Tabulane t(screen(rows, cols));
      play(t, script);
      EXPECT_EQ(t.host.mode(), Mode::ready) << t.host.screen_text();
      for (int row = 0; row < rows; ++row) {
        EXPECT_EQ(t.reverse(row).size(), static_cast<size_t>(cols));
      }
    }
  }
}

namespace {

// What the panel says and whether a key beeps, for prompts and moves that once said it
// otherwise: file names in capitals as DOS keeps them, names as the worksheet keeps them,
// a beep at the worksheet's edges, and a chart with nothing to show refused in words.
TEST(TabulaneCommands, PromptsSayNamesAsTheyAreKeptAndEdgesBeep) {
  struct Case {
    const char* keys;
    int row;
    const char* shows;  // the start of that row
    int beeps;
  };
  const Case cases[] = {
      {"/FSmYbud", 1, "Name of file to save: MYBUD ", 0},
      {"1{RETURN}/FSone{RETURN}/FEone{RETURN}", 1, "Erase ONE.WKS? No  Yes", 0},
      {"/RNCtotal{RETURN}", 1, "Enter range for TOTAL: A1", 0},
      {"/GV", 1, "No graph ranges are set.", 1},
      {"{UP}{LEFT}", 0, "A1:", 2},
      {"{F5}IV8192{RETURN}{DOWN}{RIGHT}{UP}", 0, "IV8191:", 2},
      {"{DOWN}{PGUP}{PGUP}", 0, "A1:", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, c.keys);
    EXPECT_EQ(t.row(c.row).substr(0, std::string_view(c.shows).size()), c.shows);
    EXPECT_EQ(t.host.beep_count(), c.beeps);
  }
}

}  // namespace

namespace {

// /D Data as a user types it: Fill from the prompts' answers, Sort by a key with the
// order asked, the level staying open until its Quit, and Go refused until it has what
// it needs.
TEST(TabulaneCommands, DataFillAndSortFromTheMenu) {
  struct Case {
    const char* keys;
    std::vector<std::string> column_a;  // A1 down
    const char* row1;                   // the start of row 1 afterwards
  };
  const Case cases[] = {
      {"/DFA1..A3{RETURN}10{RETURN}5{RETURN}{RETURN}", {"10", "15", "20"}, ""},
      {"/DFA1..A3{RETURN}1{RETURN}x{RETURN}{BS}0.5{RETURN}{RETURN}", {"1", "1.5", "2"}, ""},
      {"3{DOWN}1{DOWN}2{RETURN}/DSDA1..A3{RETURN}PA1{RETURN}D",
       {"3", "1", "2"},
       "Data-Range  Primary-Key"},
      {"3{DOWN}1{DOWN}2{RETURN}/DSDA1..A3{RETURN}PA1{RETURN}DGQ", {"3", "2", "1"}, ""},
      {"3{DOWN}1{DOWN}2{RETURN}/DSDA1..A3{RETURN}PA1{RETURN}AGQ", {"1", "2", "3"}, ""},
      {"3{DOWN}1{RETURN}/DSG", {"3", "1"}, "Set the data range and the primary key first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, c.keys);
    for (size_t row = 0; row < c.column_a.size(); ++row) {
      EXPECT_EQ(entry_at(t, 0, static_cast<int>(row)), c.column_a[row]) << "A" << row + 1;
    }
    EXPECT_TRUE(starts_with(t.row(1), c.row1)) << t.row(1);
  }
}

}  // namespace

namespace {

// Keys that change what the next key does or rewrite the entry: [END] then an arrow or
// [HOME], F4 on the reference being typed or pointed at, [INS] in EDIT, F3's list of names.
TEST(TabulaneCommands, EndF3F4AndInsertAsAUserTypesThem) {
  struct Case {
    const char* keys;
    int row;
    const char* shows;  // the start of that row afterwards
  };
  const std::string block = "1{DOWN}2{DOWN}3{DOWN}{DOWN}{DOWN}6{HOME}";
  const std::string names = "/RNCtot{RETURN}A1..A3{RETURN}";
  const Case cases[] = {
      {"{END}{DOWN}", 0, "A8192:"},  // an empty column: the edge
      {"{END}{RIGHT}", 0, "IV1:"},
      {"{END}{END}{DOWN}", 0, "A2:"},  // a second [END] takes the first back
      {"{END}x", 1, "x"},              // any other key ends the wait and acts as ever
      {"+A1{F4}", 1, "+$A$1"},
      {"+A1{F4}{F4}", 1, "+A$1"},
      {"+A1{F4}{F4}{F4}", 1, "+$A1"},
      {"+A1{F4}{F4}{F4}{F4}", 1, "+A1 "},
      {"@SUM(A1..B2{F4}", 1, "@SUM($A$1..$B$2"},
      {"@SUM{F4}", 1, "@SUM "},  // no reference before it: a beep, nothing changes
      {"+{DOWN}{F4}", 1, "+$A$2"},
      {"+{DOWN}{F4}{DOWN}", 1, "+$A$3"},  // the marks stay while the pointer moves
      {"abcdef{F2}{HOME}{INS}XY", 1, "XYcdef"},
      {"abcdef{F2}{HOME}{INS}{INS}XY", 1, "XYabcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    play(t, c.keys);
    EXPECT_TRUE(starts_with(t.row(c.row), c.shows)) << t.row(c.row);
  }
  for (const auto& [keys, row, shows] : std::vector<std::tuple<std::string, int, std::string>>{
           {block + "{END}{DOWN}", 0, "A3:"},             // along the block
           {block + "{END}{DOWN}{END}{DOWN}", 0, "A6:"},  // across the gap
           {block + "{END}{HOME}", 0, "A6:"},             // the last cell in use
           {block + "{END}", 24, std::string(61, ' ') + "END"},
           {names + "@SUM({F3}{RETURN})", 1, "@SUM(TOT)"},
           {block + names + "/RE{F3}{RETURN}", 3, "1" + std::string(20, ' ')},  // erased by name
           {"abcdef{F2}{HOME}{INS}XY", 24, std::string(61, ' ') + "OVR"},
           {"abcdef{RETURN}{F2}{INS}{ESC}", 24, std::string(80, ' ')},  // OVR goes with the edit
           {"@SUM({F3}", 1, "@SUM("},                                   // no names: a beep
       }) {
    SCOPED_TRACE(keys);
    Tabulane t;
    play(t, keys);
    EXPECT_TRUE(starts_with(t.row(row), shows)) << t.row(row);
  }
}

}  // namespace
