/*
 * Rebuilds source text from the bytes of a lesson file by way of a SourceFile model, and tests the
 * result by compiling it again. Dumper::run first fixes the file-wide defaults, then describes
 * each decoded record as a step that states what departs from them. settle_step next compiles each
 * step and swaps the blocks that come out different for raw bytes. The model is then printed, and
 * the printed text is parsed and compiled once more before it is returned. If even that fails, the
 * whole input goes out as trailing bytes.
 */
#include "tools/lesson_format/dumper.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "text/cp437.h"
#include "text/excerpt.h"
#include "tools/lesson_format/checker.h"
#include "tools/lesson_format/compiler.h"
#include "tools/lesson_format/key_text.h"

namespace lesson_tools {
namespace {

// Longer runs of keys are split over several `keys` lines: 95 keys give lines of 40, 40 and 15.
constexpr size_t kKeysPerLine = 40;
constexpr size_t kHexPerLine = 16;

// The digits carry no prefix: raw block lines use them bare, and the `byte` statement adds its own
// 0x.
std::string hex_byte(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x", b);
  return text;
}

std::string hex_word(uint16_t w) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", w);
  return text;
}

// A letter or digit stands for itself. Anything else is written in hex, so that a '.' or a blank
// as a bound cannot blur into the `..` of the `choices` statement.
std::string choice_text(uint8_t c) {
  if (std::isalnum(c)) return std::string(1, static_cast<char>(c));
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

// Window text with its escapes. A blank at the end is kept visible unless the line goes
// on in the next page, where the '\' shows where it ends.
std::string window_text(const Bytes& text, bool continued) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = text[i];
    const bool at_end = i + 1 == text.size();
    // A brace is doubled because a single one opens an escape.
    if (b == '{') {
      out += "{{";
    } else if ((b == ' ' && at_end && !continued) || (b == '\\' && at_end) || b < 0x20 ||
               b == 0x7F || b == 0xFF) {
      // These bytes would be invisible or misread if written as they are. A backslash at the end,
      // for one, would look like the sign that the line goes on in the next page.
      char escape[8];
      std::snprintf(escape, sizeof escape, "{0x%02X}", b);
      out += escape;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      tabulane::append_utf8(out, tabulane::cp437_to_unicode(b));
    }
  }
  return out;
}

// An empty block still prints its keyword, since an empty raw block is not the same as a block
// left to the structured form. Longer blocks repeat the keyword on each line: 20 bytes make a line
// of 16 and a line of 4.
void print_hex(std::string& out, const char* indent, const char* keyword, const Bytes& bytes) {
  if (bytes.empty()) {
    out += std::string(indent) + keyword + "\n";
    return;
  }
  for (size_t i = 0; i < bytes.size(); i += kHexPerLine) {
    out += std::string(indent) + keyword;
    for (size_t j = i; j < std::min(bytes.size(), i + kHexPerLine); ++j) {
      out += " " + hex_byte(bytes[j]);
    }
    out += "\n";
  }
}

// The row and column form is used only for a cell on the screen with a count above zero: at width
// 80, cell 165 is row 2 col 5. Other pairs keep their plain cell number, so that no value is lost.
std::string hilite_text(const HiliteEntry& h, int width) {
  if (h.cell == 0 && h.count == 0) return "none";
  if (h.count != 0 && h.cell < kScreenRows * width) {
    return "row " + std::to_string(h.cell / width) + " col " + std::to_string(h.cell % width) +
           " count " + std::to_string(h.count);
  }
  return "cell " + std::to_string(h.cell) + " count " + std::to_string(h.count);
}

