/*
 * Turns a parsed lesson or menu source into the records of the binary file, with a map from the
 * stored parts back to source lines. compile_source takes the steps in order and hands each to
 * compile_record, which fills the window fields and then blocks A to D. Block A comes from
 * build_stream for a lesson and build_descriptor for a menu, B and C from build_lists, and D from
 * lay_out_text followed by pack_page. Problems are collected in one shared diagnostics list and do
 * not stop the work, so one run can report faults from several steps. Raw blocks in the source
 * replace the built ones byte for byte.
 */
#include "tools/lesson_format/compiler.h"

#include <algorithm>

#include "tools/lesson_format/key_text.h"

namespace lesson_tools {
namespace {

constexpr uint8_t kDescriptorFill = 0x20;  // the descriptor bytes that the module skips

// The closing false is the `rule` flag. An error with it clear makes compile_record return false.
void fault(std::vector<Diagnostic>& out, int line, const std::string& message) {
  out.push_back({Severity::kError, line, 0, message, false});
}

// With the `rule` flag set, the error is reported but left out of compile_record's fault count, so
// the record still counts as compiled.
void rule_fault(std::vector<Diagnostic>& out, int line, const std::string& message) {
  out.push_back({Severity::kError, line, 0, message, true});
}

// Low byte first: 0x1234 is stored as 34 12.
void append_word(Bytes& out, uint16_t word) {
  out.push_back(static_cast<uint8_t>(word & 0xFF));
  out.push_back(static_cast<uint8_t>(word >> 8));
}

std::string ordinal_page(size_t index) {
  return "page " + std::to_string(index + 1);
}

// Block A of a lesson step: the stream statements in order.
void build_stream(const SourceFile& file, size_t index, const SourceStep& step, Bytes& block,
                  std::vector<int>& lines, std::vector<Diagnostic>& diagnostics) {
  // Follows the words as they are stored, to know at each point whether the hook or the driver
  // reads next. Words have to reach it in stored order, or the pause handling below goes wrong.
  StreamReader reader;
  auto put = [&](uint16_t word, int line) {
    append_word(block, word);
    lines.push_back(line);
    reader.take(word);
  };
  size_t first_item = 0;
  if (index == 0 && file.total_mode != TotalMode::kNone) {
    // The first word carries the step total: the module reads 0x7F plus the total in its
    // low byte, puts 0x7F back and so opens the lesson with a pause.
    const uint8_t total =
        file.total_mode == TotalMode::kValue ? file.total : static_cast<uint8_t>(file.steps.size());
    // A pause that the step already starts with lends its delay to this opening pause and is then
    // skipped; otherwise the lesson would pause twice. Without one the delay is 0.
    uint16_t delay = 0;
    int line = step.line;
    if (!step.stream.empty() && step.stream[0].kind == ItemKind::kPause) {
      delay = step.stream[0].words[0];
      line = step.stream[0].line;
      first_item = 1;
    }
    // With 5 steps the word is 0x7F + 5 = 0x84, stored as 84 00. It bypasses `put` because the
    // reader must be given the plain pause word that the module restores, not the stored value.
    append_word(block, static_cast<uint8_t>(kPauseWord + total));
    lines.push_back(line);
    reader.take(kPauseWord);
    put(delay, line);
  }
  for (size_t i = first_item; i < step.stream.size(); ++i) {
    const StreamItem& item = step.stream[i];
    switch (item.kind) {
      case ItemKind::kPause:
        // After a key the host's read hook takes the words and knows no pause: hand the
        // reading back to the driver first.
        if (reader.hook_reads()) put(kHandOverWord, item.line);
        put(kPauseWord, item.line);
        put(item.words[0], item.line);
        break;
      case ItemKind::kKeys:
        for (uint16_t key : item.words) {
          // Tested for each key, since every word put before it may change who reads. Under the
          // hook the same value is an ordinary key and passes.
          if (key == kPauseWord && !reader.hook_reads()) {
            fault(diagnostics, item.line,
                  "the key {0x7F} comes where the driver reads (after a page, replay, pause "
                  "or hand-over) and would be taken as a pause: write `pause`, or `word "
                  "0x007F` for the raw word");
          }
          put(key, item.line);
        }
        break;
      case ItemKind::kHandOver:
        put(kHandOverWord, item.line);
        break;
      case ItemKind::kReplay:
        put(kReplayWord, item.line);
        break;
      case ItemKind::kWords:
        for (uint16_t word : item.words) put(word, item.line);
        break;
      case ItemKind::kByte:
        // Only one byte goes in, so the words after it start one byte off. It still takes one
        // entry in `lines`, and the reader is not told of it.
        block.push_back(static_cast<uint8_t>(item.words[0]));
        lines.push_back(item.line);
        break;
      case ItemKind::kPage:
        put(kSegmentEnd, item.line);
        break;
    }
  }
}

// Block A of a menu: the descriptor, one byte in the low byte of each word.
void build_descriptor(const SourceFile& file, const SourceStep& step, Bytes& block,
                      RecordLines& lines, std::vector<Diagnostic>& diagnostics) {
  // The source lines are noted before any early return, so the map has them even when the
  // descriptor is left empty.
  lines.block_a = lines.choices = step.choices_line;
  lines.prompt_next = step.prompt_next_line;
  lines.prompt_end = step.prompt_end_line;
  if (!step.choice_low) {
    fault(diagnostics, step.line, "a menu needs its `choices`, such as `choices 1..5`");
    return;
  }
  // Both ends of the range are read here, though only choice_low was tested: the two have to be
  // set together.
  Bytes bytes = {*step.choice_low, *step.choice_high};
  const bool main = file.kind == FileKind::kMainMenu;
  if (step.prompt_next.has_value() != step.prompt_end.has_value()) {
    fault(diagnostics, std::max(step.prompt_next_line, step.prompt_end_line),
          "give both prompts, `prompt-next` and `prompt-end`");
    return;
  }
  if (main && !step.prompt_next) {
    fault(diagnostics, step.line,
          "the main menu needs `prompt-next` (shown between steps) and `prompt-end` (shown "
          "at a lesson's end)");
    return;
  }
  if (step.prompt_next) {
    if (!main) {
      diagnostics.push_back({Severity::kWarning, step.prompt_next_line, 0,
                             "only the main menu's prompts are read; these are stored but "
                             "never shown",
                             false});
    }
    // Pads after the two choice bytes so that the first prompt starts exactly at byte
    // kPromptsStart, counted before the bytes are widened to words.
    bytes.insert(bytes.end(), kPromptsStart - bytes.size(), kDescriptorFill);
    bytes.insert(bytes.end(), step.prompt_next->begin(), step.prompt_next->end());
    bytes.push_back(0);
    // One skipped byte lies between the zero that ends the first prompt and the start of the
    // second.
    bytes.push_back(kDescriptorFill);
    bytes.insert(bytes.end(), step.prompt_end->begin(), step.prompt_end->end());
    bytes.push_back(0);
  }
  // The module narrows the words to bytes until it has stored three zero bytes.
  while (std::count(bytes.begin(), bytes.end(), 0) < 3) bytes.push_back(0);
  // Choices 1..5 without prompts give the bytes 31 35 00 00 00, which become five words, ten bytes
  // in the block. With both prompts two zeros are already there, so one more is added.
  for (uint8_t b : bytes) append_word(block, b);
}

// B and C of a lesson step, and the checks that each page but the last has its expected
// key and at most one highlight.
void build_lists(const SourceFile& file, const SourceStep& step, StepRecord& record,
                 RecordLines& lines, std::vector<Diagnostic>& diagnostics) {
  const bool lesson = file.kind == FileKind::kLesson;
  const size_t pages = step.pages.size();
  // A raw block B is taken as it stands: neither the entries nor the rule of one expected key per
  // page is looked at.
  if (step.raw_b) {
    record.block_b = step.raw_b->bytes;
    lines.block_b = step.raw_b->line;
  } else {
    for (const ExpectEntry& entry : step.expects) {
      // An exact key takes one word; the other kinds take a marker word and then the value. Both
      // words get a line entry, so expect_words keeps step with the words of the block.
      if (entry.kind != ExpectKind::kExact) {
        append_word(record.block_b, entry.kind == ExpectKind::kPause ? kTimedEntry : kAnyCaseEntry);
        lines.expect_words.push_back(entry.line);
      }
      append_word(record.block_b, entry.value);
      lines.expect_words.push_back(entry.line);
    }
    // The entries carry no page number once stored, so a missing or extra one would shift the keys
    // of later pages. Menus skip this check.
    for (size_t p = 0; lesson && p < pages; ++p) {
      std::vector<const ExpectEntry*> here;
      for (const ExpectEntry& e : step.expects) {
        if (e.page == p) here.push_back(&e);
      }
      if (p + 1 == pages) {
        if (!here.empty()) {
          rule_fault(diagnostics, here[0]->line,
                     "the last page of a step has no expected key: the step ends with it");
        }
      } else if (here.empty()) {
        rule_fault(diagnostics, step.pages[p].line,
                   ordinal_page(p) + " needs an `expect`: the key the user presses after it");
      } else if (here.size() > 1) {
        rule_fault(diagnostics, here[1]->line, ordinal_page(p) + " has more than one `expect`");
      }
    }
  }
  if (step.raw_c) {
    record.block_c = step.raw_c->bytes;
    lines.block_c = step.raw_c->line;
    return;
  }
  // A pair is two words, four bytes, but gets a single line entry.
  auto put_pair = [&](uint16_t cell, uint16_t count, int line) {
    append_word(record.block_c, cell);
    append_word(record.block_c, count);
    lines.hilite_pairs.push_back(line);
  };
  // A menu's highlights are stored in source order, with no blank pairs and no check by page.
  if (!lesson) {
    for (const HiliteEntry& h : step.hilites) put_pair(h.cell, h.count, h.line);
    return;
  }
  // Pairs are matched to pages by position. With three pages and a highlight on the second only,
  // the block holds a blank pair and then the given one, and nothing for the last page.
  for (size_t p = 0; p < pages; ++p) {
    size_t given = 0;
    for (const HiliteEntry& h : step.hilites) {
      if (h.page != p) continue;
      if (++given == 2) {
        rule_fault(diagnostics, h.line, ordinal_page(p) + " has more than one `hilite`");
      }
      if (p + 1 == pages && given == 1) {
        rule_fault(diagnostics, h.line,
                   "the last page of a step has no highlight: the step ends with it");
      }
      put_pair(h.cell, h.count, h.line);
    }
    // A page without a highlight still uses up one pair: a blank one.
    if (given == 0 && p + 1 < pages) put_pair(0, 0, step.pages[p].line);
  }
}

}  // namespace

// Run-length packing: a run is stored as the run code, a count and the character. The caller adds
// the page end itself. An empty page gives no bytes.
Bytes pack_page(std::span<const uint8_t> characters) {
  Bytes packed;
  size_t i = 0;
  while (i < characters.size()) {
    const uint8_t ch = characters[i];
    size_t run = 1;
    while (i + run < characters.size() && characters[i + run] == ch) ++run;
    i += run;
    // Page ends, run codes and end marks can only be stored as runs.
    const bool special = ch == kPageEnd || ch == kRunCode || ch == kTextEnd;
    while (run > 0) {
      // The count is one byte, so longer runs are split: 300 equal characters become runs of 255
      // and 45, six bytes in all.
      const size_t chunk = std::min<size_t>(run, 255);
      // A coded run costs three bytes, so it pays only from four equal characters on; three are
      // stored as they are. The special codes are coded even when single, or they would be read as
      // marks.
      if (special || chunk >= 4) {
        packed.insert(packed.end(), {kRunCode, static_cast<uint8_t>(chunk), ch});
      } else {
        packed.insert(packed.end(), chunk, ch);
      }
      run -= chunk;
    }
  }
  return packed;
}

// Works in two passes: first it joins the source lines into window lines, which may span pages,
// then it deals the characters back to their pages with padding. Returns false if a line is too
// long or a continuation is misplaced, but still fills `text`.
bool lay_out_text(const std::vector<SourcePage>& pages, int width, LaidOutText& text,
                  std::vector<Diagnostic>& diagnostics) {
  struct Segment {
    size_t page;
    // Points into the caller's pages, so these must stay unchanged until the second pass is done.
    const Bytes* characters;
  };
  struct WindowLine {
    std::vector<Segment> segments;
    int first_line = 0;
    size_t length = 0;
  };
  // At width 80 a line holds 77 characters. A width below 3 would wrap to a huge size here.
  const size_t line_width = static_cast<size_t>(width - 3);
  std::vector<WindowLine> window;
  bool ok = true;
  bool open = false;  // the last window line goes on in a later page
  int open_line = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& lines = pages[p].lines;
    for (size_t j = 0; j < lines.size(); ++j) {
      const TextLine& line = lines[j];
      // Only a page's first line can go on from before. A page without lines leaves `open` as it
      // is, so the continuation passes over it to the next page that has text.
      const bool goes_on = j == 0 && open;
      if (!goes_on) window.push_back({{}, line.line, 0});
      WindowLine& current = window.back();
      current.segments.push_back({p, &line.text});
      current.length += line.text.size();
      if (current.length > line_width) {
        fault(diagnostics, line.line,
              std::string(goes_on ? "with the text it goes on from, this window line is "
                                  : "this window line is ") +
                  std::to_string(current.length) + " characters; the window holds " +
                  std::to_string(line_width));
        ok = false;
      }
      open = false;
      if (line.continued) {
        if (j + 1 < lines.size()) {
          fault(diagnostics, line.line,
                "only a page's last line can go on in the next page (a backslash at the end "
                "of a line is written {0x5C})");
          ok = false;
        } else {
          open = true;
          open_line = line.line;
        }
      }
    }
  }
  // Harmless (the line is simply the text's last), but not what the '\' promised.
  if (open) {
    diagnostics.push_back({Severity::kWarning, open_line, 0,
                           "the text ends here: no later page goes on from the '\\'", false});
  }
  text.pages.assign(pages.size(), {});
  text.window_lines.clear();
  for (size_t i = 0; i < window.size(); ++i) {
    const WindowLine& line = window[i];
    for (const Segment& s : line.segments) {
      text.pages[s.page].insert(text.pages[s.page].end(), s.characters->begin(),
                                s.characters->end());
    }
    // Blanks to the end of the line, so that the next one starts on a line of its own.
    if (i + 1 < window.size() && line.length < line_width) {
      // The padding belongs to the page that finishes the line. At width 80, "Press " continued by
      // "Enter" on the next page makes 11 characters, and the 66 blanks go to that second page. A
      // full line needs none, and the text's last line gets none.
      Bytes& page = text.pages[line.segments.back().page];
      page.insert(page.end(), line_width - line.length, ' ');
    }
    text.window_lines.push_back(line.first_line);
  }
  return ok;
}

