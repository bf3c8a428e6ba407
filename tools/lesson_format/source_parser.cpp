/*
 * Turns the text of a lesson source into the SourceFile model, along with the diagnostics met on
 * the way. The text is first cut into lines, then searched for the `kind` statement, since the
 * kind decides how the other statements read. After that each line is dispatched on its first word
 * to a handler that sets a field of the file or adds to the step at the end of the steps list.
 * Handlers share the current line number, the flag that lets window text follow a page, and the
 * result being built. A fault is recorded under its line and reading goes on with the next one, so
 * one run can report many faults.
 */
#include <cctype>
#include <cstdio>
#include <map>

#include "text/cp437.h"
#include "text/excerpt.h"
#include "tools/lesson_format/key_text.h"
#include "tools/lesson_format/source.h"

namespace lesson_tools {
namespace {

// Space and tab alone separate words; a carriage return or another control character stays part of
// the word it touches.
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Moves the view and copies nothing, so the result still points into the caller's text. Text made
// of blanks alone becomes an empty view.
std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The words are views into `s` and must not outlive its text. A blank line gives an empty vector,
// so callers that may see one have to check before taking words[0].
std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  s = trim_left(s);
  while (!s.empty()) {
    // `s` starts with a non-blank here, so each round takes at least one character and the loop
    // ends.
    size_t end = 0;
    while (end < s.size() && !is_blank(s[end])) ++end;
    words.push_back(s.substr(0, end));
    s = trim_left(s.substr(end));
  }
  return words;
}

// A decimal number or 0x and hex digits, within [low, high].
std::optional<long> parse_number(std::string_view text, long low, long high) {
  // Signs are not digits here, so "-1" and "+1" give no value, just like empty text.
  if (text.empty()) return std::nullopt;
  int base = 10;
  // "0x" with nothing after it stays decimal and then fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  long value = 0;
  for (char c : text) {
    int digit;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      // Folding to upper case lets one subtraction serve both cases: 'c' becomes 'C' - 'A' + 10 =
      // 12.
      digit = std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Testing after every digit also keeps `value` from overflowing on long input: with a limit of
    // 65535, "70000" is refused on its last digit, and a longer number stops just as early.
    if (value > high) return std::nullopt;
  }
  // The lower limit has to wait for the last digit: "80" with a low of 10 passes through 8 on the
  // way.
  if (value < low) return std::nullopt;
  return value;
}

// Bytes written as hex pairs, in words of any even length: "48 65 6c" or "48656c".
bool parse_hex_bytes(const std::vector<std::string_view>& words, size_t first, Bytes& out) {
  // `first` skips the keyword. With no words after it the result is true and `out` gains nothing,
  // so a bare `block-b` gives an empty block.
  for (size_t i = first; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.size() % 2 != 0) return false;
    for (size_t j = 0; j < word.size(); j += 2) {
      // The added 0x makes parse_number read the pair as hex: "48" becomes 72, not 48.
      const auto byte = parse_number("0x" + std::string(word.substr(j, 2)), 0, 255);
      if (!byte || !std::isxdigit(static_cast<unsigned char>(word[j])) ||
          !std::isxdigit(static_cast<unsigned char>(word[j + 1])))
        return false;
      // Bytes read before a fault stay in `out`, so callers read into a local vector and use it
      // only when the result is true.
      out.push_back(static_cast<uint8_t>(*byte));
    }
  }
  return true;
}

// A choice character: one visible ASCII character, or 0x and one or two hex digits.
std::optional<uint8_t> parse_choice(std::string_view text) {
  // A single digit is the character, not its value: "5" gives 0x35. Bytes of 0x80 and above fail
  // this test whether char is signed or not.
  if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7F) return static_cast<uint8_t>(text[0]);
  if (text.size() >= 3 && text.size() <= 4 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    const auto value = parse_number(text, 0, 255);
    if (value) return static_cast<uint8_t>(*value);
  }
  return std::nullopt;
}

std::string quoted(std::string_view word) {
  return "`" + tabulane::excerpt(word) + "`";
}

// Serves for one run(), which moves the result out. The lines and words it works on are views into
// the source text, so that text must live as long as the parser, while the result holds copies of
// its own.
class Parser {
 public:
  Parser(std::string_view text, std::optional<FileKind> kind_fallback, int width)
      : text_(text), kind_fallback_(kind_fallback) {
    // Set before any statement is read, so that a `width` statement replaces it and hilite() finds
    // a width in either case.
    result_.file.width = width;
  }