void print_page(std::string& out, const SourceFile& file, const SourceStep& step, size_t p,
                const std::string& in) {
  out += in + "page\n";
  for (const TextLine& line : step.pages[p].lines) {
    const std::string text = window_text(line.text, line.continued);
    out += in + "|";
    // An empty line is a bare '|'. An empty piece that goes on in the next page still gets the
    // blank, so its '\' stands apart from the bar.
    if (!text.empty() || line.continued) out += " " + text;
    if (line.continued) out += "\\";
    out += "\n";
  }
  // Entries are picked by their page number, so one whose page is not in step.pages would never be
  // printed. The expects and hilites methods of Dumper keep the numbers in range.
  for (const ExpectEntry& e : step.expects) {
    if (e.page != p) continue;
    const uint16_t key[] = {e.value};
    switch (e.kind) {
      case ExpectKind::kExact:
        out += in + "expect " + keys_text(key) + "\n";
        break;
      case ExpectKind::kAnyCase:
        out += in + "expect anycase " + keys_text(key) + "\n";
        break;
      case ExpectKind::kPause:
        out += in + "expect pause " + std::to_string(e.value) + "\n";
        break;
    }
  }
  for (const HiliteEntry& h : step.hilites) {
    if (h.page != p) continue;
    out += in + "hilite " + hilite_text(h, file.width) + "\n";
  }
}

void print_record(std::string& out, const SourceFile& file, const SourceStep& step) {
  // A lesson's step statements are indented under their `step`; a menu's record is the
  // file itself.
  const std::string in = file.kind == FileKind::kLesson ? "  " : "";
  if (step.rows) out += in + "rows " + std::to_string(*step.rows) + "\n";
  if (step.cells) out += in + "cells " + std::to_string(*step.cells) + "\n";
  if (step.reserved) out += in + "reserved " + hex_word(*step.reserved) + "\n";
  if (step.segments) out += in + "segments " + std::to_string(*step.segments) + "\n";
  if (step.mark == LastMark::kLast) out += in + "last\n";
  if (step.mark == LastMark::kNotLast) out += in + "not-last\n";
  // Both bounds are read after a test of the low one, so a model must set and clear them as a
  // pair, as descriptor and settle_step do.
  if (step.choice_low) {
    out += in + "choices " + choice_text(*step.choice_low) + ".." + choice_text(*step.choice_high) +
           "\n";
  }
  // Passing true leaves a blank at the end as it is, because the closing quote already shows where
  // the prompt ends.
  if (step.prompt_next)
    out += in + "prompt-next \"" + window_text(*step.prompt_next, true) + "\"\n";
  if (step.prompt_end) out += in + "prompt-end \"" + window_text(*step.prompt_end, true) + "\"\n";
  size_t page = 0;
  // In a lesson the pages are printed where the page items stand in the stream, and `page` counts
  // those passed so far. A menu or a raw block A gives no stream to follow, so the pages then go
  // out one after the other.
  if (file.kind == FileKind::kLesson && !step.raw_a) {
    for (const StreamItem& item : step.stream) {
      switch (item.kind) {
        case ItemKind::kPause:
          out += in + "pause " + std::to_string(item.words[0]) + "\n";
          break;
        case ItemKind::kKeys:
          out += in + "keys " + keys_text(item.words) + "\n";
          break;
        case ItemKind::kHandOver:
          out += in + "handover\n";
          break;
        case ItemKind::kReplay:
          out += in + "replay\n";
          break;
        case ItemKind::kWords: {
          out += in + "word";
          for (uint16_t w : item.words) out += " " + hex_word(w);
          out += "\n";
          break;
        }
        case ItemKind::kByte:
          out += in + "byte 0x" + hex_byte(static_cast<uint8_t>(item.words[0])) + "\n";
          break;
        case ItemKind::kPage:
          print_page(out, file, step, page++, in);
          break;
      }
    }
  } else {
    for (; page < step.pages.size(); ++page) print_page(out, file, step, page, in);
  }
  if (step.raw_a) print_hex(out, in.c_str(), "block-a", step.raw_a->bytes);
  if (step.raw_b) print_hex(out, in.c_str(), "block-b", step.raw_b->bytes);
  if (step.raw_c) print_hex(out, in.c_str(), "block-c", step.raw_c->bytes);
  if (step.raw_d) print_hex(out, in.c_str(), "block-d", step.raw_d->bytes);
}

