// Packed window text (block D) into ready-to-dump screen pages.
#pragma once

namespace tutor {

// Expands PACKED_TEXT (its first PACKED_TEXT_LEN bytes) into SEG_COUNT pages in
// TEXT_PAGES, laid out for SCREEN_COLS columns with the window's side borders in place.
// Each page is a length word and that many cells. False, with TEXT_PAGES_LEN 0, when the
// text does not make SEG_COUNT complete pages within its bytes, when the pages would not
// fit TEXT_PAGES, or when the screen is too narrow for a text column.
bool EXPAND_TEXT();

}  // namespace tutor
