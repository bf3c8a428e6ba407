/*
 * Judges a decoded lesson or menu by the limits and reading rules of the module that plays it, and
 * collects findings instead of stopping at the first. A lesson has its step total checked once,
 * then each step's header, key stream, expected keys, highlights and text; a menu has its header,
 * descriptor, text and message rows checked. The header check tells the later text checks whether
 * the window's position can be computed at all. The segment ends found in a step's stream tie its
 * expected keys to its pages, so the stream is walked before those keys are examined.
 */
#include "tools/lesson_format/checker.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/keys.h"
#include "tools/lesson_format/key_text.h"

namespace lesson_tools {
namespace {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // vsnprintf cuts a message at 399 characters and its terminator, so a longer one loses its tail
  // instead of overrunning the buffer.
  char text[400];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// "1 page", "2 pages".
std::string count_of(size_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// "1 byte after the menu's record is never read".
std::string never_read(size_t n, const char* thing, const char* where) {
  return count_of(n, thing) + " " + where + (n == 1 ? " is" : " are") + " never read";
}

// The page of a packed text that the byte at offset belongs to.
size_t page_at(const Bytes& packed, size_t offset) {
  size_t page = 0;
  for (size_t i = 0; i < packed.size() && i < offset; ++i) {
    if (packed[i] == kRunCode) {
      // A run is three bytes: the loop's own increment passes the third. Skipping them matters
      // because a run's count or character may have the same value as a page end, and would then
      // be counted as one.
      i += 2;
    } else if (packed[i] == kPageEnd) {
      ++page;
    }
  }
  return page;
}

uint8_t ascii_upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// One entry of the expected-key list. A timed or any-case entry takes two words, its code and then
// its value; a plain key takes one word, which is stored as both code and value.
struct ExpectItem {
  size_t word;  // index of its first word in block B
  uint16_t code;
  uint16_t value;
};

// Checks one image and is used once, since run moves the findings out. It keeps a reference to the
// image, which must outlive it.
class Checker {
 public:
  Checker(const LessonImage& image, const CheckOptions& options)
      : image_(image), options_(options), screen_cells_(kScreenRows * options.width) {}

  std::vector<Finding> run() {
    if (options_.kind == FileKind::kLesson) {
      check_lesson();
    } else {
      check_menu();
    }
    return std::move(findings_);
  }

 private:
  // `record` counts steps from 0, with -1 for a finding about the file as a whole; `index` counts
  // from 0 within `part`.
  void error(int record, Part part, size_t index, std::string message) {
    findings_.push_back({Severity::kError, record, part, index, std::move(message)});
  }
  void warning(int record, Part part, size_t index, std::string message) {
    findings_.push_back({Severity::kWarning, record, part, index, std::move(message)});
  }

  void check_lesson() {
    const auto& records = image_.records;
    if (records.empty()) {
      if (image_.cut_in.empty()) {
        error(-1, Part::kFile, 0, "the file holds no step");
      } else {
        error(-1, Part::kTrailing, 0,
              format("the file ends inside its first step (in its %s)", image_.cut_in.c_str()));
      }
      return;
    }
    // The number of steps up to and including the first one marked last, or all of them when none
    // is marked. With five records and the third marked it is 3, and the other two are reported as
    // never read.
    size_t played = records.size();
    bool marked = false;
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].marks_last()) {
        played = i + 1;
        marked = true;
        break;
      }
    }
    const int last = static_cast<int>(records.size()) - 1;
    if (!marked) {
      error(last, Part::kRecord, 0,
            "no step is marked last, so the module reads on past the end of the file (the "
            "last step's rows are stored as zero or less)");
      // Leftover bytes are an error here because the module would go on reading into them. After a
      // step marked last they are only never read, which is a warning.
      if (!image_.trailing.empty()) {
        error(-1, Part::kTrailing, 0,
              image_.cut_in.empty()
                  ? format("%s after step %zu %s read as a further step",
                           count_of(image_.trailing.size(), "byte").c_str(), records.size(),
                           image_.trailing.size() == 1 ? "is" : "are")
                  : format("the file ends inside step %zu (in its %s)", records.size() + 1,
                           image_.cut_in.c_str()));
      }
    } else {
      if (played < records.size()) {
        error(static_cast<int>(played - 1), Part::kRecord, 0,
              format("step %zu is marked last, so the %s", played,
                     never_read(records.size() - played, "step", "after it").c_str()));
      }
      if (!image_.trailing.empty()) {
        warning(-1, Part::kTrailing, 0,
                never_read(image_.trailing.size(), "byte", "after the last step"));
      }
    }
    // The total must match the steps that are played, not the records in the file. The records
    // after the last mark still get their own checks below.
    check_total(played);
    for (size_t i = 0; i < records.size(); ++i) check_lesson_step(static_cast<int>(i));
  }