// The window text of pages as source lines: every window line of the expansion is a
// line; a line that a later page goes on with ends in '\'; the blanks that pad a full
// line are left to the compiler.
std::vector<SourcePage> text_pages(const std::vector<Bytes>& pages, int width) {
  // The part of one window line that comes from one page. A line with several segments is one that
  // runs across page ends.
  struct Segment {
    size_t page;
    Bytes text;
  };
  const size_t line_width = static_cast<size_t>(width - 3);
  std::vector<std::vector<Segment>> window;
  size_t length = line_width;  // of the current window line; full before the first
  for (size_t p = 0; p < pages.size(); ++p) {
    size_t at = 0;
    while (at < pages[p].size()) {
      // A window line is opened only when there is a byte to put into it, so text that ends
      // exactly at a full line leaves no empty line behind.
      if (length == line_width) {
        window.emplace_back();
        length = 0;
      }
      // At width 80 a line holds 77 characters. A first page of 100 bytes fills line one with 77
      // and leaves 23 in line two; up to 54 bytes of the next page then complete line two.
      const size_t take = std::min(line_width - length, pages[p].size() - at);
      auto& line = window.back();
      if (line.empty() || line.back().page != p) line.push_back({p, {}});
      line.back().text.insert(line.back().text.end(), pages[p].begin() + at,
                              pages[p].begin() + at + take);
      length += take;
      at += take;
    }
  }
  std::vector<SourcePage> out(pages.size());
  for (size_t i = 0; i < window.size(); ++i) {
    size_t line_length = 0;
    for (const Segment& s : window[i]) line_length += s.text.size();
    for (size_t s = 0; s < window[i].size(); ++s) {
      TextLine line;
      line.text = window[i][s].text;
      line.continued = s + 1 < window[i].size();
      // Only a full line with another after it loses its blanks: "AB" and 75 blanks become "AB" at
      // width 80. The last window line keeps them, and a shorter line cannot occur before it. A
      // piece that is continued keeps its blanks too, as they lie inside the line.
      if (!line.continued && line_length == line_width && i + 1 < window.size()) {
        while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
      }
      out[window[i][s].page].lines.push_back(std::move(line));
    }
  }
  return out;
}

// Holds the state of one dump. run() appends to file_, so it is meant to be called once per
// object.
class Dumper {
 public:
  Dumper(std::span<const uint8_t> bytes, const DumpOptions& options)
      : bytes_(bytes), options_(options), image_(decode_for(bytes, options.kind)) {}

  DumpResult run() {
    file_.kind = options_.kind;
    file_.kind_stated = true;
    file_.width = options_.width;
    const bool lesson = options_.kind == FileKind::kLesson;
    // This has to come before the steps are built: structured_step compares each record's rows
    // with the file's, and asks whether the first stream starts with the total marker.
    if (lesson) choose_total_and_rows();
    for (size_t i = 0; i < image_.records.size(); ++i) {
      file_.steps.push_back(structured_step(i));
    }
    // A second loop, because compile_record is given the whole file and not just the step; all
    // steps are in place before the first one is compiled.
    for (size_t i = 0; i < image_.records.size(); ++i) settle_step(i);
    if (!image_.trailing.empty()) file_.trailing = RawBlock{image_.trailing, 0};

    // Faults of the module's rules, found in the bytes or in how the pages and their
    // expected keys fit together, need `unchecked` for the source to compile as it is.
    const CompiledFile compiled = compile_source(file_);
    bool faulty = false;
    // Only rule errors count here. An error in the source's own form would not be excused by
    // `unchecked`, and compiles_back rejects it instead.
    for (const Diagnostic& d : compiled.diagnostics) {
      faulty |= d.severity == Severity::kError && d.rule;
    }
    for (const Finding& f : check_image(image_, {options_.kind, options_.width})) {
      faulty |= f.severity == Severity::kError;
    }
    file_.unchecked = faulty;

    DumpResult result;
    result.source = print_source(file_, heading(faulty));
    if (compiles_back(result.source)) return result;
    // Not expected: keep the bytes at any rate.
    SourceFile raw;
    // The fallback has no steps at all: the whole input is one trailing block, and an empty input
    // leaves out even that.
    raw.kind = options_.kind;
    raw.kind_stated = true;
    raw.width = options_.width;
    raw.unchecked = true;
    if (!bytes_.empty()) raw.trailing = RawBlock{Bytes(bytes_.begin(), bytes_.end()), 0};
    result.source = print_source(raw, heading(true));
    result.raw_fallback = true;
    return result;
  }

