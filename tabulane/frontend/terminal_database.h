// What the terminal database says of the terminal, read through curses' terminfo level.
#pragma once

#include <string>
#include <vector>

namespace tabulane {

// Whether curses can draw Tabulane's screen on a terminal of type `name`, looked up in this
// process without starting curses and without writing anything: setupterm with an error
// return reports an unknown type instead of ending the process. (Starting curses on output
// to nowhere as a probe needed a child process, as ncurses keeps what a failed start
// allocated.)
enum class TerminalFit { usable, unknown, cannot_place_cursor };
TerminalFit look_up_terminal(const std::string& name);

// The codes curses decodes the database's key capabilities into (its standard ones and the
// database's own, such as kRIT5), each once. Needs curses started. One look-up a
// capability: asking curses for every possible code instead (keybound) searches all its
// bound sequences for each, about a millisecond at every start.
std::vector<int> database_key_codes();

}  // namespace tabulane