  // Needs at least one record. The total is stored as 0x7F plus the number of steps: 12 steps give
  // 0x7F + 12 = 0x8B, so the first word is 0x008B. The branches run from the word's shape to its
  // value, and at most one finding comes out.
  void check_total(size_t steps) {
    const Bytes& a = image_.records[0].block_a;
    if (a.size() < 4) {
      error(0, Part::kStreamWord, 0,
            "the first step's stream must begin with the step total word (0x7F plus the "
            "number of steps) and a delay word");
      return;
    }
    const uint16_t first = word_at(a, 0);
    const uint8_t low = first & 0xFF;
    if (first >> 8) {
      error(0, Part::kStreamWord, 0,
            format("the first word 0x%04X must hold 0x7F plus the step total in its low byte "
                   "and 0 in its high byte",
                   first));
    } else if (low < kPauseWord) {
      error(0, Part::kStreamWord, 0,
            format("the first word 0x%04X holds no step total: its low byte must be 0x7F plus "
                   "the number of steps",
                   first));
    } else if (low - kPauseWord > kMaxStepTotal) {
      error(0, Part::kTotal, 0,
            format("the step total is %d; at most %d", low - kPauseWord, kMaxStepTotal));
    } else if (static_cast<size_t>(low - kPauseWord) != steps) {
      // A stored total of 0 (the word 0x007F) passes the low-byte test and is caught here, because
      // there is at least one step to compare it with.
      error(0, Part::kTotal, 0,
            format("the step total is %d but the lesson has %s", low - kPauseWord,
                   count_of(steps, "step").c_str()));
    }
  }

  // Rows, cells and the segment count; true when the window is where text can go.
  bool check_header(int r) {
    // Serves lessons and menus alike. Each cell test asks for `placed` first, because the cell
    // count means nothing against a row count that is already wrong, and one mistake should give
    // one finding.
    const StepRecord& record = image_.records[r];
    bool placed = true;
    if (record.rows() < kMinWindowRows || record.rows() > kScreenRows) {
      error(r, Part::kRows, 0,
            format("the window has %d rows; it needs %d to %d (its borders, a text row and the "
                   "screen row below)",
                   record.rows(), kMinWindowRows, kScreenRows));
      placed = false;
    }
    if (placed && record.win_cells > screen_cells_) {
      error(r, Part::kCells, 0,
            format("the window's %u cells are more than the screen's %d", record.win_cells,
                   screen_cells_));
      placed = false;
    } else if (placed && record.win_cells > record.rows() * options_.width) {
      // The text starts `cells` before the screen's end, one row down: more cells than
      // the rows hold put it on the top border or above the window.
      error(r, Part::kCells, 0,
            format("the window's %u cells put its text above the window's first text row: at "
                   "most its rows times the width (%d)",
                   record.win_cells, record.rows() * options_.width));
      placed = false;
    } else if (placed && record.win_cells != record.rows() * options_.width) {
      // Fewer cells move the text's start forward. In a 10-row window at width 80, 800 cells fit
      // exactly; 720 are 80 short and start the text one row lower, a warning; 790 are 10 short
      // and start it 10 cells to the right, an error. `placed` stays true in both cases, since the
      // start can still be computed.
      const int short_by = record.rows() * options_.width - record.win_cells;
      if (short_by % options_.width != 0) {
        // Every window line would start inside the window and end past its right side.
        error(r, Part::kCells, 0,
              format("the window's %u cells are not its rows times the width (%d): its text "
                     "would start %s right of the window's left side, and each line would run "
                     "over the right side into the next row",
                     record.win_cells, record.rows() * options_.width,
                     count_of(short_by % options_.width, "cell").c_str()));
      } else {
        warning(r, Part::kCells, 0,
                format("the window's %u cells are not its rows times the width (%d): its text "
                       "will start %s below the window's first text row",
                       record.win_cells, record.rows() * options_.width,
                       count_of(short_by / options_.width, "row").c_str()));
      }
    }
    // The checks that follow go on with a zero count, so wherever they subtract 1 from it they
    // test for zero first.
    if (record.seg_count == 0) {
      error(r, Part::kSegments, 0, "the segment count is 0: a step has at least one page");
    }
    // Each limit is reported where it is crossed: at the word, entry, pair or page that
    // holds the first byte beyond it.
    const bool lesson = options_.kind == FileKind::kLesson;
    // `index` turns the limit into the unit that holds the byte at that offset: with two-byte
    // words a limit of 100 bytes gives word 50, and with four-byte pairs pair 25. Packed pages
    // vary in length, so theirs has to be found by walking the text.
    const struct {
      const Bytes& block;
      size_t limit;
      Part part;
      size_t index;
      const char* what;
    } limits[] = {
        {record.block_a, kKeyStreamBytes, lesson ? Part::kStreamWord : Part::kBlockA,
         kKeyStreamBytes / 2, lesson ? "the key stream" : "the menu descriptor"},
        {record.block_b, kExpectListBytes, Part::kExpectWord, kExpectListBytes / 2,
         "the expected-key list"},
        {record.block_c, kHiliteListBytes, Part::kHilitePair, kHiliteListBytes / 4,
         "the highlight list"},
        {record.block_d, kPackedTextBytes, Part::kPage, page_at(record.block_d, kPackedTextBytes),
         "the packed text"},
    };
    for (const auto& limit : limits) {
      if (limit.block.size() > limit.limit) {
        error(r, limit.part, limit.index,
              format("%s is %zu bytes; the module holds %zu", limit.what, limit.block.size(),
                     limit.limit));
      }
    }
    return placed;
  }