 private:
  std::vector<std::string> heading(bool faulty) const {
    std::vector<std::string> lines;
    // The name goes into a comment line: control characters in it must not start a new line.
    const std::string name =
        options_.file_name.empty() ? "this file" : tabulane::excerpt(options_.file_name);
    lines.push_back("Source of " + name +
                    ", written by lsndump; lsnc compiles it back to the "
                    "same bytes.");
    if (faulty) {
      lines.push_back("The file breaks rules that the module relies on, so it is marked");
      lines.push_back("`unchecked`; `lsnc --check` says what is wrong.");
    }
    return lines;
  }

  // Starts from the printed text and not from file_, so that a slip in printing or parsing shows
  // as well. Rule errors are let through, since a file that breaks the rules must still come back
  // the same; the comparison of the bytes decides.
  bool compiles_back(const std::string& source) const {
    const ParseResult parsed = parse_source(source, options_.kind);
    if (has_errors(parsed.diagnostics)) return false;
    const CompiledFile compiled = compile_source(parsed.file);
    for (const Diagnostic& d : compiled.diagnostics) {
      if (d.severity == Severity::kError && !d.rule) return false;
    }
    return compiled.bytes.size() == bytes_.size() &&
           std::equal(compiled.bytes.begin(), compiled.bytes.end(), bytes_.begin());
  }

  // The step total, when the first step's stream starts with its marker, and the window
  // rows most steps share.
  void choose_total_and_rows() {
    if (!image_.records.empty()) {
      const Bytes& a = image_.records[0].block_a;
      // The marker needs two whole words, the first with an empty high byte. The total is what
      // that word holds above kPauseWord, cut to one byte.
      if (a.size() >= 4 && (word_at(a, 0) >> 8) == 0) {
        const auto total = static_cast<uint8_t>(word_at(a, 0) - kPauseWord);
        // A total equal to the number of records is left unstated. With more than 255 records a
        // byte cannot equal the count, so the total is then written out.
        if (total != image_.records.size()) {
          file_.total_mode = TotalMode::kValue;
          file_.total = total;
        }
      } else {
        file_.total_mode = TotalMode::kNone;
      }
    }
    // The map runs through the row counts in rising order and only a greater count replaces the
    // best, so a tie goes to the smaller window: two steps of 10 rows and two of 12 give 10.
    std::map<int, size_t> counts;
    for (const StepRecord& r : image_.records) ++counts[r.rows()];
    size_t best = 0;
    for (const auto& [rows, count] : counts) {
      if (count > best) {
        best = count;
        file_.rows = rows;
      }
    }
  }

  // Also true when the total is the unstated default: the marker is in the bytes either way, and
  // stream_items must leave it out of the first step.
  bool marker_used() const { return file_.total_mode != TotalMode::kNone; }

  // Describes one record, stating only what differs from the defaults. The order of calls matters:
  // stream_items opens a lesson's pages, text fills them or creates a menu's, and expects and
  // hilites then spread their entries over them. The segment count is compared last, when the
  // number of pages is settled.
  SourceStep structured_step(size_t index) {
    const StepRecord& record = image_.records[index];
    const bool lesson = options_.kind == FileKind::kLesson;
    SourceStep step;
    step.label = std::to_string(index + 1);
    if (!lesson || !file_.rows || *file_.rows != record.rows()) step.rows = record.rows();
    // In a lesson the final record, and no other, is expected to mark itself last; in a menu none
    // is. Only a departure from this is written as `last` or `not-last`.
    const bool default_last = lesson && index + 1 == image_.records.size();
    if (record.marks_last() != default_last && record.win_rows != 0) {
      step.mark = record.marks_last() ? LastMark::kLast : LastMark::kNotLast;
    }
    // The product is cut to 16 bits. For 10 rows at width 80 it is 800, and `cells` is stated only
    // for a different number.
    const auto default_cells = static_cast<uint16_t>(record.rows() * options_.width);
    if (record.win_cells != default_cells) step.cells = record.win_cells;
    if (record.reserved) step.reserved = record.reserved;

    if (lesson) {
      stream_items(record, index == 0 && marker_used(), step);
    } else {
      descriptor(record, step);
    }
    text(record, lesson, step);
    if (record.has_lists()) {
      expects(record, step);
      hilites(record, lesson, step);
    }
    if (record.seg_count != step.pages.size()) step.segments = record.seg_count;
    return step;
  }

