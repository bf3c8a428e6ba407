// Lesson sources made by machine, for the property that every lesson lsnc accepts plays:
// mutants of a real source (lines dropped, duplicated, swapped, moved; numbers, keys,
// expected keys and window texts edited; statements inserted) and lessons of a small
// generator that writes valid-looking steps. The same seed gives the same source.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// Turns a seed into lesson material, either by damaging what the caller passes in or by writing a
// source from nothing. Source mutation splits the text into lines, applies edits that move lines
// about or rewrite one according to its leading keyword, and joins them again; byte mutation works
// on the raw array and knows nothing of the text. Generation keeps to narrower key and word tables
// than mutation does. Both draw from one random engine, so a result depends on the seed and on the
// calls made before it on the same object.
class LessonMutator {
 public:
  explicit LessonMutator(uint32_t seed) : random_(seed) {}

  // A lesson file's bytes with one to three edits: bytes flipped, set, dropped or put in,
  // words set to values the format gives a meaning.
  std::vector<uint8_t> mutate_bytes(std::vector<uint8_t> bytes) {
    static const uint16_t words[] = {0,      1,       2,      3,      0x1A,   0x1B,  0x23,
                                     0x40,   0x7F,    0x80,   0xFE,   0xFF,   0x100, 0x102,
                                     0x199,  0x1FF,   0xFFFF, 0xFFF9, 0xFFFA, 7,     560,
                                     80 * 8, 80 * 12, 317,    126,    2080,   0x2F,  'Q'};
    // Edits are applied one after another to the result so far, so a later one may undo or move an
    // earlier one. A drop can remove the last byte, which is why the loop tests for empty each
    // time: pick() cannot take a size of 0. Empty input comes back empty.
    const int edits = 1 + pick(3);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = static_cast<size_t>(pick(static_cast<int>(bytes.size())));
      switch (pick(5)) {
        case 0:
          // Flips a single bit, so unlike the random byte below this always changes the value.
          bytes[at] ^= static_cast<uint8_t>(1u << pick(8));
          break;
        case 1:
          bytes[at] = static_cast<uint8_t>(random_());
          break;
        case 2:
          bytes.erase(bytes.begin() + static_cast<long>(at));
          break;
        case 3:
          bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(random_()));
          break;
        default: {
          // The word is stored low byte first at any offset, odd ones included, and overwrites
          // without changing the length. For 0x102 the bytes become 02 01. On the last byte of the
          // file only the low half is written.
          const uint16_t w = words[pick(sizeof words / sizeof *words)];
          bytes[at] = static_cast<uint8_t>(w);
          if (at + 1 < bytes.size()) bytes[at + 1] = static_cast<uint8_t>(w >> 8);
        }
      }
    }
    return bytes;
  }

  // `source` with one to three edits.
  std::string mutate(const std::string& source) {
    std::vector<std::string> lines = split(source);
    const int edits = 1 + pick(3);
    // Deletions can use up the lines before the edits are spent, and edit() needs at least one
    // line to pick from. The result is then an empty string.
    for (int e = 0; e < edits && !lines.empty(); ++e) edit(lines);
    return join(lines);
  }

  // A lesson of one to four steps, each of one to four pages: what an author would
  // write, with keys that the host takes.
  // `width`: the screen width the text is laid out for; no line is wider than it holds.
  std::string generate(int width = 80) {
    std::string out = "rows " + std::to_string(6 + pick(7)) + "\n";
    const int steps = 1 + pick(4);
    for (int s = 0; s < steps; ++s) {
      out += "step " + std::to_string(s + 1) + "\n";
      // About one step in three opens with a pause, of 0 to 19.
      if (pick(3) == 0) out += "  pause " + std::to_string(pick(20)) + "\n";
      const int pages = 1 + pick(4);
      for (int p = 0; p < pages; ++p) {
        out += "  page\n";
        const int text_lines = 1 + pick(2);
        for (int l = 0; l < text_lines; ++l) {
          // The room is 77 characters at the default width. A width below 3 must not be passed:
          // the subtraction would go negative and the cast would turn it into a huge limit.
          out += "  | " + plain_words(1 + pick(8), static_cast<size_t>(width - 3)) + "\n";
        }
        // The last page of a step gets no wait, keys, handover or replay, so a step of one page is
        // text alone.
        if (p + 1 == pages) break;
        switch (pick(3)) {
          case 0: {
            const std::string key = single_key();
            // The awaited key is written again as the first of the keys, so what the lesson types
            // begins with what it waits for. The extra keys, none to three table entries, follow
            // it; changing one use of the key without the other would break that match.
            out += "  expect " + key + "\n  keys " + key + typed_keys(pick(4)) + "\n";
            break;
          }
          case 1: {
            const std::string letter(1, static_cast<char>('a' + pick(26)));
            out += "  expect anycase " + letter + "\n  keys " + letter + typed_keys(pick(3)) + "\n";
            break;
          }
          default:
            out += "  expect pause " + std::to_string(pick(30)) + "\n";
            // At least one entry is asked for here, since no awaited key stands in front and the
            // statement would otherwise be left without keys.
            if (pick(2)) out += "  keys " + typed_keys(1 + pick(5)) + "\n";
        }
        if (pick(4) == 0) out += "  handover\n  pause " + std::to_string(pick(10)) + "\n";
        if (pick(5) == 0) out += "  replay\n";
      }
    }
    return out;
  }

 private:
  // Gives 0 to n - 1; n must be above zero, as the remainder by 0 is undefined. Each call takes
  // one draw from the engine, even pick(1), so adding, removing or reordering calls changes what
  // an existing seed produces.
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  // A newline ends a line and does not start another: "a\nb\n" and "a\nb" both give two lines, and
  // "\n" gives one empty line.
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start));
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // Every line gets a newline, so a source that lacked a final one gains it even where no edit
  // touched its end.
  static std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }

  // Only leading blanks go, which lets edit() test for a keyword at position 0 however the line is
  // indented. A blank line gives an empty string.
  static std::string trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? "" : line.substr(first);
  }

  // Keys an author might type, the ones that leave or confuse the host among them.
  std::string any_key() {
    static const char* const keys[] = {
        "a",
        "Q",
        "Y",
        "1",
        "+",
        "@",
        "#",
        "/",
        "{ESC}",
        "{RETURN}",
        "{DOWN}",
        "{UP}",
        "{LEFT}",
        "{RIGHT}",
        "{HOME}",
        "{END}",
        "{PGUP}",
        "{PGDN}",
        "{F1}",
        "{F2}",
        "{F5}",
        "{F9}",
        "{F10}",
        "{ZOOM}",
        "{BS}",
        "{TAB}",
        "{DEL}",
        "{INS}",
        "{SPACE}",
        "{CTRL-Z}",
        "{CTRL-P}",
        "{CTRL-C}",
        "{0x7F}",
        "{0xFF}",
        "{0x0}",
        "{0x1A}",
        "{0x300}",
        "/QY",
        "/Q",
        "/FS",
        "/WEY",
        "/FRHOUSE{RETURN}",
        "{ESC}{ESC}{ESC}",
        "/C",
        "/R",
        "/G",
        "/S",
    };
    // One entry may hold several keys, as "/QY" does, so an expect line built from this can name
    // more than one. The generator uses single_key() for that reason.
    return keys[pick(sizeof keys / sizeof *keys)];
  }

  // One key a user can be asked for.
  std::string single_key() {
    static const char* const keys[] = {
        "a",    "Q",      "1",       "+",      "/",     "{ESC}",  "{RETURN}", "{DOWN}",
        "{UP}", "{LEFT}", "{RIGHT}", "{HOME}", "{END}", "{PGDN}", "{F1}",     "{F2}",
        "{F5}", "{F9}",   "{ZOOM}",  "{BS}",   "{TAB}", "{DEL}",  "{INS}",    "{SPACE}"};
    return keys[pick(sizeof keys / sizeof *keys)];
  }

  // Keys the host takes, commands among them.
  std::string typed_keys(int n) {
    static const char* const keys[] = {"a",
                                       "Q",
                                       "12",
                                       "+",
                                       "@SUM(",
                                       "{ESC}",
                                       "{RETURN}",
                                       "{DOWN}",
                                       "{UP}",
                                       "{LEFT}",
                                       "{RIGHT}",
                                       "{HOME}",
                                       "{END}",
                                       "{PGDN}",
                                       "{F1}",
                                       "{F2}",
                                       "{F5}",
                                       "{F9}",
                                       "{ZOOM}",
                                       "{BS}",
                                       "{TAB}",
                                       "{DEL}",
                                       "/WEY",
                                       "/RFC2{RETURN}",
                                       "/C",
                                       "/M",
                                       "/FS",
                                       "/G",
                                       "/S",
                                       "/P",
                                       "/WCS9{RETURN}",
                                       "/QY",
                                       "/FRHOUSE{RETURN}",
                                       "/FSNUL{RETURN}",
                                       "{ESC}{ESC}{ESC}{ESC}",
                                       "'Note /QY{RETURN}"};
    std::string out;
    // The count is of table entries, not keystrokes: one draw may add a whole command with its
    // {RETURN}.
    for (int i = 0; i < n; ++i) out += keys[pick(sizeof keys / sizeof *keys)];
    return out;
  }

  // At most `n` words, and no more than fit in `room` characters (one at least).
  std::string plain_words(int n, size_t room) {
    static const char* const pool[] = {"the", "cell", "pointer", "Press", "[RETURN]", "formula",
                                       "A1",  "é",    "½",       "{{",    "x"};
    std::string out;
    size_t shown = 0;  // characters on the screen: é and ½ are two bytes, {{ one brace
    for (int i = 0; i < n; ++i) {
      const std::string word = pool[pick(sizeof pool / sizeof *pool)];
      // Width is counted in screen characters because size() counts bytes, and would charge two
      // for é, ½ and {{.
      const size_t cells = word == "é" || word == "½" || word == "{{" ? 1 : word.size();
      // The first word is placed whatever the room, so the line is never empty. Later ones must
      // fit with their space, and the first that does not ends the line. With width 40 the room is
      // 37: four "[RETURN]" take 35, and a fifth would need 44. At width 80 eight of the longest
      // words take 71, so the limit does not bite.
      if (i && shown + 1 + cells > room) break;
      if (i) out += ' ', ++shown;
      out += word;
      shown += cells;
    }
    return out;
  }

  std::string any_keys(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += any_key();
    return out;
  }

  // Unlike plain_words() this keeps to no width and adds a very long word, a backslash and a
  // {0x01} code, so mutated text may run past the screen.
  std::string words(int n) {
    static const char* const pool[] = {
        "the", "cell", "pointer", "Press", "[RETURN]", "formula", "A1",
        "é",   "½",    "{{",      "\\",    "{0x01}",   "x",       "long-long-long-long-long-word"};
    std::string out;
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      out += pool[pick(sizeof pool / sizeof *pool)];
    }
    return out;
  }

  // Returned as text, so that hexadecimal and negative spellings reach the source as written. Runs
  // such as 79, 80, 81 put values just below, at and just above the default width.
  std::string any_number() {
    static const char* const numbers[] = {
        "0",   "1",    "2",    "3",  "4",   "5",   "9",   "10",   "11",   "12",  "13",  "20",
        "24",  "25",   "26",   "40", "77",  "78",  "79",  "80",   "81",   "99",  "100", "255",
        "256", "0x7F", "0xFF", "-1", "800", "959", "960", "1999", "2000", "2001"};
    return numbers[pick(sizeof numbers / sizeof *numbers)];
  }

  // A statement to insert.
  std::string any_statement() {
    // The draw is 0 to 21, and 13 has no case of its own, so it reaches the default and gives a
    // word statement. A new case numbered 22 or more is not chosen until this bound is raised too.
    switch (pick(22)) {
      case 14:
        return "  cells " + any_number();
      case 15:
        return "total " + any_number();
      case 16:
        return "  segments " + any_number();
      case 17:
        return "width " + any_number();
      case 18:
        return "  byte " + any_number();
      case 19:
        return "  hilite cell " + any_number() + " count " + any_number();
      case 20:
        // Takes any entry of the key table, whereas case 6 keeps to a single lower-case letter.
        return "  expect anycase " + any_key();
      case 21:
        return "  word 0x7F " + any_number();
      case 0:
        return "  page";
      case 1:
        return "  replay";
      case 2:
        return "  handover";
      case 3:
        return "  pause " + any_number();
      case 4:
        return "  keys " + any_keys(1 + pick(4));
      case 5:
        return "  expect " + any_key();
      case 6:
        return "  expect anycase " + std::string(1, static_cast<char>('a' + pick(26)));
      case 7:
        return "  expect pause " + any_number();
      case 8:
        return "  hilite row " + any_number() + " col " + any_number() + " count " + any_number();
      case 9:
        return "  rows " + any_number();
      case 10:
        return pick(2) ? "  last" : "  not-last";
      case 11:
        return "  | " + words(1 + pick(16));
      case 12:
        return "step inserted";
      default:
        return "  word " + any_number();
    }
  }

  // Replaces one number of the line, if it has one.
  bool edit_number(std::string& line) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < line.size(); ++i) {
      // A number counts only at the start of the line or after a space, so the digits in A1, {F5}
      // or {0x7F} are left alone, as is the 1 of -1. The cast is needed because the bytes of é or
      // ½ may be negative as char, which isdigit does not allow.
      if (std::isdigit(static_cast<unsigned char>(line[i])) && (i == 0 || line[i - 1] == ' ')) {
        starts.push_back(i);
      }
    }
    if (starts.empty()) return false;
    const size_t at = starts[pick(static_cast<int>(starts.size()))];
    size_t end = at;
    while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end]))) ++end;
    // The alphanumeric run is replaced whole, so 0x7F goes as one number and leaves no x7F behind.
    // The new number may equal the old.
    line.replace(at, end - at, any_number());
    return true;
  }

  // Makes one edit at a random line; the list must not be empty. Draws 0 to 4 change the order or
  // number of lines, 5 changes a number, and 6 to 8 go on to the edits by keyword below.
  void edit(std::vector<std::string>& lines) {
    const size_t i = static_cast<size_t>(pick(static_cast<int>(lines.size())));
    const std::string t = trimmed(lines[i]);
    switch (pick(9)) {
      case 0:
        lines.erase(lines.begin() + static_cast<long>(i));
        return;
      case 1:
        // The copy lands directly before the original. Passing an element of the same vector is
        // allowed: insert must cope with an argument that refers into it.
        lines.insert(lines.begin() + static_cast<long>(i), lines[i]);
        return;
      case 2:
        // On the last line there is nothing to swap with, and the edit leaves the source as it
        // was.
        if (i + 1 < lines.size()) std::swap(lines[i], lines[i + 1]);
        return;
      case 3: {
        // Copied first, since the erase destroys the element. The new place is then drawn from the
        // shortened list, its end included, so the line may return to where it was.
        const std::string moved = lines[i];
        lines.erase(lines.begin() + static_cast<long>(i));
        lines.insert(lines.begin() + pick(static_cast<int>(lines.size()) + 1), moved);
        return;
      }
      case 4:
        lines.insert(lines.begin() + static_cast<long>(i), any_statement());
        return;
      case 5:
        // A line without a number is not wasted: it falls through to the edits by keyword.
        if (edit_number(lines[i])) return;
        break;
      default:
        break;
    }
    // Edits of what the line says.
    if (t.rfind("choices ", 0) == 0) {
      static const char ends[] = "0123456789ABCDEFGHIJZa/.:";
      // The two ends are drawn separately, so the range may run backwards, as in J..0. The - 1
      // keeps the array's closing null character out of the draw.
      lines[i] = std::string("choices ") + ends[pick(sizeof ends - 1)] + ".." +
                 ends[pick(sizeof ends - 1)];
    } else if (t.rfind("prompt-", 0) == 0) {
      const size_t quote = lines[i].rfind('"');
      // Inserting before the last quote lengthens the text and leaves the string closed. A line
      // without a quote stays unchanged.
      if (quote != std::string::npos && quote > 0) lines[i].insert(quote, words(1 + pick(10)));
    } else if (t.rfind("keys ", 0) == 0) {
      std::string keys = t.substr(5);
      const size_t at = static_cast<size_t>(pick(static_cast<int>(keys.size()) + 1));
      // At a key's boundary: not inside a {NAME}.
      const size_t brace = keys.rfind('{', at == 0 ? 0 : at - 1);
      const size_t close = keys.rfind('}', at == 0 ? 0 : at - 1);
      // A { before the position with no } after it means the position is inside a name, and the
      // cut moves back to that brace. In a{ESC}b position 4 becomes 1, while position 6, just past
      // the }, stays.
      const size_t cut =
          brace != std::string::npos && (close == std::string::npos || close < brace) && at > brace
              ? brace
              : at;
      // Half the time the new key is slipped in and the rest kept; otherwise everything from the
      // cut on is dropped and the new key ends the line.
      if (pick(2)) {
        keys.insert(cut, any_key());
      } else {
        keys = keys.substr(0, cut) + any_key();
      }
      lines[i] = "  keys " + keys;
    } else if (t.rfind("expect ", 0) == 0) {
      lines[i] = pick(3) ? "  expect " + any_key()
                         : "  expect anycase " + std::string(1, static_cast<char>('a' + pick(26)));
    } else if (t.rfind("|", 0) == 0) {
      switch (pick(3)) {
        case 0:
          lines[i] += " " + words(1 + pick(10));
          break;
        case 1:
          lines[i] += " \\";
          break;
        default:
          lines.insert(lines.begin() + static_cast<long>(i), "  | " + words(1 + pick(12)));
      }
    } else {
      // Lines of other kinds, such as page, step or a blank one, are kept, and a random statement
      // goes in before them.
      lines.insert(lines.begin() + static_cast<long>(i), any_statement());
    }
  }

  // The only state kept between calls. A copy of the object carries on with the same sequence from
  // that point.
  std::mt19937 random_;
};

}  // namespace testing_support
