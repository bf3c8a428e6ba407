// The lesson driver: everything the tutorial does between two keys of the host.
#pragma once

#include <cstdint>

namespace tutor {

// Runs the menu, starts lessons, loads and plays steps, ends steps and runs practice, then
// returns one key word for the host. Called by KBREAD_HOOK at a driver word of the stream
// and for every read during practice, and once by INVOKE.
uint16_t LESSON_DRIVER();

// What NEXT_STREAM_WORD returns when the step's stream has no more words: the step was
// malformed (fewer segment ends than pages); the driver ends the step.
inline constexpr uint32_t kStreamExhausted = 0x10000;

// Takes the next word of KEY_STREAM (a pause word is carried out here and reads as
// 0x00FF); kStreamExhausted past the end of the stream the step read.
uint32_t NEXT_STREAM_WORD();
// Shows the window and the revealed pages again with their highlights; true when its
// page loop reached the step's last page, which ends the step.
bool REPLAY_STEP();
// The end of every driver call that returns outside practice.
void HAND_BACK();
// Takes the host's screen size once per load of the module.
void CAPTURE_GEOMETRY();
// Redraws the bottom line of the host's window and updates the screen.
void REFRESH_BOTTOM();

}  // namespace tutor