  // Goes through the words of block A in order and collects keys until something else ends the
  // run. The reader is given each word as well, because the same value can be a pause or a key
  // depending on what came before it.
  void stream_items(const StepRecord& record, bool with_marker, SourceStep& step) {
    const Bytes& a = record.block_a;
    const size_t words = word_count(a);
    StreamReader reader;
    std::vector<uint16_t> keys;
    auto flush = [&] {
      for (size_t i = 0; i < keys.size(); i += kKeysPerLine) {
        const size_t end = std::min(keys.size(), i + kKeysPerLine);
        step.stream.push_back(
            {ItemKind::kKeys, 0, std::vector<uint16_t>(keys.begin() + i, keys.begin() + end)});
      }
      keys.clear();
    };
    size_t j = 0;
    if (with_marker) {
      // Only the pause length becomes an item; the marker word is covered by the file's total. The
      // reader gets a plain kPauseWord in its place. Word 1 exists, because marker_used holds only
      // when the block has at least four bytes.
      step.stream.push_back({ItemKind::kPause, 0, {word_at(a, 1)}});
      reader.take(kPauseWord);
      reader.take(word_at(a, 1));
      j = 2;
    }
    for (; j < words; ++j) {
      const uint16_t w = word_at(a, j);
      const bool pause_follows = j + 2 < words && word_at(a, j + 1) == kPauseWord;
      if (w == kSegmentEnd || w == kReplayWord || w == kHandOverWord) {
        flush();
        // The compiler puts the hand-over word before a pause that follows a key itself.
        const bool implied = w == kHandOverWord && reader.hook_reads() && pause_follows;
        if (!implied) {
          const ItemKind kind = w == kSegmentEnd   ? ItemKind::kPage
                                : w == kReplayWord ? ItemKind::kReplay
                                                   : ItemKind::kHandOver;
          step.stream.push_back({kind, 0, {}});
          // Each page item opens one empty page, so the two stay equal in number; print_record
          // relies on this when it counts pages along the stream.
          if (kind == ItemKind::kPage) step.pages.emplace_back();
        }
        // The reader takes the word even when no item was written for it. Otherwise its state
        // would no longer match the bytes, and the next pause word could be taken for a key.
        reader.take(w);
      } else if (w == kPauseWord && !reader.hook_reads()) {
        flush();
        // A pause takes two words, and the ++j below keeps its length from being read as a key. A
        // pause word at the very end has no length, so it is kept as a bare `word`.
        if (j + 1 < words) {
          step.stream.push_back({ItemKind::kPause, 0, {word_at(a, j + 1)}});
          reader.take(w);
          reader.take(word_at(a, ++j));
        } else {
          step.stream.push_back({ItemKind::kWords, 0, {w}});
          reader.take(w);
        }
      } else {
        keys.push_back(w);
        reader.take(w);
      }
      // A line of keys ends after each RETURN, as a typed line would.
      if (!keys.empty() && keys.back() == '\r') flush();
    }
    flush();
    // An odd last byte belongs to no word and is kept by a `byte` statement.
    if (a.size() % 2) step.stream.push_back({ItemKind::kByte, 0, {a.back()}});
  }

  void descriptor(const StepRecord& record, SourceStep& step) {
    const Bytes& a = record.block_a;
    // Only descriptors of whole words with empty high bytes, laid out the way the compiler
    // lays them out, come out structured; the check in settle_step decides.
    bool plain = a.size() % 2 == 0 && a.size() >= 4;
    Bytes low;
    // Stops at the first word with a high byte set. The bytes 31 00 39 00 give the low bytes '1'
    // and '9', which become `choices 1..9`.
    for (size_t k = 0; plain && k < word_count(a); ++k) {
      plain = a[2 * k + 1] == 0;
      low.push_back(a[2 * k]);
    }
    if (!plain) {
      step.raw_a = RawBlock{a, 0};
      return;
    }
    step.choice_low = low[0];
    step.choice_high = low[1];
    if (options_.kind == FileKind::kMainMenu || low.size() > 10) {
      // The start is capped at the size of the list, so that a short descriptor searches an empty
      // range and does not step past the end.
      const auto next_end =
          std::find(low.begin() + std::min(kPromptsStart, low.size()), low.end(), 0);
      if (low.size() > kPromptsStart && next_end != low.end() && next_end + 1 != low.end()) {
        // The test above makes sure that next_end + 1 is still inside the list, so next_end + 2 is
        // at most its end. The byte skipped is not looked at here; if the compiler writes another
        // one, settle_step makes the block raw.
        const auto end_end = std::find(next_end + 2, low.end(), 0);
        if (end_end != low.end()) {
          step.prompt_next = Bytes(low.begin() + kPromptsStart, next_end);
          step.prompt_end = Bytes(next_end + 2, end_end);
        }
      }
    }
  }