  void check_lesson_step(int r) {
    const StepRecord& record = image_.records[r];
    // Kept until the end of the step, where check_text needs it.
    const bool placed = check_header(r);
    const auto stream = walk_stream(record.block_a, r == 0);
    if (record.block_a.size() % 2) {
      // The index is one past the last whole word, where the odd byte stands.
      error(r, Part::kStreamWord, stream.size(),
            "the key stream ends in an odd byte: it holds whole words");
    }
    // Where each segment end is; the words after the last one are never read.
    std::vector<size_t> ends;
    // ends[p] becomes the stream index of the word that closes page p, counted from 0;
    // check_expects relies on this.
    for (size_t j = 0; j < stream.size(); ++j) {
      if (stream[j].kind == StreamWordKind::kSegmentEnd) ends.push_back(j);
    }
    // One past the last word the module reads. With two segments whose ends are at words 4 and 9
    // this is 10, so words 10 and up are not judged as keys. When the count is zero or there are
    // too few ends, the whole stream is examined.
    const size_t read_to = record.seg_count && ends.size() >= record.seg_count
                               ? ends[record.seg_count - 1] + 1
                               : stream.size();
    bool key_reported = false;  // a step's keys are reported once: a stream of noise is long
    for (size_t j = 0; j < read_to; ++j) {
      const StreamWord& w = stream[j];
      // Compared with the stream's size and not with `read_to`, because the delay word is lacking
      // only when the stream itself stops here.
      if (w.kind == StreamWordKind::kPause && j + 1 == stream.size()) {
        error(r, Part::kStreamWord, j, "a pause (0x007F) without its delay word");
      } else if (w.kind == StreamWordKind::kDelay && (w.word >> 8)) {
        error(r, Part::kStreamWord, j,
              format("the pause's delay word is 0x%04X: its high byte must be 0 (tenths 0 to "
                     "255)",
                     w.word));
      } else if (stray_pause(w)) {
        error(r, Part::kStreamWord, j,
              "0x007F after a key goes to the host as a key, and the word after it too: a "
              "pause there needs a hand-over word (0x00FF) before it");
      } else if (w.kind == StreamWordKind::kKey && !(j > 0 && stray_pause(stream[j - 1])) &&
                 !key_reported) {
        // (A stray pause's delay word is reported with the pause.)
        key_reported = check_host_key(r, j, w.word);
      }
    }
    for (size_t j = 0; j < read_to && (ends.empty() || j < ends.front()); ++j) {
      // Only replays before the first segment end matter here; if there is no segment end at all,
      // the whole part that is read is searched.
      if (stream[j].kind != StreamWordKind::kReplay) continue;
      // With more pages, every wait would come one page early: the lesson would not play
      // as written.
      if (record.seg_count > 1) {
        error(r, Part::kStreamWord, j,
              "a replay before the step's first page shows page 1 at once: the wait of page 1 "
              "is skipped, and every later page waits for the key of the page before it");
      } else {
        warning(r, Part::kStreamWord, j,
                "a replay before the step's only page shows it at once and ends the step: the "
                "words after it are never read");
      }
      // The first such replay is reported, and the others are left out to keep it to one finding
      // per step.
      break;
    }
    // Words left over after the last page are reported only when the counts agree. Otherwise the
    // mismatch is the finding, and which page is the last one is itself in doubt.
    if (ends.size() != record.seg_count) {
      error(r, Part::kSegments, 0,
            format("the step has %s but its stream holds %s (pages)",
                   count_of(record.seg_count, "segment").c_str(),
                   count_of(ends.size(), "segment end").c_str()));
    } else if (read_to < stream.size()) {
      // The step ends with its last page: keys written after it are never typed.
      error(r, Part::kStreamWord, read_to,
            never_read(stream.size() - read_to, "word", "after the step's last page"));
    }
    if (record.has_lists()) {
      check_expects(r, stream, ends);
      check_hilites(r);
    }
    check_text(r, placed);
  }

  // 0x007F where the host's read hook takes it: a key to the host, not a pause.
  static bool stray_pause(const StreamWord& w) {
    return w.kind == StreamWordKind::kKey && w.word == kPauseWord && w.hook_read;
  }

