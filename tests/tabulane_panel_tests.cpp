// The control panel on its own, over a screen of its own: choosing, prompting, the keys it
// reads through the menu's key vector, and the rows PANEL_PUSH keeps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tabulane/panel/panel.h"
#include "tabulane/screen/screen.h"
#include "text/keys.h"

namespace {

namespace keys = tabulane::keys;
using tabulane::Panel;
using tabulane::PanelChoice;

// A screen whose vectors write the buffer, and a menu key reader that hands out the keys a
// test queued; a test that runs out of keys fails rather than waits.
struct PanelBench {
  // The member initialisers have already run when this body starts, so screen and panel were
  // handed vars before its fields had values. The sizes and vectors are therefore filled in here,
  // ahead of the first clear() of either. The screen is 6 rows of 40 cells, which makes NCHARS
  // 240.
  PanelBench() {
    vars.NSROWS = 6;
    vars.NSCOLS = 40;
    vars.NCHARS = 240;
    vars.TDWRITEA = reinterpret_cast<tutor_abi::AnyRoutine>(&write_bytes);
    vars.TDCURSOR = reinterpret_cast<tutor_abi::AnyRoutine>(&ignore);
    routines[tutor_abi::kVectorKeyReader] = reinterpret_cast<tutor_abi::AnyRoutine>(&next_key);
    vars.VECTOR = routines.data();
    screen.clear();
    // As the host draws it: the description while there is one, else the column letters.
    panel.set_row_above_grid([this] {
      if (panel.describing()) {
        panel.draw_description();
      } else {
        ++letters_drawn;
      }
    });
    panel.set_help(
        [this](const std::string& title, const std::string&) { helps.push_back(title); });
    panel.clear();
  }
  static uint16_t write_bytes(tutor_abi::HostContext context, int16_t position, uint16_t count,
                              const uint8_t* source, uint16_t) {
    static_cast<PanelBench*>(context)->screen.write_bytes(position, count, source);
    return 0;
  }
  static uint16_t ignore(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
    return 0;
  }
  static tutor_abi::KeyWords next_key(tutor_abi::HostContext context) {
    auto& self = *static_cast<PanelBench*>(context);
    if (self.keys.empty()) {
      // ADD_FAILURE marks the test as failed but does not leave the function, so a key still has
      // to be returned. ESCAPE lets a waiting choice or prompt end instead of asking for ever.
      ADD_FAILURE() << "the panel read more keys than were typed";
      return {keys::kEscape, 0};
    }
    const uint16_t key = self.keys.front();
    self.keys.pop_front();
    // The command is cancelled from inside the read, and a key comes back all the same. The panel
    // must throw that 'x' away: no choice in the table starts with x, so acting on it would beep,
    // and the case expects no beep.
    if (key == kClear) {  // stands for a CLEAR while the read waited
      self.panel.cancel_command();
      return {'x', 0};
    }
    return {key, 0};
  }
  void type(std::initializer_list<uint16_t> typed) { keys.insert(keys.end(), typed); }
  void type(const std::string& text) {  // '\r' stands for RETURN
    for (char c : text) keys.push_back(c == '\r' ? keys::kReturn : static_cast<uint8_t>(c));
  }