  void text(const StepRecord& record, bool lesson, SourceStep& step) {
    const PackedScan scan = scan_packed(record.block_d);
    // The text counts as whole only if the end mark is the last byte of the block and no run or
    // page is left unfinished. Bytes after the mark would be lost in the structured form.
    const bool whole = scan.end_mark && !scan.cut_run && scan.open_page.empty() &&
                       scan.end_offset + 1 == record.block_d.size();
    if (lesson) {
      // The pages of a lesson were already opened by its stream. If the text holds a different
      // number, its lines cannot be matched to them and the block stays raw.
      if (whole && scan.pages.size() == step.pages.size()) {
        auto pages = text_pages(scan.pages, options_.width);
        for (size_t p = 0; p < pages.size(); ++p) step.pages[p].lines = std::move(pages[p].lines);
      } else {
        step.raw_d = RawBlock{record.block_d, 0};
      }
      return;
    }
    if (whole) {
      // A menu has no stream, so its pages come from the text alone. When block D goes raw the
      // menu has no pages, and expects then writes its block raw too.
      step.pages = text_pages(scan.pages, options_.width);
    } else {
      step.raw_d = RawBlock{record.block_d, 0};
    }
  }

  void expects(const StepRecord& record, SourceStep& step) {
    const Bytes& b = record.block_b;
    if (b.size() % 2 || step.pages.empty()) {
      step.raw_b = RawBlock{b, 0};
      return;
    }
    const size_t words = word_count(b);
    for (size_t k = 0; k < words;) {
      const uint16_t w = word_at(b, k);
      ExpectEntry e;
      // Entries are dealt out one per page, and those left over go to the last page: five entries
      // over three pages land on pages 0, 1, 2, 2 and 2. The check for empty pages above keeps the
      // subtraction from wrapping.
      e.page = std::min(step.expects.size(), step.pages.size() - 1);
      if (w == kTimedEntry || w == kAnyCaseEntry) {
        // A tag without its value cannot be expressed, so the whole block goes raw. The entries
        // gathered so far are dropped, or they would be printed beside the raw bytes.
        if (k + 1 >= words) {
          step.expects.clear();
          step.raw_b = RawBlock{b, 0};
          return;
        }
        e.kind = w == kTimedEntry ? ExpectKind::kPause : ExpectKind::kAnyCase;
        e.value = word_at(b, k + 1);
        k += 2;
      } else {
        e.kind = ExpectKind::kExact;
        e.value = w;
        k += 1;
      }
      step.expects.push_back(e);
    }
  }

  void hilites(const StepRecord& record, bool lesson, SourceStep& step) {
    const Bytes& c = record.block_c;
    // A highlight is a cell and a count of two bytes each. Without pages there is nothing to
    // attach a pair to, and the subtraction below would wrap; an empty block passes, as the loop
    // then does not run.
    if (c.size() % 4 || (step.pages.empty() && !c.empty())) {
      step.raw_c = RawBlock{c, 0};
      return;
    }
    const size_t pairs = c.size() / 4;
    for (size_t j = 0; j < pairs; ++j) {
      HiliteEntry h;
      h.cell = word_at(c, 2 * j);
      h.count = word_at(c, 2 * j + 1);
      h.page = lesson ? std::min(j, step.pages.size() - 1) : 0;
      // In a lesson a page without a highlight gets a blank pair from the compiler.
      const bool blank_default = lesson && h.cell == 0 && h.count == 0 && j + 1 < step.pages.size();
      // A blank pair on the last page, or beyond it, is still kept, and prints as `hilite none`.
      if (!blank_default) step.hilites.push_back(h);
    }
  }