  // Returns early in two cases, for UTF-16 text and for a file whose kind is unknown; the
  // statements are then not read at all.
  ParseResult run() {
    // Some editors start UTF-8 files with a byte-order mark.
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
    // Other editors' encodings would give an error on every line; one says what to do.
    if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF")) {
      error("the file is UTF-16: save it as UTF-8", 1);
      return std::move(result_);
    }
    split_lines();
    if (!find_kind()) return std::move(result_);
    for (size_t i = 0; i < lines_.size(); ++i) {
      // Has to come before parse_line: the handlers store this number in the model, and error()
      // falls back on it.
      line_number_ = static_cast<int>(i + 1);
      parse_line(lines_[i]);
    }
    return std::move(result_);
  }

 private:
  SourceFile& file() { return result_.file; }
  // True for a topic's menu and for the main menu alike. The answer counts only after find_kind(),
  // as the model starts out as a lesson.
  bool is_menu() const { return result_.file.kind != FileKind::kLesson; }

  // A line of 0 stands for the current line. Recording an error does not leave the handler; the
  // caller decides whether to return or to keep what it has.
  void error(const std::string& message, int line = 0) {
    result_.diagnostics.push_back(
        {Severity::kError, line ? line : line_number_, 0, message, false});
  }
  void warning(const std::string& message, int line = 0) {
    result_.diagnostics.push_back(
        {Severity::kWarning, line ? line : line_number_, 0, message, false});
  }

  void split_lines() {
    size_t start = 0;
    // With `<=`, text that ends in a newline gives one more, empty line: "a\n" becomes "a" and "".
    // Empty text gives one empty line.
    while (start <= text_.size()) {
      size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(start, end - start);
      // Takes off the CR of a CR LF ending, so that a CR still found below stands inside the line.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.find('\r') != std::string_view::npos && !lone_return_reported_) {
        error(
            "a carriage return inside a line: lines end with a newline (LF or CR LF), not a "
            "carriage return alone",
            static_cast<int>(lines_.size() + 1));
        // One report is enough for the file, since the same line endings would bring it up again
        // and again.
        lone_return_reported_ = true;
      }
      lines_.push_back(line);
      if (end == text_.size()) break;
      start = end + 1;
    }
  }

  // The kind comes first: it decides what the other statements mean.
  bool find_kind() {
    // Looks through the whole file, so a `kind` that stands below a step still counts here;
    // parse_line later reports that it is in the wrong place. Window text cannot be mistaken for
    // it, as its line starts with '|'.
    for (size_t i = 0; i < lines_.size(); ++i) {
      const auto words = split_words(lines_[i]);
      if (words.empty() || words[0] != "kind") continue;
      const int line = static_cast<int>(i + 1);
      // The first valid `kind` holds. A malformed one does not set kind_stated, so a valid one
      // further down is not a repeat.
      if (file().kind_stated) {
        error("`kind` given twice", line);
        continue;
      }
      if (words.size() == 2 && words[1] == "lesson") {
        file().kind = FileKind::kLesson;
      } else if (words.size() == 2 && words[1] == "menu") {
        file().kind = FileKind::kMenu;
      } else if (words.size() == 2 && words[1] == "main-menu") {
        file().kind = FileKind::kMainMenu;
      } else {
        error("`kind` takes lesson, menu or main-menu", line);
        continue;
      }
      file().kind_stated = true;
      file().kind_line = line;
    }
    if (file().kind_stated) return true;
    // The kind from the file names matters only when no valid statement was found.
    if (kind_fallback_) {
      file().kind = *kind_fallback_;
      return true;
    }
    error(
        "cannot tell a lesson from a menu: say `kind lesson`, `kind menu` or `kind main-menu`, "
        "or name the file TUTOR_XY",
        1);
    return false;
  }

  // The record that record statements go to: the current step of a lesson, or a menu's
  // one record, made when its first statement comes.
  SourceStep* record(std::string_view keyword) {
    // A null result has already been reported, so callers just return. The pointer leads into the
    // steps vector and holds until the next `step` adds to it; handlers fetch it anew for each
    // statement.
    if (file().trailing) {
      error(quoted(keyword) + " after `trailing-bytes`: the raw bytes end the file");
      return nullptr;
    }
    if (is_menu()) {
      // Making the record this late keeps the steps list empty for a menu that consists of
      // `trailing-bytes` alone.
      if (file().steps.empty()) {
        file().steps.emplace_back();
        file().steps.back().line = line_number_;
      }
      return &file().steps.back();
    }
    if (file().steps.empty()) {
      error(quoted(keyword) + " before the first `step`");
      return nullptr;
    }
    return &file().steps.back();
  }

  // The top of the file ends with the first step, with a menu's first record statement, or with
  // `trailing-bytes`.
  bool file_level(std::string_view keyword) {
    if (!file().steps.empty() || file().trailing) {
      error(quoted(keyword) + " belongs at the top of the file, before the steps");
      return false;
    }
    return true;
  }

  // Reports the fault itself, so callers only test the result. `what` goes into both messages and
  // must read well in each: "takes one number (the screen width, 10 to 80)" and "takes the screen
  // width, 10 to 80, not" the word given.
  std::optional<long> number_argument(const std::vector<std::string_view>& words, long low,
                                      long high, const char* what) {
    if (words.size() != 2) {
      error(quoted(words[0]) + " takes one number (" + what + ")");
      return std::nullopt;
    }
    const auto value = parse_number(words[1], low, high);
    if (!value) {
      error(quoted(words[0]) + " takes " + what + ", not " + quoted(words[1]));
    }
    return value;
  }

  void parse_line(std::string_view raw) {
    const std::string_view body = trim_left(raw);
    // Returns before text_allowed_ is cleared, so blank lines and # lines may stand between a
    // `page` and its text, or between two text lines.
    if (body.empty() || body[0] == '#') return;
    if (body[0] == '|') {
      text_line(body.substr(1));
      return;
    }
    // Any other statement closes the page to further text; page() opens it again.
    text_allowed_ = false;
    const auto words = split_words(body);
    const std::string_view keyword = words[0];
    // A repeated setting is dropped whole and the first one stays in force.
    if (!said_once(keyword)) return;
    // What follows the keyword and its one blank, exactly as written.
    const std::string_view rest =
        body.size() > keyword.size() ? body.substr(keyword.size() + 1) : std::string_view();

    // find_kind() has already taken the value, which leaves only the place to check.
    if (keyword == "kind") {
      if (!file().steps.empty()) error("`kind` belongs at the top of the file");
    } else if (keyword == "width") {
      // Fixing the width before the first step means that every `hilite row` in the file is turned
      // into a cell with the same width.
      if (file_level(keyword)) {
        if (auto v = number_argument(words, kMinWidth, kMaxWidth, "the screen width, 10 to 80")) {
          file().width = static_cast<int>(*v);
        }
      }
    } else if (keyword == "total") {
      total(words);
    } else if (keyword == "unchecked") {
      if (file_level(keyword)) {
        // The flag is set even when extra words are reported.
        if (words.size() != 1) error("`unchecked` takes nothing");
        file().unchecked = true;
      }
    } else if (keyword == "rows") {
      rows(words);
    } else if (keyword == "step") {
      step(rest);
    } else if (keyword == "cells") {
      if (SourceStep* s = record(keyword)) {
        if (auto v = number_argument(words, 0, 0xFFFF, "a cell count, 0 to 65535")) {
          s->cells = static_cast<uint16_t>(*v);
          s->cells_line = line_number_;
        }
      }
    } else if (keyword == "reserved") {
      if (SourceStep* s = record(keyword)) {
        if (auto v = number_argument(words, 0, 0xFFFF, "a word, 0 to 65535")) {
          s->reserved = static_cast<uint16_t>(*v);
        }
      }
    } else if (keyword == "segments") {
      if (SourceStep* s = record(keyword)) {
        if (auto v = number_argument(words, 0, 255, "a segment count, 0 to 255")) {
          s->segments = static_cast<int>(*v);
          s->segments_line = line_number_;
        }
      }
    } else if (keyword == "last" || keyword == "not-last") {
      if (SourceStep* s = record(keyword)) {
        if (words.size() != 1) error(quoted(keyword) + " takes nothing");
        s->mark = keyword == "last" ? LastMark::kLast : LastMark::kNotLast;
      }
    } else if (keyword == "page") {
      page(words);
    } else if (keyword == "pause" || keyword == "keys" || keyword == "handover" ||
               keyword == "replay" || keyword == "word" || keyword == "byte") {
      // `rest` goes along with the words because blanks inside a key text are keys, which
      // splitting would lose.
      stream_item(keyword, words, rest);
    } else if (keyword == "expect") {
      expect(rest);
    } else if (keyword == "hilite") {
      hilite(words);
    } else if (keyword == "block-a" || keyword == "block-b" || keyword == "block-c" ||
               keyword == "block-d") {
      raw_block(keyword, words);
    } else if (keyword == "choices") {
      choices(words);
    } else if (keyword == "prompt-next" || keyword == "prompt-end") {
      prompt(keyword, rest);
    } else if (keyword == "trailing-bytes") {
      trailing(words);
    } else {
      error("unknown statement " + quoted(keyword));
    }
  }

  // A setting given twice in one place is a slip: the later one would win unseen. The
  // place is the file's top for lessons (then each step), and the one record of a menu.
  bool said_once(std::string_view keyword) {
    // Statements left out of this list, such as `page`, `keys`, `expect` and `block-a`, may
    // repeat: each one adds to what is there.
    static constexpr std::string_view kSettings[] = {
        "width", "total",    "rows",    "cells",       "reserved",  "segments",
        "last",  "not-last", "choices", "prompt-next", "prompt-end"};
    bool setting = false;
    for (std::string_view s : kSettings) setting |= s == keyword;
    if (!setting) return true;
    // Both marks share one name, so `last` followed by `not-last` in the same step counts as a
    // repeat.
    const std::string_view name = keyword == "not-last" ? std::string_view("last") : keyword;
    // The number of steps so far names the place: 0 is the top of a lesson, 2 its second step, so
    // `rows` may stand once in each. A menu stays at 0, because its count changes from 0 to 1 when
    // its record is made, which would split one place in two.
    const size_t place = is_menu() ? 0 : file().steps.size();
    const std::string key = std::to_string(place) + " " + std::string(name);
    // emplace leaves an existing entry alone, so `first` still holds the earlier line for the
    // message. The entry is made before the arguments are read, so a setting with a faulty value
    // counts as given.
    const auto [first, added] = first_lines_.emplace(key, line_number_);
    if (added) return true;
    const std::string what =
        name == "last" ? "the last-step mark (`last`, `not-last`)" : quoted(keyword);
    error(what + " is given twice here (first at line " + std::to_string(first->second) +
          "): say it once");
    return false;
  }

  void total(const std::vector<std::string_view>& words) {
    if (is_menu()) {
      error("a menu has no step total");
      return;
    }
    if (!file_level(words[0])) return;
    // Tested before number_argument, which would report `none` as a bad number.
    if (words.size() == 2 && words[1] == "none") {
      file().total_mode = TotalMode::kNone;
    } else if (auto v = number_argument(words, 0, 255, "the number of steps, or none")) {
      file().total_mode = TotalMode::kValue;
      file().total = static_cast<uint8_t>(*v);
    } else {
      return;
    }
    // Reached for a number and for `none`, so either can be reported at its line.
    file().total_line = line_number_;
  }

  void rows(const std::vector<std::string_view>& words) {
    // The limit is 32768 rather than 32767 because the count may be stored negated, and -32768
    // still fits a 16-bit word.
    const auto v = number_argument(words, 0, 32768, "the window's rows");
    if (!v) return;
    // Before a lesson's first step this is the default for steps that give no rows of their own.
    // After `trailing-bytes` the test fails on purpose, so that record() reports the misplaced
    // statement.
    if (!is_menu() && file().steps.empty() && !file().trailing) {
      file().rows = static_cast<int>(*v);
      file().rows_line = line_number_;
      return;
    }
    if (SourceStep* s = record(words[0])) {
      s->rows = static_cast<int>(*v);
      s->rows_line = line_number_;
    }
  }

  void step(std::string_view label) {
    if (is_menu()) {
      error("a menu holds one record: write its statements without `step`");
      return;
    }
    if (file().trailing) {
      error("`step` after `trailing-bytes`: the raw bytes end the file");
      return;
    }
    // Growing the vector may move the steps, so no SourceStep pointer can be kept across this
    // call.
    file().steps.emplace_back();
    file().steps.back().line = line_number_;
    // Blanks at the end are cut, while further blanks in front of the label stay, since `rest`
    // starts right after the one blank behind the keyword.
    file().steps.back().label = std::string(trim_right(label));
  }

  void page(const std::vector<std::string_view>& words) {
    SourceStep* s = record(words[0]);
    if (!s) return;
    // The page is still made after this fault; otherwise each text line, `expect` and `hilite`
    // below it would be reported as well.
    if (words.size() != 1) error("`page` takes nothing; its text follows on `|` lines");
    if (!is_menu()) {
      if (!s->stream.empty() && s->stream.back().kind == ItemKind::kByte) {
        error("`byte` must be the stream's last item");
      }
      // The item marks where in the key stream the page falls. It is pushed together with the
      // entry in `pages`, so in a lesson the nth kPage item belongs to the nth page.
      s->stream.push_back({ItemKind::kPage, line_number_, {}});
    }
    s->pages.push_back({line_number_, {}});
    text_allowed_ = true;
  }

  void text_line(std::string_view after_bar) {
    SourceStep* s = is_menu() || !file().steps.empty() ? record("|") : nullptr;
    if (!s) {
      if (!is_menu()) error("window text before the first `step`");
      return;
    }
    if (s->pages.empty()) {
      error("window text before the first `page`");
      return;
    }
    if (!text_allowed_) {
      error("window text must follow its `page` directly");
      return;
    }
    // The blank after '|' stands for the window's blank column after its left side.
    if (!after_bar.empty() && after_bar[0] == ' ') after_bar.remove_prefix(1);
    if (after_bar.find('\t') != std::string_view::npos) {
      error("a tab in window text: use blanks");
      return;
    }
    // Trimming comes before the look for '\', so blanks after the backslash do no harm and blanks
    // before it are kept: "abc \" gives the text "abc " with its last blank.
    after_bar = trim_right(after_bar);
    TextLine line;
    line.line = line_number_;
    // Text that really ends in a backslash can be written with {0x5C}, which ends in a brace and
    // so does not continue the line.
    if (!after_bar.empty() && after_bar.back() == '\\') {
      line.continued = true;
      after_bar.remove_suffix(1);
    }
    std::string problem;
    // A line with a fault is left out of the page altogether.
    if (!parse_window_text(after_bar, line.text, problem)) {
      error(problem);
      return;
    }
    s->pages.back().lines.push_back(std::move(line));
    text_allowed_ = true;
  }

  void stream_item(std::string_view keyword, const std::vector<std::string_view>& words,
                   std::string_view rest) {
    if (is_menu()) {
      error("a menu has no key stream: " + quoted(keyword) + " belongs in lessons");
      return;
    }
    SourceStep* s = record(keyword);
    if (!s) return;
    // `block-a` and stream statements exclude each other; raw_block() makes the same check for the
    // opposite order.
    if (s->raw_a) {
      error("the stream is given by `block-a`: " + quoted(keyword) + " has no place");
      return;
    }
    // The stream is made of 16-bit words, so an odd byte can stand only at its very end.
    if (!s->stream.empty() && s->stream.back().kind == ItemKind::kByte) {
      error("`byte` must be the stream's last item");
      return;
    }
    // Built apart and pushed at the end, so a faulty statement leaves the stream as it was.
    StreamItem item;
    item.line = line_number_;
    if (keyword == "pause") {
      const auto v = number_argument(words, 0, 0xFFFF, "tenths of a second, 0 to 255");
      if (!v) return;
      item.kind = ItemKind::kPause;
      item.words = {static_cast<uint16_t>(*v)};
    } else if (keyword == "keys") {
      item.kind = ItemKind::kKeys;
      if (!keys_text(rest, item.words)) return;
    } else if (keyword == "handover" || keyword == "replay") {
      if (words.size() != 1) error(quoted(keyword) + " takes nothing");
      item.kind = keyword == "handover" ? ItemKind::kHandOver : ItemKind::kReplay;
    } else if (keyword == "word") {
      item.kind = ItemKind::kWords;
      if (words.size() < 2) {
        error("`word` takes one or more words (0x0000 to 0xFFFF)");
        return;
      }
      for (size_t i = 1; i < words.size(); ++i) {
        const auto v = parse_number(words[i], 0, 0xFFFF);
        if (!v) {
          error("`word` takes words (0x0000 to 0xFFFF), not " + quoted(words[i]));
          return;
        }
        // If a later word is faulty, the ones collected here are dropped with the item.
        item.words.push_back(static_cast<uint16_t>(*v));
      }
    } else {
      const auto v = number_argument(words, 0, 255, "one byte, 0x00 to 0xFF");
      if (!v) return;
      item.kind = ItemKind::kByte;
      item.words = {static_cast<uint16_t>(*v)};
    }
    s->stream.push_back(std::move(item));
  }

  // Inside the class this name hides the free keys_text() of key_text.h, which goes the other way,
  // from keys to text.
  bool keys_text(std::string_view text, std::vector<uint16_t>& keys) {
    if (text.empty()) {
      error("`keys` takes the keys to type, as a key text");
      return false;
    }
    // Blanks in the middle are plain keys. A second blank after the keyword is caught here too, as
    // it is the first character of the text.
    if (is_blank(text.front()) || is_blank(text.back())) {
      error("a blank at either end of a key text cannot be seen: write {SPACE}");
      return false;
    }
    KeyTextError problem;
    if (!parse_keys(text, keys, problem)) {
      error(problem.message + " (key text column " + std::to_string(problem.column) + ")");
      return false;
    }
    // These words steer the stream and would not reach the host as keys. kPauseWord is let
    // through, because after a key the read hook takes 0x007F as just a key.
    for (uint16_t key : keys) {
      const char* instead = key == kSegmentEnd     ? "a segment end: write `page`"
                            : key == kReplayWord   ? "the replay word: write `replay`"
                            : key == kHandOverWord ? "the hand-over word: write `handover`"
                                                   : nullptr;
      if (instead) {
        error("the key " + key_text(key) + " is " + instead + " (or `word` for the raw word)");
        return false;
      }
    }
    return true;
  }

  // Reads the key of an `expect`, plain or after `anycase`. "ab" parses well but is two keys, and
  // so is refused. An empty result has already been reported.
  std::optional<uint16_t> one_key(std::string_view text) {
    std::vector<uint16_t> keys;
    KeyTextError problem;
    if (text.empty()) {
      error("`expect` takes one key, `anycase KEY` or `pause TENTHS`");
      return std::nullopt;
    }
    if (!parse_keys(text, keys, problem)) {
      error(problem.message);
      return std::nullopt;
    }
    if (keys.size() != 1) {
      error("`expect` takes one key, `anycase KEY` or `pause TENTHS`; " + quoted(text) + " is " +
            std::to_string(keys.size()) + " keys");
      return std::nullopt;
    }
    return keys[0];
  }

  // Gives a step that has at least one page, or null with the fault reported. Callers rely on this
  // when they take pages.size() - 1.
  SourceStep* page_owner(std::string_view keyword) {
    SourceStep* s = record(keyword);
    if (s && s->pages.empty()) {
      error(quoted(keyword) + " before the first `page`: it says what follows a page");
      return nullptr;
    }
    return s;
  }

  void expect(std::string_view rest) {
    SourceStep* s = page_owner("expect");
    if (!s) return;
    // Because of this trimming, a blank as the awaited key has to be written {SPACE}.
    const std::string_view text = trim_right(trim_left(rest));
    ExpectEntry entry;
    entry.line = line_number_;
    // The entry belongs to the latest page so far: after the third `page` the index is 2.
    entry.page = s->pages.size() - 1;
    // The blank is part of the match, so `expect anycase` with no key goes to the last branch and
    // is reported as 7 keys. The 8 below is the length of the word with its blank, as the 6 is for
    // "pause ".
    if (text.starts_with("anycase ")) {
      entry.kind = ExpectKind::kAnyCase;
      const auto key = one_key(trim_left(text.substr(8)));
      if (!key) return;
      entry.value = *key;
    } else if (text.starts_with("pause ")) {
      entry.kind = ExpectKind::kPause;
      const auto v = parse_number(trim_left(text.substr(6)), 0, 0xFFFF);
      if (!v) {
        error("`expect pause` takes tenths of a second, 0 to 255");
        return;
      }
      entry.value = static_cast<uint16_t>(*v);
    } else {
      const auto key = one_key(text);
      if (!key) return;
      // Both values are entry codes in the expected-key list, so as plain entries they would not
      // be read as keys.
      if (*key == kTimedEntry || *key == kAnyCaseEntry) {
        error("the keys # and @ can only be awaited as `expect anycase " + key_text(*key) + "`");
        return;
      }
      entry.kind = ExpectKind::kExact;
      entry.value = *key;
    }
    s->expects.push_back(entry);
  }

  void hilite(const std::vector<std::string_view>& words) {
    SourceStep* s = page_owner("hilite");
    if (!s) return;
    HiliteEntry entry;
    entry.line = line_number_;
    entry.page = s->pages.size() - 1;
    const char* usage = "`hilite` takes none, `cell N count N` or `row N col N count N`";
    if (words.size() == 2 && words[1] == "none") {
      // `none` is stored as an entry with cell 0 and count 0, so the page has an entry that marks
      // nothing, which differs from having no entry.
      s->hilites.push_back(entry);
      return;
    }
    if (words.size() == 5 && words[1] == "cell" && words[3] == "count") {
      const auto cell = parse_number(words[2], 0, 0xFFFF);
      const auto count = parse_number(words[4], 0, 0xFFFF);
      if (!cell || !count) {
        error(usage);
        return;
      }
      entry.cell = static_cast<uint16_t>(*cell);
      entry.count = static_cast<uint16_t>(*count);
      s->hilites.push_back(entry);
      return;
    }
    if (words.size() == 7 && words[1] == "row" && (words[3] == "col" || words[3] == "column") &&
        words[5] == "count") {
      const auto row = parse_number(words[2], 0, 0xFFFF);
      const auto column = parse_number(words[4], 0, 0xFFFF);
      const auto count = parse_number(words[6], 0, 0xFFFF);
      if (!row || !column || !count) {
        error(usage);
        return;
      }
      // Without this check the column would run into the next row: at width 80, row 2 column 85 is
      // cell 245, the same as row 3 column 5.
      if (*column >= file().width) {
        error("column " + std::to_string(*column) + " is off a screen " +
              std::to_string(file().width) + " columns wide");
        return;
      }
      // Rows and columns count from 0. The product is taken as a long and can reach about 5.2
      // million, so the limit has to be tested before the cast to 16 bits. At width 80 the last
      // cell that fits is row 819, column 15.
      const long cell = *row * file().width + *column;
      if (cell > 0xFFFF) {
        error("row " + std::to_string(*row) + " is far off the screen");
        return;
      }
      entry.cell = static_cast<uint16_t>(cell);
      entry.count = static_cast<uint16_t>(*count);
      s->hilites.push_back(entry);
      return;
    }
    error(usage);
  }

  void raw_block(std::string_view keyword, const std::vector<std::string_view>& words) {
    SourceStep* s = record(keyword);
    if (!s) return;
    std::optional<RawBlock>* block = keyword == "block-a"   ? &s->raw_a
                                     : keyword == "block-b" ? &s->raw_b
                                     : keyword == "block-c" ? &s->raw_c
                                                            : &s->raw_d;
    if (keyword == "block-a" && !is_menu()) {
      // Items made by `page` do not count, so a lesson may give its stream raw and still write out
      // its pages.
      for (const StreamItem& item : s->stream) {
        if (item.kind != ItemKind::kPage) {
          error("`block-a` gives the whole stream: the stream statements above have no place");
          return;
        }
      }
    }
    // Read into a local first, so that a fault leaves the bytes of earlier lines untouched.
    Bytes bytes;
    if (!parse_hex_bytes(words, 1, bytes)) {
      error(quoted(keyword) + " takes bytes in hex, two digits each");
      return;
    }
    // Several statements for one block are joined in order, and the block keeps the line of the
    // first. It is made even when no bytes are given, so an empty raw block differs from none.
    if (!*block) *block = RawBlock{{}, line_number_};
    (*block)->bytes.insert((*block)->bytes.end(), bytes.begin(), bytes.end());
  }

  void choices(const std::vector<std::string_view>& words) {
    if (!is_menu()) {
      error("`choices` belongs in menus");
      return;
    }
    SourceStep* s = record(words[0]);
    if (!s) return;
    if (words.size() == 2) {
      const std::string_view range = words[1];
      // Each ".." is tried in turn because a dot may itself be a choice: in "...Z" the first split
      // leaves nothing on the left, and the second gives '.' and 'Z'.
      for (size_t dots = range.find(".."); dots != std::string_view::npos;
           dots = range.find("..", dots + 1)) {
        const auto low = parse_choice(range.substr(0, dots));
        const auto high = parse_choice(range.substr(dots + 2));
        if (low && high) {
          s->choice_low = *low;
          s->choice_high = *high;
          s->choices_line = line_number_;
          return;
        }
      }
    }
    error("`choices` takes a range such as A..G (a character or 0xNN on each side)");
  }

  void prompt(std::string_view keyword, std::string_view rest) {
    if (!is_menu()) {
      error(quoted(keyword) + " belongs in the main menu");
      return;
    }
    SourceStep* s = record(keyword);
    if (!s) return;
    const std::string_view text = trim_right(trim_left(rest));
    // The size test is needed for a lone quote, which is both the first and the last character.
    // Quotes further inside are kept as text.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
      error(quoted(keyword) + " takes a text in double quotes");
      return;
    }
    Bytes bytes;
    std::string problem;
    if (!parse_window_text(text.substr(1, text.size() - 2), bytes, problem)) {
      error(problem);
      return;
    }
    // The escape {0x00} passes parse_window_text, so the zero byte has to be caught here.
    for (uint8_t b : bytes) {
      if (b == 0) {
        error("a prompt cannot hold the byte 0x00: it ends the prompt");
        return;
      }
    }
    if (keyword == "prompt-next") {
      // An empty pair of quotes gives a prompt of no bytes, which is not the same as a prompt that
      // was not given.
      s->prompt_next = std::move(bytes);
      s->prompt_next_line = line_number_;
    } else {
      s->prompt_end = std::move(bytes);
      s->prompt_end_line = line_number_;
    }
  }

  void trailing(const std::vector<std::string_view>& words) {
    Bytes bytes;
    if (!parse_hex_bytes(words, 1, bytes)) {
      error("`trailing-bytes` takes bytes in hex, two digits each");
      return;
    }
    // Once this is set, record(), step() and file_level() refuse what follows, while more
    // `trailing-bytes` lines still add to it. A statement with a fault returns above and leaves
    // the file open.
    if (!file().trailing) file().trailing = RawBlock{{}, line_number_};
    file().trailing->bytes.insert(file().trailing->bytes.end(), bytes.begin(), bytes.end());
  }

  std::string_view text_;
  std::optional<FileKind> kind_fallback_;
  // Views into text_; the entry at index i is source line i + 1.
  std::vector<std::string_view> lines_;
  // Stays 0 until run() reaches the statements, so errors raised earlier pass their line
  // themselves.
  int line_number_ = 0;
  bool text_allowed_ = false;  // the last statement was `page` or window text
  bool lone_return_reported_ = false;
  ParseResult result_;
  std::map<std::string, int> first_lines_;  // "place setting": the line that gave it first
};

}  // namespace

