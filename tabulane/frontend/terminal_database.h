// What the terminal database says of the terminal, read through curses' terminfo level.
#pragma once

#include <string>

namespace tabulane {

// Whether curses can draw Tabulane's screen on a terminal of type `name`, looked up in this
// process without starting curses and without writing anything: setupterm with an error
// return reports an unknown type instead of ending the process. (Starting curses on output
// to nowhere as a probe needed a child process, as ncurses keeps what a failed start
// allocated.)
enum class TerminalFit { usable, unknown, cannot_place_cursor };
TerminalFit look_up_terminal(const std::string& name);

// Has curses leave undecoded every key sequence of the database's key capabilities (its
// standard ones and the database's own, such as kRIT5) that it would decode into a code
// `keep` refuses: such a sequence then reaches the program as its characters. Needs
// curses started. Each sequence is taken off on its own (define_key with no code), a walk
// along the sequence; turning its code off (keyok) or asking curses for every possible
// code (keybound) searches all the bound sequences for each, over a millisecond a start.
void leave_keys_undecoded(bool (*keep)(int code));

}  // namespace tabulane
