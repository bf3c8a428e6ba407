// The control panel: the rows above the worksheet window where the host talks with the
// user. Row 1 shows a menu level's choices, the entry being typed, a prompt or a notice;
// the row above the grid shows, while a menu level or a chooser is up, the description of
// the highlighted choice instead of the column letters. The panel chooses from a list of
// choices, prompts for text, numbers and names, and keeps the rows PANEL_PUSH saves.
//
// Keys come through the host's keyboard vectors (KBREAD, and entry 5 of the VECTOR table
// for the menu), counted, with a VIDEO_SYNC before each read, so a module hooked into them
// sees every key the panel reads. A command in progress ends at its next key once CLEAR,
// an ABORT_FLAG or a quit asked for it (cancelled()).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/abi.h"
#include "tabulane/screen/screen.h"
#include "tabulane/variables.h"

namespace tabulane {

// One choice the panel offers: its first letter chooses it.
struct PanelChoice {
  const char* name;
  const char* description = "";  // shown above the grid while it is highlighted
  std::string_view help = "";    // more for its help screen
  // Not available: `unavailable` is its description, choosing it beeps, and its help says
  // which start-up option took its driver away.
  bool available = true;
  const char* unavailable = "";
  const char* missing_option = "";
  std::string_view help_more = {};  // the rest of its help, after `help`
};

// What a name chooser lists: its description row and its help speak of files or of range
// names.
enum class ChooserList { worksheet_files, range_names };

class Panel {
 public:
  // `quit` is the host's: a quit asked for ends the command in progress too. `window` says
  // which row is above the grid.
  Panel(HostVariables& vars, Screen& screen, const WindowRecord& window, const bool& quit);
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // What the panel needs of the rest of the host: the row above the grid drawn as it is
  // without a description (the column letters), and a help screen over the whole screen.
  void set_row_above_grid(std::function<void()> draw) { draw_row_above_grid_ = std::move(draw); }
  void set_help(std::function<void(const std::string& title, const std::string& text)> show) {
    show_help_ = std::move(show);
  }

  // --- row 1 ---
  void set_cells(std::vector<uint8_t> cells);  // unset cells (attribute 0) become blanks
  void set_text(const std::string& text);
  void draw() const;  // row 1 as last set; nothing while hidden
  // Zoomed, the grid has the panel's rows: nothing of the panel is drawn.
  void set_hidden(bool hidden) { hidden_ = hidden; }
  bool hidden() const { return hidden_; }
  // True while row 1 shows something in its first column (a notice, say).
  bool starts_with_text() const { return !line_.empty() && line_[0] != ' '; }

  // --- the row above the grid ---
  // Shows `text` there (an empty one as a blank line); end_description() gives the row
  // back to the column letters, forget_description() without drawing it.
  void set_description(std::string_view text);
  void end_description();
  void forget_description() { description_.clear(); }
  bool describing() const { return !description_.empty(); }
  // Draws the description there, as set_description() did.
  void draw_description();

  // --- PANEL_PUSH and PANEL_POP: rows 0 and 1 kept and put back, 16 deep ---
  void push();
  void pop();

  // --- keys ---
  tutor_abi::KeyWords read_key();       // through the KBREAD vector
  tutor_abi::KeyWords read_menu_key();  // through VECTOR entry 5
  // Keys read so far by either: the keys the host acted on, typed or fed by the tutorial.
  int64_t keys_read() const { return keys_read_; }

  // --- the command in progress ---
  void begin_command() {
    in_command_ = true;
    cancel_ = false;
  }
  void end_command() {
    in_command_ = false;
    cancel_ = false;
  }
  bool in_command() const { return in_command_; }
  void cancel_command() {  // CLEAR
    if (in_command_) cancel_ = true;
  }
  void forget_cancel() { cancel_ = false; }
  bool cancelled() const { return cancel_ || vars_.ABORT_FLAG || quit_; }

  // --- choosing and prompting ---
  static constexpr int kNotChosen = -1;
  // Shows the choices on row 1 after `prompt` and the highlighted one's description above
  // the grid, and reads menu keys until one is chosen (its index) or [ESCAPE] or a cancel
  // (kNotChosen). [Help] shows the highlighted choice's help.
  int choose(std::span<const PanelChoice> choices, const std::string& prompt = "");
  int choose(const std::vector<std::string>& names, const std::string& prompt = "");
  // A prompt's typing: [BACKSPACE] takes back a character, a character is added (the first
  // one typed replaces the answer offered, `untouched`); past kLongestAnswer it beeps.
  // False for a key that is neither.
  // With `capitals`, a letter is added as a capital (a file name, as DOS keeps it).
  bool type_into_answer(std::string& text, bool& untouched, uint16_t key, bool capitals = false);
  static constexpr size_t kLongestAnswer = 64;
  // The answer typed after `prompt`, `initial` offered; nullopt for [ESCAPE] or a cancel.
  // A file name prompt shows letters as capitals, as they are stored.
  enum class Letters { as_typed, capitals };
  std::optional<std::string> prompt_text(const std::string& prompt, const std::string& initial,
                                         Letters letters = Letters::as_typed);
  // A whole number from `low` to `high`; out of bounds beeps and asks again.
  std::optional<int> prompt_number(const std::string& prompt, int offered, int low, int high);
  // A name prompt listing `names` above the grid: the arrows choose one, typing replaces it.
  std::optional<std::string> prompt_name(const std::string& prompt, const std::string& initial,
                                         const std::vector<std::string>& names,
                                         ChooserList listed = ChooserList::worksheet_files);

  // Back to an empty row 1 (the host's start).
  void clear();

  // --- long work ---
  // Shows `text` on row 1 over what the panel holds (nothing while hidden); the next key
  // read draws the panel's own row 1 again.
  void show_progress(const std::string& text);

 private:
  int description_row() const { return window_.top_row - 1; }

  HostVariables& vars_;
  Screen& screen_;
  const WindowRecord& window_;
  const bool& quit_;
  std::function<void()> draw_row_above_grid_;
  std::function<void(const std::string&, const std::string&)> show_help_;

  std::vector<uint8_t> line_;  // row 1 as last set
  std::vector<std::array<std::vector<uint8_t>, 2>> stack_;
  std::string description_;  // above the grid while a menu level shows; empty: column letters
  std::vector<uint8_t> description_cells_;
  bool hidden_ = false;
  bool progress_shown_ = false;  // row 1 shows show_progress()'s line, not line_
  int64_t keys_read_ = 0;
  bool in_command_ = false;
  bool cancel_ = false;  // CLEAR: the command in progress ends at its next key
};

}  // namespace tabulane
