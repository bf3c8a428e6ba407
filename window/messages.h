// The tutorial's message lines (the window's bottom border row and the two rows above it),
// the fixed message texts, and the reader of the user's own keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/lesson_format.h"
#include "host/module_state.h"

namespace tutor {

// Fixed messages, each with the length it is centred by: its text's own.
struct Message {
  template <size_t N>
  constexpr Message(const char (&literal)[N])
      : text(literal), length(static_cast<int16_t>(N - 1)) {}
  const char* text;
  int16_t length;
};
namespace msg {
inline constexpr Message kRemoveDisk{
    "Remove disk with Tutorial program; insert disk with Tutorial lessons."};
inline constexpr Message kThenReturn{"Then press [RETURN] to continue."};
inline constexpr Message kKeepWorksheet{
    "To keep your current worksheet, save it with [SERVICES] File Save."};
inline constexpr Message kWorksheetPrompt{
    "Press [ESCAPE] to return to worksheet, or press [RETURN] to continue."};
inline constexpr Message kWorksheetNotFound{"Lesson worksheet not found."};
inline constexpr Message kNoAsyncDriver{"Current driver set has no asynchronous driver."};
inline constexpr Message kNoGraphicsDriver{"Current driver set has no graphics driver."};
inline constexpr Message kEscapeToMainMenu{"Press [ESCAPE] to return to Main menu."};
inline constexpr Message kLeavePractice{"Hold down [CONTROL] and press z to leave ON YOUR OWN."};
inline constexpr Message kCannotReinvoke{"Tutorial cannot be re-invoked."};
inline constexpr Message kEscapeToPractice{"Press [ESCAPE] to return to ON YOUR OWN."};
inline constexpr Message kWrongDriverSet{"Tutorial doesn't work with current driver set."};
inline constexpr Message kEscapeToHost{"Press [ESCAPE] to return to Tabulane."};
inline constexpr Message kInsufficientMemory{"Insufficient memory to run this lesson."};
inline constexpr Message kZoomRefused{"[Zoom] does not work in Tutorial."};
inline constexpr Message kHelpRefused{"[Help] does not work in Tutorial."};
static_assert(kHelpRefused.length == kZoomRefused.length);
// What lesson files keep clear of on a menu's message rows is the longest of these.
static_assert(kNoAsyncDriver.length == lesson_format::kMenuMessageChars);
static_assert(kNoGraphicsDriver.length <= lesson_format::kMenuMessageChars);

// The four texts with fields filled in place live in the module state (FilledMessages).
// Their lengths and the places of their fields come from the texts as loaded: the drive
// letter follows "drive ", the lesson id "lesson ".
inline constexpr FilledMessages kLoadedTexts{};

template <size_t N>
constexpr int16_t text_length(const std::array<char, N>&) {
  return static_cast<int16_t>(N - 1);
}
// The offset just after `label` in the text; -1 when it is not there.
template <size_t N>
constexpr int field_after(const std::array<char, N>& text, std::string_view label) {
  for (size_t i = 0; i + label.size() < N; ++i) {
    if (std::string_view(text.data() + i, label.size()) == label)
      return static_cast<int>(i + label.size());
  }
  return -1;
}

inline constexpr int16_t kMissingMenuLength = text_length(kLoadedTexts.MISSING_MENU);
inline constexpr int16_t kMissingLessonLength = text_length(kLoadedTexts.MISSING_LESSON);
inline constexpr int16_t kReadErrorMenuLength = text_length(kLoadedTexts.READ_ERROR_MENU);
inline constexpr int16_t kReadErrorLessonLength = text_length(kLoadedTexts.READ_ERROR_LESSON);

inline constexpr int kMissingMenuDrive = field_after(kLoadedTexts.MISSING_MENU, "drive ");
inline constexpr int kMissingLessonDrive = field_after(kLoadedTexts.MISSING_LESSON, "drive ");
inline constexpr int kMissingLessonId = field_after(kLoadedTexts.MISSING_LESSON, "lesson ");
inline constexpr int kReadErrorMenuDrive = field_after(kLoadedTexts.READ_ERROR_MENU, "drive ");
inline constexpr int kReadErrorLessonDrive = field_after(kLoadedTexts.READ_ERROR_LESSON, "drive ");
inline constexpr int kReadErrorLessonId = field_after(kLoadedTexts.READ_ERROR_LESSON, "lesson ");
// Every field lies inside its text: one letter, or the id's two characters.
static_assert(kMissingMenuDrive >= 0 && kMissingMenuDrive < kMissingMenuLength);
static_assert(kMissingLessonDrive >= 0 && kMissingLessonDrive < kMissingLessonLength);
static_assert(kMissingLessonId >= 0 && kMissingLessonId + 1 < kMissingLessonLength);
static_assert(kReadErrorMenuDrive >= 0 && kReadErrorMenuDrive < kReadErrorMenuLength);
static_assert(kReadErrorLessonDrive >= 0 && kReadErrorLessonDrive < kReadErrorLessonLength);
static_assert(kReadErrorLessonId >= 0 && kReadErrorLessonId + 1 < kReadErrorLessonLength);
static_assert(kMissingMenuLength <= lesson_format::kMenuMessageChars);
static_assert(kMissingLessonLength <= lesson_format::kMenuMessageChars);
static_assert(kReadErrorMenuLength <= lesson_format::kMenuMessageChars);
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