// Builds the record for one step and returns whether that step added no errors other than rule
// errors. The record and its lines are filled as far as possible either way.
bool compile_record(const SourceFile& file, size_t index, StepRecord& record, RecordLines& lines,
                    std::vector<Diagnostic>& diagnostics) {
  const SourceStep& step = file.steps[index];
  // The list already holds the findings of earlier steps, so the result compares counts from
  // before and after.
  const size_t faults_before =
      std::count_if(diagnostics.begin(), diagnostics.end(),
                    [](const Diagnostic& d) { return d.severity == Severity::kError && !d.rule; });
  const bool lesson = file.kind == FileKind::kLesson;
  record = StepRecord{};
  lines = RecordLines{};
  lines.record = step.line;

  const std::optional<int> rows = step.rows ? step.rows : file.rows;
  lines.rows = step.rows ? step.rows_line : file.rows_line;
  // Without an explicit mark, only the final step of a lesson is last; a menu's record is last
  // only when marked so.
  const bool last = step.mark == LastMark::kLast ||
                    (step.mark == LastMark::kDefault && lesson && index + 1 == file.steps.size());
  if (!rows) {
    fault(diagnostics, step.line, "the window's `rows` are not given");
  } else if (*rows == 32768 && !last) {
    // A signed 16-bit field reaches -32768 but only +32767, so this height fits only in its
    // negated form.
    fault(diagnostics, lines.rows, "rows 32768 can only be stored for a step marked `last`");
  } else {
    // The sign carries the last mark: 25 rows are stored as 25, or as -25 in the last step.
    record.win_rows = static_cast<int16_t>(last ? -*rows : *rows);
  }
  lines.cells = step.cells ? step.cells_line : lines.rows;
  // The default is the window's full area, from the rows before negation: 25 rows of 80 columns
  // give 2000 cells. With no rows given it is 0.
  record.win_cells =
      step.cells ? *step.cells : static_cast<uint16_t>(rows.value_or(0) * file.width);
  record.reserved = step.reserved.value_or(0);
  const size_t pages = step.pages.size();
  lines.segments = step.segments ? step.segments_line : step.line;
  if (!step.segments && pages > 255) {
    fault(diagnostics, step.pages[255].line, "a step holds at most 255 pages");
  }
  // A given segment count wins over the number of pages. It is set before has_lists is asked
  // below, since whether B and C are stored hangs on the segments.
  record.seg_count = static_cast<uint8_t>(step.segments.value_or(static_cast<int>(pages)));

  if (step.raw_a) {
    record.block_a = step.raw_a->bytes;
    lines.block_a = step.raw_a->line;
  } else if (lesson) {
    build_stream(file, index, step, record.block_a, lines.stream_words, diagnostics);
  } else {
    build_descriptor(file, step, record.block_a, lines, diagnostics);
  }

  if (record.has_lists()) {
    build_lists(file, step, record, lines, diagnostics);
  } else {
    // Finds the first thing given that has no place in such a step. 0 means there is none, and
    // then nothing is reported.
    const int line = !step.expects.empty()   ? step.expects[0].line
                     : !step.hilites.empty() ? step.hilites[0].line
                     : step.raw_b            ? step.raw_b->line
                     : step.raw_c            ? step.raw_c->line
                                             : 0;
    if (line) {
      fault(diagnostics, line,
            "the step has one segment, so nothing is expected or highlighted after its page "
            "(and blocks B and C are not stored)");
    }
  }

  for (const SourcePage& page : step.pages) lines.pages.push_back(page.line);
  if (step.raw_d) {
    record.block_d = step.raw_d->bytes;
    lines.block_d = step.raw_d->line;
    // Pages may still be listed beside a raw block D, as they count towards the segments, but they
    // must carry no text.
    for (const SourcePage& page : step.pages) {
      if (!page.lines.empty()) {
        fault(diagnostics, page.lines[0].line,
              "the text is given by `block-d`: window text has no place");
        break;
      }
    }
  } else {
    LaidOutText text;
    // The returned flag is not needed: any layout error is in diagnostics and is counted at the
    // end.
    lay_out_text(step.pages, file.width, text, diagnostics);
    for (const Bytes& page : text.pages) {
      const Bytes packed = pack_page(page);
      // Each page is packed by itself, so a run never crosses a page end. Two pages "A" and "B"
      // give A, page end, B, page end, text end.
      record.block_d.insert(record.block_d.end(), packed.begin(), packed.end());
      record.block_d.push_back(kPageEnd);
    }
    record.block_d.push_back(kTextEnd);
    lines.window_lines = std::move(text.window_lines);
  }

  const std::pair<const Bytes*, const char*> blocks[] = {{&record.block_a, "block A"},
                                                         {&record.block_b, "block B"},
                                                         {&record.block_c, "block C"},
                                                         {&record.block_d, "block D"}};
  for (const auto& [block, name] : blocks) {
    // Checked on the finished blocks, so raw ones are covered as well as built ones.
    if (block->size() > 0xFFFF) {
      fault(diagnostics, step.line,
            std::string(name) + " is " + std::to_string(block->size()) +
                " bytes: a block holds at most 65535");
    }
  }
  const size_t faults_after =
      std::count_if(diagnostics.begin(), diagnostics.end(),
                    [](const Diagnostic& d) { return d.severity == Severity::kError && !d.rule; });
  return faults_after == faults_before;
}

