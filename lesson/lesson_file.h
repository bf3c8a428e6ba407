// The one open lesson file: opened by its two id characters, read strictly forward through
// a single 128-byte record buffer, closed. Read errors are reported to the user here.
#pragma once

#include <cstdint>

namespace tutor {

// Opens TUTOR_<first><second>.LSN on the current drive and directory. On failure nothing
// is shown; LESSON_ID holds the id tried either way.
bool OPEN_LESSON(uint8_t first, uint8_t second);
// Closes the file and leaves the record buffer used up.
void CLOSE_LESSON();
// Copies the next count bytes of the file to destination. On a read error the user has
// been told (REPORT_READ_ERROR) and the bytes read so far stay in destination.
bool READ_BYTES(uint8_t* destination, uint16_t count);
bool READ_BYTE(uint8_t* destination);
// A little-endian word.
bool READ_WORD(uint16_t* destination);
// A length-prefixed block, stored from destination's first byte on (over its length word).
// A block longer than capacity is refused like a read error, before any of it is stored;
// length receives the block's length.
bool READ_BLOCK(uint8_t* destination, uint16_t capacity, uint16_t* length);
// Reads the next record into REC_BUF.
bool REFILL_RECORD();
// The current drive's letter, lower case.
uint8_t DRIVE_LETTER();

// What a read error in the open file, or a record refused as malformed, shows: for a
// lesson or sub-menu file the file is closed and the user answers the lesson read-error
// message; for the main menu file the menu read-error message is shown and the user
// answers the prompt to return to Tabulane. The key is kept in READ_ERROR_KEY. Always
// returns false, for callers to pass on.
bool REPORT_READ_ERROR();

}  // namespace tutor
