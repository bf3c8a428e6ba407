// The tutorial's message lines (the window's bottom border row and the two rows above it),
// the fixed message texts, and the reader of the user's own keys.
#pragma once

#include <cstdint>

namespace tutor {

// Fixed messages, each with the length it is centred by.
struct Message {
  const char* text;
  int16_t length;
};
namespace msg {
inline constexpr Message kRemoveDisk{
    "Remove disk with Tutorial program; insert disk with Tutorial lessons.", 69};
inline constexpr Message kThenReturn{"Then press [RETURN] to continue.", 32};
inline constexpr Message kKeepWorksheet{
    "To keep your current worksheet, save it with [SERVICES] File Save.", 66};
inline constexpr Message kWorksheetPrompt{
    "Press [ESCAPE] to return to worksheet, or press [RETURN] to continue.", 69};
inline constexpr Message kWorksheetNotFound{"Lesson worksheet not found.", 27};
inline constexpr Message kNoAsyncDriver{"Current driver set has no asynchronous driver.", 46};
inline constexpr Message kNoGraphicsDriver{"Current driver set has no graphics driver.", 42};
inline constexpr Message kEscapeToMainMenu{"Press [ESCAPE] to return to Main menu.", 38};
inline constexpr Message kLeavePractice{"Hold down [CONTROL] and press z to leave ON YOUR OWN.",
                                        53};
inline constexpr Message kCannotReinvoke{"Tutorial cannot be re-invoked.", 30};
inline constexpr Message kEscapeToPractice{"Press [ESCAPE] to return to ON YOUR OWN.", 40};
inline constexpr Message kWrongDriverSet{"Tutorial doesn't work with current driver set.", 46};
inline constexpr Message kEscapeToHost{"Press [ESCAPE] to return to Tabulane.", 37};
inline constexpr Message kInsufficientMemory{"Insufficient memory to run this lesson.", 39};
inline constexpr Message kZoomRefused{"[Zoom] does not work in Tutorial.", 33};
inline constexpr Message kHelpRefused{"[Help] does not work in Tutorial.", 33};
// The four texts with fields filled in place live in the module state (FilledMessages);
// their lengths:
inline constexpr int16_t kMissingMenuLength = 38;
inline constexpr int16_t kMissingLessonLength = 34;
inline constexpr int16_t kReadErrorMenuLength = 39;
inline constexpr int16_t kReadErrorLessonLength = 54;
}  // namespace msg

// Puts the cursor where a text of that length starts when centred on the row: column
// (SCREEN_COLS - length) / 2 rounded down, or column 0 for a text wider than the screen.
void CENTRE_CURSOR(int16_t length, int16_t row);
// Centred in reverse video on BORDER_ROW, then the attribute back to normal.
void SAY_BORDER(const char* text, int16_t length);
// The same on BORDER_ROW - 1.
void SAY_ABOVE(const char* text, int16_t length);
// Blanks the host rows above the window, then centred in reverse video on BORDER_ROW - 2;
// leaves the attribute at reverse video.
void SAY_HIGH(const char* text, int16_t length);
// SAY_BORDER, then one key from USER_KEY, which it returns.
uint16_t ASK_BORDER(const char* text, int16_t length);
// Blanks count centred cells of BORDER_ROW - 1.
void UNSAY_ABOVE(int16_t count);
// Redraws the window's plain bottom border.
void DRAW_SEPARATOR();
// Blanks host rows 2 to TOP_ROW - 1.
void ERASE_HOST_ROWS();

inline void SAY_BORDER(const Message& m) {
  SAY_BORDER(m.text, m.length);
}
inline void SAY_ABOVE(const Message& m) {
  SAY_ABOVE(m.text, m.length);
}
inline void SAY_HIGH(const Message& m) {
  SAY_HIGH(m.text, m.length);
}
inline uint16_t ASK_BORDER(const Message& m) {
  return ASK_BORDER(m.text, m.length);
}

// Waits for and returns the next usable key the user types, through the host's own
// keyboard routines. REQUIRES: the hooks are installed.
uint16_t USER_KEY();
// Reads and throws away every key already typed. REQUIRES: the hooks are installed.
void DRAIN_KEYS();

}  // namespace tutor