  // A key of the stream reaches the host as it is, but for the one the keyboard hook
  // translates; the host acts on the keys of its keyboard and refuses the others.
  // True when the key was reported.
  bool check_host_key(int r, size_t j, uint16_t key) {
    // The order of the tests matters. host_takes accepts {F10} as a named key, so that key must be
    // caught before it, and {CTRL-P} would otherwise get the general refusal instead of the
    // message that tells what becomes of it.
    if (key == kTranslatedKey) {
      error(r, Part::kStreamWord, j,
            "the tutorial turns the key {CTRL-P} (0x0010) into X before the host sees it (into a "
            "page end while a graph shows): write X");
    } else if (key == tabulane::keys::kTutorial) {
      error(r, Part::kStreamWord, j,
            "the key {F10} is [Tutorial]: typed by a lesson it starts the tutorial again inside "
            "the lesson, which then cannot go on");
    } else if (!tabulane::keys::host_takes(key)) {
      error(r, Part::kStreamWord, j,
            format("the host has no use for the key %s: it refuses it, so the key does nothing",
                   key_text(key).c_str()));
    } else {
      return false;
    }
    // The caller remembers this and skips the step's remaining keys; wrong delay words and stray
    // pauses are still reported.
    return true;
  }

  static constexpr uint16_t kControlC = 0x03;

  // A key the user must type: one that the keyboard gives.
  static bool can_be_typed(uint16_t key) {
    // This is not the same set as host_takes: {CTRL-Z} (0x1A) can be typed by a user although the
    // host would refuse it from the stream. Above 0xFF only the named keys count, so 0x105 passes
    // and 0x10B does not.
    if (key >= 0x100) return tabulane::keys::is_named_key(key);
    // 0x7F comes from no key: terminals send it for [BACKSPACE]; [CONTROL]-c ends the run.
    return key != 0 && key != kPauseWord && key != kControlC;
  }

  // Splits block B into entries, compares their number with the pages, then checks each entry by
  // itself and, for any-case entries, against the stream. Entry p belongs to page p, whose closing
  // word is ends[p].
  void check_expects(int r, const std::vector<StreamWord>& stream,
                     const std::vector<size_t>& ends) {
    const StepRecord& record = image_.records[r];
    const Bytes& b = record.block_b;
    const size_t words = word_count(b);
    if (b.size() % 2) {
      error(r, Part::kExpectWord, words, "the expected-key list ends in an odd byte");
    }
    std::vector<ExpectItem> entries;
    for (size_t k = 0; k < words;) {
      const uint16_t w = word_at(b, k);
      if (w == kTimedEntry || w == kAnyCaseEntry) {
        if (k + 1 >= words) {
          error(r, Part::kExpectWord, k,
                format("the expected-key entry 0x%04X lacks its second word", w));
          // The cut entry is not stored, so the count below is taken without it.
          break;
        }
        // `word` keeps the position in the block, which drifts away from the entry's number: a
        // timed entry at word 0 takes words 0 and 1, so the plain key after it is entry 1 but word
        // 2.
        entries.push_back({k, w, word_at(b, k + 1)});
        k += 2;
      } else {
        entries.push_back({k, w, w});
        k += 1;
      }
    }
    // The last page waits for no key, so three segments want two entries. A zero count gives 0
    // instead of wrapping round to a huge number.
    const size_t wanted = record.seg_count ? record.seg_count - 1 : 0;
    if (entries.size() > wanted) {
      // entries[wanted] is the first entry too many, and the finding points at its first word.
      error(r, Part::kExpectWord, entries[wanted].word,
            format("the step has %s for %s: one for each page but the last",
                   count_of(entries.size(), "expected key").c_str(),
                   count_of(record.seg_count, "page").c_str()));
    } else if (entries.size() < wanted) {
      // The number of entries is also the index of the first page without one: with four segments
      // and one entry that is index 1, shown to the reader as page 2.
      error(r, Part::kPage, entries.size(),
            format("the step has %s for %s: one for each page but the last (page %zu has none)",
                   count_of(entries.size(), "expected key").c_str(),
                   count_of(record.seg_count, "page").c_str(), entries.size() + 1));
    }
    for (size_t p = 0; p < entries.size(); ++p) {
      const ExpectItem& e = entries[p];
      // A delay of 300 tenths is 0x012C; its low byte 0x2C is 44, so the page would wait 44
      // tenths.
      if (e.code == kTimedEntry && (e.value >> 8)) {
        error(r, Part::kExpectWord, e.word + 1,
              format("only the low byte of a timed wait's delay counts: 0x%04X (%d tenths) "
                     "would wait %d tenths; at most 255",
                     e.value, e.value, e.value & 0xFF));
      }
      if (e.code != kTimedEntry && !can_be_typed(e.value)) {
        // An any-case entry holds its key in the second word, so the finding points there; a plain
        // entry is its own key.
        error(r, Part::kExpectWord, e.code == kAnyCaseEntry ? e.word + 1 : e.word,
              format("page %zu waits for %s, which no key gives: the user could only go on with "
                     "SPACE",
                     p + 1, key_text(e.value).c_str()));
      }
      // Only an any-case entry puts the typed key into the stream. An entry without a segment end
      // has no word to replace, and the counts that fail to match have been reported already.
      if (e.code != kAnyCaseEntry || p >= ends.size()) continue;
      // The key the user types replaces the word that follows the page's segment end.
      const size_t next = ends[p] + 1;
      const std::string expected = key_text(e.value);
      if (next >= stream.size() || stream[next].kind != StreamWordKind::kKey) {
        const StreamWordKind kind = next < stream.size() ? stream[next].kind : StreamWordKind::kKey;
        const char* consequence = next >= stream.size() ? "the stream has no word there"
                                  : kind == StreamWordKind::kSegmentEnd
                                      ? "the next page would never be shown"
                                  : kind == StreamWordKind::kPause
                                      ? "the pause's delay word would go to the host as a key"
                                      : "the word it stands for would be lost";
        error(r, Part::kExpectWord, e.word,
              format("after page %zu the typed key (%s in either case) replaces the next "
                     "stream word, but that is no key: %s (write the key next, as `keys %s`)",
                     p + 1, expected.c_str(), consequence, expected.c_str()));
      } else {
        const uint16_t k = stream[next].word;
        // The high bytes must be equal, and the low bytes may differ only in ASCII case: 0x0061
        // and 0x0041 match, while 0x0141 and 0x0041 are different keys.
        if ((k >> 8) != (e.value >> 8) || ascii_upper(k & 0xFF) != ascii_upper(e.value & 0xFF)) {
          // The host would get the user's key instead of the one written.
          error(r, Part::kExpectWord, e.word,
                format("after page %zu the typed key (%s in either case) replaces the next "
                       "stream word, %s, which is another key",
                       p + 1, expected.c_str(), key_text(k).c_str()));
        }
      }
    }
  }

