// The main menu of topics and each topic's sub-menu of lessons.
#pragma once

#include <cstdint>

namespace tutor {

enum class MenuOutcome { lesson_chosen, leave };

// Shows the menu of the current level, reads the choice, and either opens the chosen
// lesson (open, nothing read yet, LAST_STEP 0, MENU_LEVEL 2, read positions rewound) or
// leaves the tutorial (LEAVE_TUTORIAL has run).
MenuOutcome MENU();

// A choice read by MENU_CHOICE: back ([ESCAPE] in a sub-menu), leave (the main menu's
// last choice; LEAVE_TUTORIAL has run), or a valid choice character.
struct MenuChoice {
  enum Kind { back, leave, choice } kind;
  uint8_t character;
};
MenuChoice MENU_CHOICE();

// True when a typed key gives the highest choice of the narrowed menu descriptor in
// KEY_STREAM: MENU_CHOICE compares the host's upper case of a key's low byte with it, and in
// the main menu it is the only way out, so a main menu whose highest choice no key gives
// would shut the user in. No key gives a control byte or 0x7F, nor a byte the host's
// TOUPPER never yields (a lower-case letter).
bool LEAVE_CHOICE_TYPEABLE();

// Puts the host back and marks the host's call chain for abandonment (ABORT_PENDING).
void LEAVE_TUTORIAL();
// Tells the user the file of LESSON_ID is missing and waits for a key, which it returns.
uint16_t MISSING_PROMPT();

}  // namespace tutor