  static constexpr uint16_t kClear = 0xFFFF;
  // Declaration order is construction order: screen is built from vars, and panel from vars,
  // screen, window and quit, so those stay above it. VECTOR points into routines, so a bench must
  // not be copied or moved.
  tabulane::HostVariables vars;
  tabulane::WindowRecord window;
  std::array<tutor_abi::AnyRoutine, 8> routines{};
  bool quit = false;
  tabulane::Screen screen{vars, this};
  Panel panel{vars, screen, window, quit};
  std::deque<uint16_t> keys;
  int letters_drawn = 0;
  std::vector<std::string> helps;
};

TEST(TabulanePanel, ChoosingByLetterHighlightAndReturnAndWhatDoesNotChoose) {
  const PanelChoice choices[] = {
      {"Copy", "Copy a range"},
      {"Graph", "Draw a chart", "", false, "No graphics driver", "--no-graphics"},
      {"Quit", "End"},
  };
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    int chosen;
    int beeps;
  } cases[] = {
      {"a letter", {'q'}, 2, 0},
      {"RETURN takes the highlighted one", {keys::kRight, keys::kRight, keys::kReturn}, 2, 0},
      {"LEFT wraps round to the last", {keys::kLeft, keys::kReturn}, 2, 0},
      {"END, then HOME", {keys::kEnd, keys::kHome, keys::kReturn}, 0, 0},
      {"a letter no choice starts with beeps", {'z', 'c'}, 0, 1},
      {"an unavailable choice beeps and stays", {'g', keys::kReturn, 'c'}, 0, 2},
      {"ESCAPE", {keys::kEscape}, Panel::kNotChosen, 0},
      {"a CLEAR while waiting", {PanelBench::kClear}, Panel::kNotChosen, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PanelBench b;
    b.panel.begin_command();
    b.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(b.panel.choose(choices), c.chosen);
    // In the unavailable case 'g' moves the highlight as well as beeping. Had it stayed on Copy,
    // RETURN would have chosen index 0 after one beep and left 'c' in the queue. RETURN on Graph
    // beeps a second time, and 'c' then chooses.
    EXPECT_EQ(b.screen.beep_count(), c.beeps);
    EXPECT_TRUE(b.keys.empty());
    EXPECT_EQ(b.panel.keys_read(), static_cast<int64_t>(c.keys.size()));
  }
}

TEST(TabulanePanel, TheChoicesShowOnRowOneAndTheHighlightedOnesDescriptionAboveTheGrid) {
  PanelBench b;
  const PanelChoice choices[] = {
      {"Copy", "Copy a range"},
      {"Graph", "Draw", "", false, "No graphics driver", "--no-graphics"}};
  b.type({keys::kRight, keys::kHelp, keys::kEscape});
  b.panel.choose(choices, "Do: ");
  EXPECT_EQ(b.screen.row_text(1), "Do: Copy  Graph                         ");
  // A row takes 41 characters of the map, 40 cells and a separator, so row 1 starts at 41. The
  // prompt, Copy and two blanks fill 4 + 4 + 2 = 10 cells, and the highlight covers the 5 of
  // Graph.
  EXPECT_EQ(b.screen.attribute_map().substr(41, 40),
            std::string(10, '.') + "RRRRR" + std::string(25, '.'));
  EXPECT_EQ(b.screen.row_text(2), "No graphics driver                      ");
  EXPECT_EQ(b.helps, std::vector<std::string>{"Graph"});
  b.panel.end_description();  // the column letters again
  EXPECT_FALSE(b.panel.describing());
  EXPECT_EQ(b.letters_drawn, 1);
}

TEST(TabulanePanel, PromptsReplaceTheOfferedAnswerAndKeepItsLength) {
  struct Case {
    const char* what;
    std::string initial, typed;
    // nullopt is ESCAPE. An empty string is an answer, as when BACKSPACE clears the offer and
    // RETURN takes what is left.
    std::optional<std::string> answer;
  } cases[] = {
      {"RETURN takes the offer", "A1", "\r", "A1"},
      {"the first character replaces it", "A1", "B7\r", "B7"},
      {"a first BACKSPACE clears it", "NAME", "\b\r", ""},
      {"later BACKSPACEs take one back", "", "abc\b\r", "ab"},
      {"ESCAPE", "A1", "x\x1b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PanelBench b;
    for (char ch : c.typed) {
      b.keys.push_back(ch == '\r'     ? keys::kReturn
                       : ch == '\b'   ? keys::kBackspace
                       : ch == '\x1b' ? keys::kEscape
                                      : static_cast<uint8_t>(ch));
    }
    EXPECT_EQ(b.panel.prompt_text("Name: ", c.initial), c.answer);
  }
  PanelBench b;
  // The two characters past the limit beep and are dropped, and RETURN then takes the rest.
  b.type(std::string(Panel::kLongestAnswer + 2, 'x'));
  b.type({keys::kReturn});
  EXPECT_EQ(b.panel.prompt_text("", ""), std::string(Panel::kLongestAnswer, 'x'));
  EXPECT_EQ(b.screen.beep_count(), 2);
}

TEST(TabulanePanel, ANumberOutOfBoundsBeepsAndIsAskedForAgainAsTyped) {
  PanelBench b;
  b.type("300\r30\r");  // "300" is offered again, and replaced by what is typed next
  // 300 is above the upper bound of 240, so the first RETURN beeps and asks again. The 3 of 30
  // then replaces the whole offer; added to it, the answer would read 30030.
  EXPECT_EQ(b.panel.prompt_number("Width: ", 9, 1, 240), 30);
  EXPECT_EQ(b.screen.beep_count(), 1);
  b.type("x\r");
  b.type({keys::kEscape});
  EXPECT_EQ(b.panel.prompt_number("Width: ", 9, 1, 240), std::nullopt);
}

TEST(TabulanePanel, PushKeepsRowsZeroAndOneSixteenDeepAndPopPutsThemBack) {
  PanelBench b;
  for (int i = 0; i < 17; ++i) {  // the 17th push is not kept
    b.panel.set_text("panel " + std::to_string(i));
    b.panel.push();
  }
  b.panel.set_text("after");
  // Sixteen pops run back from panel 15 to panel 0. Had the 17th push been kept, or pushed the
  // oldest out, the last of them would show panel 1.
  for (int i = 0; i < 16; ++i) b.panel.pop();
  EXPECT_EQ(b.screen.row_text(1).substr(0, 8), "panel 0 ");
  b.panel.set_text("after");
  b.panel.pop();  // an empty stack: nothing changes
  EXPECT_EQ(b.screen.row_text(1).substr(0, 5), "after");
}

}  // namespace