  void check_hilites(int r) {
    const StepRecord& record = image_.records[r];
    const Bytes& c = record.block_c;
    // Whole pairs only; a remainder is reported at the index just after them.
    const size_t pairs = c.size() / 4;
    if (c.size() % 4) {
      error(r, Part::kHilitePair, pairs,
            "the highlight list ends in part of a pair (a pair is a cell and a count, 4 bytes)");
    }
    const size_t wanted = record.seg_count ? record.seg_count - 1 : 0;
    if (pairs != wanted) {
      // Too many pairs point at the first surplus pair, too few at the first page that has none.
      // As with the expected keys, the last page wants none.
      error(r, pairs > wanted ? Part::kHilitePair : Part::kPage, pairs > wanted ? wanted : pairs,
            format("the step has %s for %s: one for each page but the last",
                   count_of(pairs, "highlight pair").c_str(),
                   count_of(record.seg_count, "page").c_str()));
    }
    for (size_t j = 0; j < pairs; ++j) {
      // Pair j lies in words 2j and 2j + 1, first the cell and then the count.
      const uint16_t cell = word_at(c, 2 * j);
      const uint16_t count = word_at(c, 2 * j + 1);
      // A count of 0 covers no cell, so its cell number is not judged. The sum is computed as int
      // and cannot wrap at 16 bits. On a screen of 2000 cells, 10 cells from cell 1990 end exactly
      // at the edge, and 11 run off it.
      if (count && cell + count > screen_cells_) {
        error(r, Part::kHilitePair, j,
              format("the highlight of %u cells from cell %u runs off the %d-cell screen", count,
                     cell, screen_cells_));
      }
    }
  }