  // Compiles the step as dumped and gives every block that does not come out the same
  // in raw form.
  void settle_step(size_t index) {
    const StepRecord& want = image_.records[index];
    SourceStep& step = file_.steps[index];
    // The first two rounds replace only the blocks that differ and compile again, so that the
    // effect on the rest of the record is seen. The third replaces everything; its outcome is
    // checked only by compiles_back.
    for (int attempt = 0; attempt < 3; ++attempt) {
      StepRecord got;
      RecordLines lines;
      std::vector<Diagnostic> diagnostics;
      const bool built = compile_record(file_, index, got, lines, diagnostics);
      if (built && got == want) return;
      // A step that does not build, or differs in a header field, cannot be mended block by block,
      // so all of it is stated outright.
      const bool all = !built || attempt == 2 || got.win_rows != want.win_rows ||
                       got.win_cells != want.win_cells || got.reserved != want.reserved ||
                       got.seg_count != want.seg_count;
      if (all || got.block_a != want.block_a) {
        step.raw_a = RawBlock{want.block_a, 0};
        // The page items stay, so that they still agree in number with step.pages. The structured
        // parts of block A go, since the raw block now stands for them.
        std::erase_if(step.stream,
                      [](const StreamItem& item) { return item.kind != ItemKind::kPage; });
        step.choice_low.reset();
        step.choice_high.reset();
        step.prompt_next.reset();
        step.prompt_end.reset();
      }
      if (all || got.block_d != want.block_d) {
        step.raw_d = RawBlock{want.block_d, 0};
        // Only the lines are cleared. The pages themselves are still needed for the segment count
        // and for the entries attached to them.
        for (SourcePage& page : step.pages) page.lines.clear();
      }
      if (want.has_lists() && (all || got.block_b != want.block_b)) {
        step.raw_b = RawBlock{want.block_b, 0};
        step.expects.clear();
      }
      if (want.has_lists() && (all || got.block_c != want.block_c)) {
        step.raw_c = RawBlock{want.block_c, 0};
        step.hilites.clear();
      }
      if (all) {
        step.rows = want.rows();
        step.cells = want.win_cells;
        step.reserved = want.reserved;
        step.mark = want.marks_last() ? LastMark::kLast : LastMark::kNotLast;
      }
      // Worked out anew in each round: a count equal to the number of pages needs no statement.
      step.segments =
          want.seg_count == step.pages.size() ? std::nullopt : std::optional<int>(want.seg_count);
    }
  }

  // A view, not a copy: the caller's bytes must stay valid until run() returns, because
  // compiles_back compares against them.
  std::span<const uint8_t> bytes_;
  DumpOptions options_;
  LessonImage image_;
  SourceFile file_;
};

}  // namespace

std::string print_source(const SourceFile& file, const std::vector<std::string>& comments) {
  std::string out;
  // Each element must be a single line, as only its start gets the "# ".
  for (const std::string& line : comments) out += "# " + line + "\n";
  out += std::string("kind ") + kind_name(file.kind) + "\n";
  if (file.width != kDefaultWidth) out += "width " + std::to_string(file.width) + "\n";
  if (file.total_mode == TotalMode::kValue) out += "total " + std::to_string(file.total) + "\n";
  if (file.total_mode == TotalMode::kNone) out += "total none\n";
  // A menu states its rows within its one record, so the file-wide line is left to lessons.
  if (file.rows && file.kind == FileKind::kLesson) {
    out += "rows " + std::to_string(*file.rows) + "\n";
  }
  if (file.unchecked) out += "unchecked\n";
  for (const SourceStep& step : file.steps) {
    out += "\n";
    if (file.kind == FileKind::kLesson) out += "step " + step.label + "\n";
    print_record(out, file, step);
  }
  if (file.trailing) {
    out += "\n";
    print_hex(out, "", "trailing-bytes", file.trailing->bytes);
  }
  return out;
}

DumpResult dump_lesson_file(std::span<const uint8_t> bytes, const DumpOptions& options) {
  return Dumper(bytes, options).run();
}

}  // namespace lesson_tools
