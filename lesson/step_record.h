// Reading one step record (or a menu record) from the open lesson file into the step
// buffers, and the values derived from its header.
#pragma once

#include "host/lesson_format.h"

namespace tutor {

// The 7-byte header: row and cell counts, the reserved word, SEG_COUNT; derives the
// window geometry, SAME_SIZE, LAST_STEP and the protected region. A header with no
// segments is refused (the step could never end).
bool READ_STEP_HEADER();
// Block A into KEY_STREAM and, unless SEG_COUNT is 1, block B into EXPECT_LIST; takes the
// step total from a lesson's first step.
bool READ_KEY_BLOCKS();
// Block C into HILITE_LIST unless SEG_COUNT is 1, block D into PACKED_TEXT, and the
// expansion into TEXT_PAGES (a text that does not expand is refused).
bool READ_SCREEN_BLOCKS();
// Narrows a menu's block A, in place, into the menu descriptor's bytes; false when the
// block holds fewer than the three zero bytes that end it.
bool NARROW_MENU_BLOCK();
// Copies PROMPT_NEXT and PROMPT_END out of the narrowed main-menu descriptor; false, with
// both prompts unchanged, when either is missing its NUL within the descriptor or is
// longer than 79 characters.
bool EXTRACT_PROMPTS();

// The menu descriptor's choice range (valid after NARROW_MENU_BLOCK).
using lesson_format::kChoiceHigh;
using lesson_format::kChoiceLow;
using lesson_format::kPromptsStart;

}  // namespace tutor