  // Works in two halves: the packed form and its sizes are always checked, while the place where
  // the text lands is computed only when the header gave a usable window. Menus come through here
  // too.
  void check_text(int r, bool placed) {
    const StepRecord& record = image_.records[r];
    const PackedScan scan = scan_packed(record.block_d);
    if (scan.cut_run) {
      error(r, Part::kBlockD, 0,
            "the packed text ends inside a run (0xFE, a count and a character)");
    }
    const size_t pages = scan.pages.size();
    if (pages < record.seg_count) {
      // The lacking end mark is not mentioned after a cut run, because the cut has been reported
      // and explains it.
      error(r, Part::kBlockD, 0,
            format("the packed text holds %s%s; the step has %s", count_of(pages, "page").c_str(),
                   scan.end_mark || scan.cut_run ? "" : " and no end mark (0xFF)",
                   count_of(record.seg_count, "segment").c_str()));
    } else if (pages > record.seg_count) {
      error(r, Part::kPage, record.seg_count,
            format("the packed text holds %s but the step has %s: the others are never shown",
                   count_of(pages, "page").c_str(), count_of(record.seg_count, "segment").c_str()));
    } else if (!scan.end_mark && !scan.cut_run) {
      warning(r, Part::kBlockD, 0, "the packed text has no end mark (0xFF) after its last page");
    } else if (scan.end_mark && scan.end_offset + 1 < record.block_d.size()) {
      // end_offset is the mark's own position, so a mark at offset 99 of a 104-byte block leaves
      // 104 - 99 - 1 = 4 bytes.
      warning(r, Part::kBlockD, 0,
              never_read(record.block_d.size() - scan.end_offset - 1, "byte",
                         "after the packed text's end mark"));
    }
    const ExpandedText text = expand_text(record.block_d, record.seg_count, options_.width);
    if (text.text_pages_bytes() > kTextPagesBytes) {
      error(r, Part::kBlockD, 0,
            format("the expanded text is %zu bytes with its length words; the module holds %zu",
                   text.text_pages_bytes(), kTextPagesBytes));
    }
    if (!placed) return;
    // A menu shows its first page only.
    size_t cells = 0;
    const size_t shown = options_.kind == FileKind::kLesson ? text.pages.size() : 1;
    // The sizes are added because a lesson's pages are taken to follow one another in the window:
    // together they must fit, not just the longest one.
    for (size_t p = 0; p < shown && p < text.pages.size(); ++p) cells += text.pages[p].size();
    // For a menu with no closed page, the page left open is what counts as shown.
    if (text.open && text.pages.size() < shown) cells += text.open_page.size();
    const int width = options_.width;
    // The text starts `win_cells` before the screen's end, one row down. With 25 rows of 80 cells
    // and a window of 800 cells that is 2000 - 800 + 80 = 1280, and the bottom border starts at 23
    // * 80 = 1840. This leaves 560 cells, the 7 text rows of a 10-row window (its rows less 3).
    const long text_cell = screen_cells_ - record.win_cells + width;
    const long bottom = static_cast<long>(kScreenRows - 2) * width;  // the bottom border's row
    const long spill = text_cell + static_cast<long>(cells) - bottom;
    if (spill <= 0) return;
    // The index of the text line that would fall on the bottom border: (1840 - 1280) / 80 = 7 in
    // that example. It is 0 when the text already starts at the border or below it.
    const size_t line = text_cell < bottom ? static_cast<size_t>((bottom - text_cell) / width) : 0;
    // `shown - 1` is a valid index here: it is the last page of a lesson or the first of a menu,
    // and an empty list is ruled out first.
    const Bytes* last_page = text.pages.empty() ? nullptr : &text.pages[shown - 1];
    // Exactly two cells too many, a side code and a blank, mean that the last line just fills its
    // row and only the start of the next row spills over. The finding therefore points one line
    // higher, at the line to shorten.
    if (spill == 2 && last_page && last_page->size() >= 2 &&
        (*last_page)[last_page->size() - 2] == kSideCode && last_page->back() == ' ') {
      error(r, Part::kWindowLine, line ? line - 1 : 0,
            "the text's last line fills the window's last text row, so the next row's start "
            "is written over the bottom border: shorten the line by one character");
    } else {
      error(r, Part::kWindowLine, line,
            format("the text runs past the window's last text row (the window has %s)",
                   count_of(record.rows() - 3, "text row").c_str()));
    }
  }

  void check_menu() {
    if (image_.records.empty()) {
      error(-1, image_.cut_in.empty() ? Part::kFile : Part::kTrailing, 0,
            image_.cut_in.empty() ? std::string("the menu file holds no record")
                                  : format("the file ends inside the menu's record (in its %s)",
                                           image_.cut_in.c_str()));
      return;
    }
    if (!image_.trailing.empty()) {
      warning(-1, Part::kTrailing, 0,
              never_read(image_.trailing.size(), "byte", "after the menu's record"));
    }
    const bool placed = check_header(0);
    check_descriptor();
    check_text(0, placed);
    // Computes the text's position from the window's cells, so it must not run on a header that
    // gives no usable window.
    if (placed) check_message_rows();
    // The tutorial shows a menu's first page and then waits for a choice.
    if (image_.records[0].seg_count > 1) {
      // The index 1 is the second page, the first one never shown. The string built for three or
      // more pages lives until this whole call is finished, so its c_str() stays valid while
      // format reads it.
      error(0, Part::kPage, 1,
            format("a menu shows only its first page: the other %s never shown",
                   image_.records[0].seg_count == 2
                       ? "page is"
                       : (std::to_string(image_.records[0].seg_count - 1) + " pages are").c_str()));
    }
  }

  // The tutorial centres its messages over a menu on the two rows above the window's bottom
  // border, writing over what stands there: a text on those cells would have a message
  // spliced into it ("Press the number of a  Can't find lesson B2 on drive c.menu.").
  void check_message_rows() {
    const StepRecord& record = image_.records[0];
    const ExpandedText text = expand_text(record.block_d, record.seg_count, options_.width);
    // When the menu's page was never closed, its text is in `open_page`.
    const Bytes& page = text.pages.empty() ? text.open_page : text.pages[0];
    const int width = options_.width;
    // A message of the greatest length, centred, sets the columns to keep free: 60 characters on
    // 80 columns would take columns 10 to 69. When the screen is no wider than the message, the
    // range is the whole row.
    const int first_col = width > kMenuMessageChars ? (width - kMenuMessageChars) / 2 : 0;
    const int last_col = std::min(width - 1, first_col + kMenuMessageChars - 1);
    const long text_cell = screen_cells_ - record.win_cells + width;
    const long border_row = kScreenRows - 2;
    // Each row is searched separately, so a menu can get two findings, one for each row.
    for (const long row : {border_row - 2, border_row - 1}) {
      int from = -1, to = -1;
      for (int col = first_col; col <= last_col; ++col) {
        // The window's sides are the frame's, not text.
        if (col == 0 || col == width - 1) continue;
        // Turns a screen cell into an offset in the page. A negative offset lies before the text's
        // start and one past the page's end has no text on it, so neither can clash with a
        // message.
        const long at = row * width + col - text_cell;
        if (at < 0 || at >= static_cast<long>(page.size()) || page[at] == ' ') continue;
        // `from` and `to` become the first and last occupied columns; blanks between them do not
        // split the finding.
        if (from < 0) from = col;
        to = col;
      }
      if (from < 0) continue;
      // The row counted as a line of the text; a row above the text's first line is clamped to 0
      // below.
      const long line = (row * width - text_cell) / width;
      error(0, Part::kWindowLine, line > 0 ? static_cast<size_t>(line) : 0,
            format("the text stands in columns %d to %d of the %s above the bottom border, where "
                   "the tutorial's messages go (a missing file, a driver the host lacks): a "
                   "message would be spliced into it; keep columns %d to %d of the two rows "
                   "above the bottom border blank",
                   from, to, row == border_row - 1 ? "row" : "second row", first_col, last_col));
    }
  }