CompiledFile compile_source(const SourceFile& file) {
  CompiledFile out;
  out.map.total = file.total_line;
  // The step total is stored as 0x7F plus the total in one byte.
  constexpr size_t kMostStoredTotal = 0xFF - kPauseWord;
  if (file.kind == FileKind::kLesson && file.total_mode == TotalMode::kDefault &&
      file.steps.size() > kMostStoredTotal) {
    // The most that fits is 0xFF - 0x7F = 128, so steps[128], the 129th, is the first one too
    // many. One more would wrap the stored byte to 0.
    fault(out.diagnostics, file.steps[kMostStoredTotal].line,
          "the lesson has " + std::to_string(file.steps.size()) +
              " steps; its step total holds at most " + std::to_string(kMostStoredTotal) +
              ", and the tutorial plays at most " + std::to_string(kMaxStepTotal));
  }
  for (size_t i = 0; i < file.steps.size(); ++i) {
    StepRecord record;
    RecordLines lines;
    // The result is not used here: records and lines are added even after a fault, so entry i of
    // both lists stays that of step i. Whoever calls learns of errors from the diagnostics.
    compile_record(file, i, record, lines, out.diagnostics);
    out.image.records.push_back(std::move(record));
    out.map.records.push_back(std::move(lines));
  }
  if (file.trailing) {
    out.image.trailing = file.trailing->bytes;
    out.map.trailing = file.trailing->line;
  }
  // Encoding comes last, once all records and the trailing bytes are in the image, and runs even
  // when errors were reported.
  out.bytes = encode_image(out.image);
  return out;
}

}  // namespace lesson_tools
