// Choosing from a list of choices and prompting for text, numbers and names on row 1.
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "tabulane/panel/panel.h"
#include "text/keys.h"

namespace tabulane {

namespace {

constexpr const char* kPromptHelp =
    "Type the answer; the first character typed replaces the answer offered, BACKSPACE takes "
    "back a character. RETURN accepts the answer, ESC goes back to the menu.";

constexpr const char* kFileChooserHelp =
    "Type the file name, or choose one of the worksheet files listed on the row below with the "
    "arrows, HOME and END; the first character typed replaces the name offered, BACKSPACE "
    "takes back a character. RETURN accepts the name, ESC goes back to the menu.";

constexpr const char* kRangeNameChooserHelp =
    "Type the range name, or choose one of the range names listed on the row below with the "
    "arrows, HOME and END; the first character typed replaces the name offered, BACKSPACE "
    "takes back a character. RETURN accepts the name, ESC goes back to the menu. Range Name "
    "Create defines names.";

// Folds only ASCII letters: 'q' (0x71) becomes 'Q' (0x51). The cast drops the high byte, so
// callers must pass a key below 0x100.
char upper(uint16_t key) {
  const char c = static_cast<char>(key);
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

// A whole number typed at a prompt, or nullopt.
std::optional<int> whole_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int number = 0;
  // from_chars takes a leading minus but no plus, and reports a number too large for int as an
  // error. It stops at the first character that does not fit, so "12x" is refused by the end
  // check, while " 12 " gives 12 once its blanks are trimmed.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

int Panel::choose(const std::vector<std::string>& names, const std::string& prompt) {
  std::vector<PanelChoice> choices;
  // Each choice only points into its name's characters; `names` outlives the call, so the pointers
  // stay good. With no description given, the row above the grid shows blank.
  for (const std::string& name : names) choices.push_back({name.c_str()});
  return choose(choices, prompt);
}

// Each pass of the loop redraws both rows from `highlighted`, then acts on one key, so a key that
// moves the highlight only has to change the index. The list must hold at least one choice: the
// highlighted one is read before any key is.
int Panel::choose(std::span<const PanelChoice> choices, const std::string& prompt) {
  const int count = static_cast<int>(choices.size());
  int highlighted = 0;
  while (true) {
    // Row 1: the prompt, then the choices two blanks apart, the highlighted one reversed.
    std::vector<uint8_t> cells;
    cells.reserve(static_cast<size_t>(vars_.NSCOLS) * 2);  // what the row holds, in one go
    auto put = [&](std::string_view text, uint8_t attribute) {
      for (char c : text) {
        cells.push_back(static_cast<uint8_t>(c));
        cells.push_back(attribute);
      }
    };
    put(prompt, kNormal);
    int cursor_column = 0;
    for (int i = 0; i < count; ++i) {
      if (i > 0) put("  ", kNormal);
      // Two bytes make one column: after a 9-letter first choice and two blanks there are 22
      // bytes, so a highlighted second choice puts the cursor at column 11.
      if (i == highlighted) cursor_column = static_cast<int>(cells.size() / 2);
      put(choices[i].name, i == highlighted ? vars_.IVIDEO : kNormal);
    }
    set_cells(std::move(cells));
    const PanelChoice& shown = choices[highlighted];
    set_description(shown.available ? shown.description : shown.unavailable);
    // Cells past the right edge are cut by set_cells(), so the cursor is held at the last column
    // when the highlighted choice lies beyond it.
    screen_.set_cursor(std::min<int>(cursor_column, vars_.NSCOLS - 1), 1);

    const uint16_t key = read_menu_key().key;
    // Asked after the read, since a cancel may come while the panel waits; the key that ended the
    // wait is then dropped.
    if (cancelled()) return kNotChosen;
    switch (key) {
      case keys::kEscape:
        return kNotChosen;
      case keys::kLeft:
        // Adding count before the subtraction keeps the remainder from going negative: with 3
        // choices, left from 0 gives (0 + 2) % 3 = 2, the last one.
        highlighted = (highlighted + count - 1) % count;
        continue;
      case keys::kRight:
      case keys::kSpace:
        highlighted = (highlighted + 1) % count;
        continue;
      case keys::kHome:
        highlighted = 0;
        continue;
      case keys::kEnd:
        highlighted = count - 1;
        continue;
      case keys::kHelp: {
        if (!show_help_) continue;
        // A choice its driver is missing for says why it cannot be chosen, not what it does.
        if (!shown.available) {
          show_help_(shown.name, std::string(shown.unavailable) +
                                     ", so choosing it only beeps. "
                                     "Start Tabulane without " +
                                     shown.missing_option + " to use it.");
        } else {
          std::string help = std::string(shown.description) + ". ";
          help += shown.help;
          help += shown.help_more;
          show_help_(shown.name, help);
        }
        continue;
      }
      default:
        break;
    }
    int chosen = -1;
    if (key == keys::kReturn) chosen = highlighted;
    // Larger key codes are kept out because upper() looks only at the low byte: 0x141 would pass
    // for 'A'. The typed letter is raised but the name's is not, so a name must start with a
    // capital to be chosen by letter. The first match wins when two share one.
    if (key < 0x100) {
      for (int i = 0; i < count && chosen < 0; ++i) {
        if (upper(key) == choices[i].name[0]) chosen = i;
      }
    }
    if (chosen >= 0) {
      if (choices[chosen].available) return chosen;
      // Moving the highlight makes the next pass show the `unavailable` text; control then falls
      // through to the same beep as a key that matches nothing.
      highlighted = chosen;  // not available here: it says so, with a beep
    }
    screen_.beep();
  }
}

std::optional<std::string> Panel::prompt_text(const std::string& prompt, const std::string& initial,
                                              Letters letters) {
  std::string text = initial;
  bool untouched = true;  // the first character typed replaces the default
  // Gives the row above the grid back to the column letters, as a menu's description may still be
  // there.
  end_description();
  while (true) {
    set_text(prompt + text);
    screen_.set_cursor(
        std::min<int>(static_cast<int>(prompt.size() + text.size()), vars_.NSCOLS - 1), 1);
    const uint16_t key = read_menu_key().key;
    if (cancelled()) return std::nullopt;
    if (key == keys::kEscape) return std::nullopt;
    if (key == keys::kHelp) {
      if (show_help_) show_help_("Prompt", kPromptHelp);
      continue;
    }
    if (key == keys::kReturn) return text;
    // The result is not needed: a key that is not typing changes nothing, and the row is simply
    // drawn again.
    type_into_answer(text, untouched, key, letters == Letters::capitals);
  }
}

bool Panel::type_into_answer(std::string& text, bool& untouched, uint16_t key, bool capitals) {
  if (key == keys::kBackspace) {
    // An offered answer goes as a whole at the first backspace; only after that does the key take
    // back single characters.
    if (untouched) {
      text.clear();
    } else if (!text.empty()) {
      text.pop_back();
    }
  } else if (key >= 0x20 && key <= 0xFF) {
    // Cleared before the length is checked, so an offered answer of 64 characters or more does not
    // block typing a new one.
    if (untouched) text.clear();
    if (text.size() < kLongestAnswer) {
      const bool lower = key >= 'a' && key <= 'z';
      text += static_cast<char>(capitals && lower ? key - 'a' + 'A' : key);
    } else {
      // The 65th character is refused with a beep, yet the key still counts as typing and the
      // function returns true.
      screen_.beep();
    }
  } else {
    // Leaves `untouched` alone, so a stray key does not turn the offered answer into one being
    // edited.
    return false;
  }
  untouched = false;
  return true;
}

std::optional<int> Panel::prompt_number(const std::string& prompt, int offered, int low, int high) {
  std::string initial = std::to_string(offered);
  while (true) {
    const auto typed = prompt_text(prompt, initial);
    if (!typed || cancelled()) return std::nullopt;
    const auto number = whole_number(*typed);
    if (number && *number >= low && *number <= high) return number;
    screen_.beep();  // out of bounds: asked again with the text as typed
    // prompt_text() starts afresh with this as its offer: with bounds 1 to 240, a typed "300" is
    // shown again, and the next character replaces it.
    initial = *typed;
  }
}

// Keeps `text` and `highlighted` in step: an arrow copies the listed name into the answer, and
// typing looks the answer up in the list again. The result need not be a listed name. Each way out
// of the loop passes end_description(), so the column letters come back.
std::optional<std::string> Panel::prompt_name(const std::string& prompt, const std::string& initial,
                                              const std::vector<std::string>& files,
                                              ChooserList listed) {
  const bool names = listed == ChooserList::range_names;
  std::string text = initial;
  if (text.empty() && !files.empty()) text = files.front();
  // An exact match, or -1 when the answer is not in the list, which leaves nothing highlighted.
  auto index_of = [&](const std::string& name) {
    const auto it = std::find(files.begin(), files.end(), name);
    return it == files.end() ? -1 : static_cast<int>(it - files.begin());
  };
  int highlighted = index_of(text);
  bool untouched = true;  // the first character typed replaces the name offered
  std::optional<std::string> answer;
  while (true) {
    // Row 2: the files, from one that keeps the highlighted one on the screen.
    const int cols = vars_.NSCOLS;
    int first = 0, width = 0;
    // Drops names from the left until the highlighted one fits, each counted with its two blanks.
    // With 80 columns and 12-letter names, the sixth brings the width to 84, so the first is
    // dropped and 70 remain. `first < i` keeps the highlighted name even if it is wider than the
    // row. With -1 the loop does not run and the list starts at its first name.
    for (int i = 0; i <= highlighted; ++i) {
      width += static_cast<int>(files[i].size()) + 2;
      while (width > cols && first < i) width -= static_cast<int>(files[first++].size()) + 2;
    }
    std::string list;
    if (files.empty()) list = names ? "No range names defined" : "No worksheet files";
    std::vector<std::pair<int, int>> spans;  // column and length of each name shown
    for (int i = first; i < static_cast<int>(files.size()); ++i) {
      if (!list.empty()) list += "  ";
      spans.push_back({static_cast<int>(list.size()), static_cast<int>(files[i].size())});
      list += files[i];
    }
    // Set directly rather than through set_description(), because the row is written below with
    // one name reversed.
    description_ = list;
    fill_text_cells(description_cells_, list, cols, kNormal);
    std::vector<uint8_t>& row = description_cells_;
    if (highlighted >= first && highlighted - first < static_cast<int>(spans.size())) {
      const auto [column, length] = spans[highlighted - first];
      // The attribute of column i is the odd byte 2 * i + 1; a name running past the right edge is
      // reversed only as far as the edge.
      for (int i = column; i < std::min(cols, column + length); ++i) row[2 * i + 1] = vars_.IVIDEO;
    }
    screen_.write_row(description_row(), row);
    set_text(prompt + text);
    screen_.set_cursor(std::min<int>(static_cast<int>(prompt.size() + text.size()), cols - 1), 1);

    const uint16_t key = read_menu_key().key;
    if (cancelled() || key == keys::kEscape) break;
    if (key == keys::kReturn) {
      answer = text;
      break;
    }
    if (key == keys::kHelp) {
      if (show_help_)
        show_help_("Choosing a name", names ? kRangeNameChooserHelp : kFileChooserHelp);
      continue;  // the list and the panel are drawn again
    }
    const int count = static_cast<int>(files.size());
    // -2 stands for no move, since -1 can come up: END on an empty list gives count - 1 = -1.
    int move_to = -2;
    if (key == keys::kRight || key == keys::kDown) move_to = highlighted + 1;
    if (key == keys::kLeft || key == keys::kUp) move_to = highlighted <= 0 ? 0 : highlighted - 1;
    if (key == keys::kHome) move_to = 0;
    if (key == keys::kEnd) move_to = count - 1;
    if (move_to != -2) {
      if (count == 0) continue;
      // The ends hold here, unlike in choose(), where the highlight wraps round. From -1, right or
      // down gives 0, the first name.
      highlighted = std::clamp(move_to, 0, count - 1);
      text = files[highlighted];
      // A name picked with the arrows counts as a fresh offer, so the next character typed
      // replaces it.
      untouched = true;
    } else if (type_into_answer(text, untouched, key, !names)) {
      // Typing out a listed name in full highlights it, and the arrows go on from there. File
      // names are typed in capitals, range names as entered.
      highlighted = index_of(text);
    }
  }
  end_description();
  return answer;
}

}  // namespace tabulane