  // The module upper-cases a key's byte (ASCII letters only) and compares it, as a signed
  // byte, with the range. In the main menu the highest choice leaves, so a user who cannot
  // type it is shut in (the module refuses such a menu); any other choice no key gives can
  // never be chosen, which the menu survives. Every other choice names a file, TUTOR_X0.LSN
  // for a topic and TUTOR_XY.LSN for a lesson.
  void check_choices(int8_t low, int8_t high) {
    // Expects a range that is not empty, which the caller has tested. The way out of a main menu
    // is judged first and as an error, since nobody could leave without it.
    const bool main_menu = options_.kind == FileKind::kMainMenu;
    // Blanks, control bytes and bytes from 0x7F up are shown in hex, so that no message holds a
    // raw one.
    const auto choice_text = [](uint8_t c) {
      return c > ' ' && c < 0x7F ? format("'%c'", c) : format("0x%02X", c);
    };
    const auto leave = static_cast<uint8_t>(high);
    if (main_menu && !typeable(leave)) {
      error(0, Part::kChoices, 0,
            leave >= 'a' && leave <= 'z'
                ? format("the highest choice %s leaves the tutorial, but keys are upper-cased "
                         "before they are compared, so no key leaves: write '%c'",
                         choice_text(leave).c_str(), leave - 'a' + 'A')
                : format("the highest choice %s leaves the tutorial, but no key gives it, so "
                         "the user could never leave",
                         choice_text(leave).c_str()));
    }
    // One flag for each kind of trouble: a wide range can hold many such choices, and only the
    // first of each kind is reported.
    bool lower_reported = false, untypeable_reported = false, unnamed_reported = false;
    // The counter is an int on purpose: an int8_t could not pass a `high` of 127, and the loop
    // would not end. Negative values stand for the bytes from 0x80 up, so a range from -2 to 1
    // visits 0xFE, 0xFF, 0x00 and 0x01.
    for (int value = low; value <= high; ++value) {
      const auto c = static_cast<uint8_t>(value);
      const bool leaves = main_menu && value == high;
      // The main menu's highest choice opens no file and was judged above.
      if (leaves) continue;
      // Must come before the typeable test, which refuses lower-case letters as well but would
      // give the reason for a byte that no key gives.
      if (c >= 'a' && c <= 'z') {
        if (!lower_reported) {
          warning(0, Part::kChoices, 0,
                  format("the choice %s can never be chosen: keys are upper-cased before they are "
                         "compared (the choice range %s..%s holds lower-case letters; use upper "
                         "case)",
                         choice_text(c).c_str(), choice_text(static_cast<uint8_t>(low)).c_str(),
                         choice_text(static_cast<uint8_t>(high)).c_str()));
        }
        lower_reported = true;
      } else if (!typeable(c)) {
        if (!untypeable_reported) {
          warning(0, Part::kChoices, 0,
                  format("the choice %s can never be chosen: no key gives that byte",
                         choice_text(c).c_str()));
        }
        untypeable_reported = true;
      } else if (!choice_names_a_file(c)) {
        if (!unnamed_reported) {
          error(0, Part::kChoices, 0,
                format("the choice %s cannot stand in a file name, so the %s it opens can "
                       "never be found: choices are letters or digits",
                       choice_text(c).c_str(), main_menu ? "topic's menu" : "lesson"));
        }
        unnamed_reported = true;
      } else if (c == '0') {
        // TUTOR_X0 is the menu of topic X: a topic '0' opens the main menu again as a
        // topic's menu, a lesson '0' its own menu as a lesson.
        error(0, Part::kChoices, 0,
              main_menu ? std::string("the choice '0' would open the main menu's own file "
                                      "(TUTOR_00) as a topic's menu: topics are letters")
                        : std::string("the choice '0' would open the menu's own file "
                                      "(TUTOR_X0) as a lesson: lessons are 1 to 9, then "
                                      "letters"));
      }
    }
  }