// Appends to `bytes` without clearing it, and on a fault leaves there what was read so far. A '}'
// outside an escape is an ordinary character.
bool parse_window_text(std::string_view text, Bytes& bytes, std::string& error) {
  size_t position = 0;
  while (position < text.size()) {
    const char c = text[position];
    if (c == '{') {
      if (position + 1 < text.size() && text[position + 1] == '{') {
        bytes.push_back('{');
        position += 2;
        continue;
      }
      const size_t close = text.find('}', position);
      // A brace that is not closed gives an empty view, which fails the size test below and gets
      // the same message.
      const std::string_view inside = close == std::string_view::npos
                                          ? std::string_view()
                                          : text.substr(position + 1, close - position - 1);
      // The length and the 0x are checked here because parse_number would also take decimal: {65}
      // is refused, while {0x41} gives the byte 0x41.
      if (inside.size() < 3 || inside.size() > 4 || inside[0] != '0' ||
          (inside[1] != 'x' && inside[1] != 'X') || !parse_number(inside, 0, 255)) {
        error = "in window text write {{ for a brace, or {0xNN} for a byte";
        return false;
      }
      bytes.push_back(static_cast<uint8_t>(*parse_number(inside, 0, 255)));
      position = close + 1;
      continue;
    }
    const auto decoded = tabulane::decode_utf8(text, position);
    if (!decoded) {
      error = "invalid UTF-8 in window text";
      return false;
    }
    const char32_t ch = decoded->character;
    const auto byte = tabulane::unicode_to_cp437(ch, tabulane::LookAlikes::kAccept);
    // Control characters are refused, and so is a character from outside ASCII whose code page 437
    // code lies below 0x80, such as the smiling face at 0x01. Low codes like these get in through
    // {0xNN}.
    if (!byte || ch < 0x20 || ch == 0x7F || (ch >= 0x80 && *byte < 0x80)) {
      char message[80];
      std::snprintf(message, sizeof message,
                    "character U+%04X has no place in window text: write {0xNN}",
                    static_cast<unsigned>(ch));
      error = message;
      return false;
    }
    bytes.push_back(*byte);
    // Moves on by the length in UTF-8, which may be several bytes for the one byte stored.
    position += decoded->length;
  }
  return true;
}

// The parser lasts for this call alone, so the caller may drop `text` once it has the result.
ParseResult parse_source(std::string_view text, std::optional<FileKind> kind_fallback, int width) {
  return Parser(text, kind_fallback, width).run();
}

}  // namespace lesson_tools