  // A byte that a key gives once upper-cased, as the module's menu reader judges the main
  // menu's way out: not a control byte or 0x7F, nor a lower-case letter (bytes above 0x7F
  // are keys of their own).
  static bool typeable(uint8_t c) { return c >= ' ' && c != 0x7F && !(c >= 'a' && c <= 'z'); }

  // A prompt is centred on the window's bottom border: one screen row.
  void check_prompt_width(Part part, const char* name, size_t length) {
    // A prompt exactly as wide as the screen still fits.
    if (length <= static_cast<size_t>(options_.width)) return;
    error(0, part, 0,
          format("%s is %zu characters, wider than the %d-column screen: centred on the window's "
                 "bottom border, it would run on into the row below",
                 name, length, options_.width));
  }

  void check_descriptor() {
    const Bytes& a = image_.records[0].block_a;
    if (a.size() % 2) {
      error(0, Part::kBlockA, 0, "the menu descriptor ends in an odd byte: it holds whole words");
    }
    // The module narrows the words to their low bytes until it has stored three zeros.
    Bytes narrowed;
    int zeros = 0;
    // The third zero is stored as well, so from here on `narrowed` ends in a zero. The searches
    // for a prompt's end below rely on that to stop inside it.
    for (size_t k = 0; k < word_count(a) && zeros < 3; ++k) {
      narrowed.push_back(a[2 * k]);
      if (a[2 * k] == 0) ++zeros;
    }
    if (zeros < 3) {
      error(0, Part::kBlockA, 0,
            format("the menu descriptor holds %s; the module reads it up to the third, which "
                   "must lie inside it",
                   count_of(zeros, "zero low byte").c_str()));
      return;
    }
    // Three zeros have been stored, so there are at least three bytes and both reads are in range.
    const auto low = static_cast<int8_t>(narrowed[0]);
    const auto high = static_cast<int8_t>(narrowed[1]);
    if (low > high) {
      error(0, Part::kChoices, 0,
            format("the choice range is empty: 0x%02X is above 0x%02X (compared as signed bytes)",
                   narrowed[0], narrowed[1]));
    }
    // An empty range has been reported just above and holds no choice to check.
    if (low <= high) check_choices(low, high);
    if (options_.kind != FileKind::kMainMenu) return;
    // From here on the checks concern the prompts, which are examined only in a main menu.
    const size_t stop = narrowed.size() - 1;  // the third zero byte
    if (stop < kPromptsStart) {
      error(0, Part::kPromptNext, 0,
            "the main menu's descriptor ends before its prompts (which start at its tenth byte)");
      return;
    }
    // The search starts at or before `stop`, which holds a zero, so it cannot leave the buffer.
    size_t next_end = kPromptsStart;
    while (narrowed[next_end] != 0) ++next_end;
    if (next_end - kPromptsStart > kPromptChars) {
      error(0, Part::kPromptNext, 0,
            format("prompt-next is %zu characters; at most %zu", next_end - kPromptsStart,
                   kPromptChars));
    } else {
      // The width is tested only for a prompt within the length limit, so one prompt gives one
      // finding.
      check_prompt_width(Part::kPromptNext, "prompt-next", next_end - kPromptsStart);
    }
    // Prompt-end starts after prompt-next's zero and one more byte: a zero at 20 puts its start at
    // 22. If prompt-next's zero is the third one, or the byte just before it, this lies beyond
    // `stop` and the search below must not begin.
    const size_t end_start = next_end + 2;
    if (end_start > stop) {
      error(0, Part::kPromptEnd, 0,
            "the descriptor stops before prompt-end: its third zero byte must be prompt-end's "
            "end or come after it");
      return;
    }
    size_t end_end = end_start;
    while (narrowed[end_end] != 0) ++end_end;
    if (end_end - end_start > kPromptChars) {
      error(0, Part::kPromptEnd, 0,
            format("prompt-end is %zu characters; at most %zu", end_end - end_start, kPromptChars));
    } else {
      check_prompt_width(Part::kPromptEnd, "prompt-end", end_end - end_start);
    }
  }

  // Not a copy: check_image creates and uses the Checker within one expression, while its caller's
  // image is still alive.
  const LessonImage& image_;
  CheckOptions options_;
  int screen_cells_;
  std::vector<Finding> findings_;
};

}  // namespace

// strchr would also find the list's terminating zero, so the test against blank has to come first
// to keep byte 0 out. '1' and 'B' pass; 'b', '*' and bytes from 0x7F up do not.
bool choice_names_a_file(uint8_t choice) {
  return choice > ' ' && choice < 0x7F && !(choice >= 'a' && choice <= 'z') &&
         std::strchr(".\"/\\[]:;|=,+*?<>", choice) == nullptr;
}

std::vector<Finding> check_image(const LessonImage& image, const CheckOptions& options) {
  return Checker(image, options).run();
}

// A menu file is decoded as one record at most, and check_menu reports the bytes after it; a
// lesson may have as many records as the file holds.
LessonImage decode_for(std::span<const uint8_t> bytes, FileKind kind) {
  return decode_image(bytes, kind == FileKind::kLesson ? SIZE_MAX : 1);
}

}  // namespace lesson_tools
