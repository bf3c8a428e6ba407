// The hostile course: broken copies of a compiled course, one fault each. Every case
// names the files it damages, the keys that lead from the tutorial's start to the damage,
// and what the user must be told there. tests/hostile_course_tests.cpp plays them all.
//
// The faults: empty files and files cut at (and in the middle of) every field; each block
// at its buffer's size and one byte over; expanded text at its buffer's size and one byte
// over; SEG_COUNT 0 and 255; a stream without its segment ends; step totals above 99; a
// last step never marked; a menu block without its zero bytes; prompts of 79 and 80
// characters; choice ranges holding '/', '\', '.', ':' and bytes above 0x7F (with a file
// that such a name would reach planted beside the course); highest choices no key gives;
// missing main menu, sub-menu and lesson files; a directory, an unreadable file or a
// symlink (dangling, to itself, to a device, a pipe or a directory) in a lesson file's place.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/module_state.h"
#include "tests/support/file_contents.h"
#include "tests/support/records.h"

namespace testing_support::hostile {

namespace fs = std::filesystem;

// --- the record layout of a compiled file ---

struct Block {
  char letter;       // 'A' to 'D'
  size_t length_at;  // offset of the length word
  size_t length;     // bytes after it
  size_t bytes_at() const { return length_at + 2; }
};

struct RecordLayout {
  size_t start;  // the header's first byte
  int rows;      // as stored (zero or less: the last step)
  int segments;
  std::vector<Block> blocks;
  size_t end;  // one past the last byte of block D

  const Block& block(char letter) const {
    for (const Block& b : blocks)
      if (b.letter == letter) return b;
    throw std::invalid_argument(std::string("the record has no block ") + letter);
  }
  bool has_block(char letter) const {
    for (const Block& b : blocks)
      if (b.letter == letter) return true;
    return false;
  }
};

inline int word_at(const Bytes& file, size_t at) {
  return file[at] | file[at + 1] << 8;
}
inline void set_word(Bytes& file, size_t at, int value) {
  file[at] = static_cast<uint8_t>(value & 0xFF);
  file[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The records of a well-formed compiled file: one for a menu, up to the marked last step
// for a lesson. Throws std::invalid_argument when the file is not well formed.
inline std::vector<RecordLayout> parse_records(const Bytes& file, bool menu) {
  std::vector<RecordLayout> records;
  size_t at = 0;
  while (at < file.size()) {
    if (at + 7 > file.size()) throw std::invalid_argument("a step header is cut short");
    RecordLayout r{at, static_cast<int16_t>(word_at(file, at)), file[at + 6], {}, 0};
    at += 7;
    const std::string letters = r.segments == 1 ? "AD" : "ABCD";
    for (char letter : letters) {
      if (at + 2 > file.size()) throw std::invalid_argument("a block length is cut short");
      const Block b{letter, at, static_cast<size_t>(word_at(file, at))};
      at = b.bytes_at() + b.length;
      if (at > file.size()) throw std::invalid_argument("a block is cut short");
      r.blocks.push_back(b);
    }
    r.end = at;
    records.push_back(r);
    if (menu || r.rows <= 0) break;
  }
  if (records.empty()) throw std::invalid_argument("the file holds no record");
  return records;
}

// Every field of a file: where it starts, how long it is, and its name.
struct Field {
  std::string name;
  size_t at;
  size_t size;
};

inline std::vector<Field> fields(const std::vector<RecordLayout>& records) {
  std::vector<Field> out;
  for (size_t i = 0; i < records.size(); ++i) {
    const RecordLayout& r = records[i];
    const std::string step = "step " + std::to_string(i + 1) + " ";
    out.push_back({step + "rows", r.start, 2});
    out.push_back({step + "cells", r.start + 2, 2});
    out.push_back({step + "reserved word", r.start + 4, 2});
    out.push_back({step + "segment count", r.start + 6, 1});
    for (const Block& b : r.blocks) {
      const std::string name = step + "block " + b.letter;
      out.push_back({name + " length", b.length_at, 2});
      if (b.length > 0) out.push_back({name + " bytes", b.bytes_at(), b.length});
    }
  }
  return out;
}

// The file with one block's bytes replaced and its length word set to match.
inline Bytes with_block(const Bytes& file, const Block& block, const Bytes& bytes) {
  Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(block.length_at));
  put_word(out, static_cast<int>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(block.bytes_at() + block.length),
             file.end());
  return out;
}

inline Bytes block_bytes(const Bytes& file, const Block& block) {
  const auto from = file.begin() + static_cast<std::ptrdiff_t>(block.bytes_at());
  return Bytes(from, from + static_cast<std::ptrdiff_t>(block.length));
}

// Packed text for one page of `characters` x's, and how many bytes its expansion takes on
// a screen `columns` wide: the page's length word, the line start pair, then 77 text cells
// a line on 80 columns, each full line closed by three frame cells.
inline Bytes packed_page_of(size_t characters) {
  Bytes packed;
  for (size_t left = characters; left > 0;) {
    const size_t run = std::min<size_t>(left, 255);
    packed = packed + Bytes{0xFE, static_cast<uint8_t>(run), 'x'};
    left -= run;
  }
  return packed + Bytes{0x00, 0xFF};
}
inline size_t expanded_size(size_t characters, int columns) {
  const size_t per_line = static_cast<size_t>(columns) - 3;
  return 2 + 2 + characters + 3 * (characters / per_line);
}
// The number of x's whose one page expands to exactly `bytes`, or 0 when none does.
inline size_t characters_expanding_to(size_t bytes, int columns) {
  for (size_t n = 1; expanded_size(n, columns) <= bytes; ++n)
    if (expanded_size(n, columns) == bytes) return n;
  return 0;
}

// --- the cases ---

// What the user must see at the damage.
enum class Outcome {
  read_error,  // "Error reading lesson XY on drive c." (or "... lesson menu ...")
  not_found,   // "Can't find lesson XY on drive c." (or the lesson disk prompt)
  plays,       // no error: the menu or lesson works
  either,      // a read error, or the file still reads as something playable
};

struct Case {
  std::string name;
  // Changes the copy of the course in `lessons` (the system folder) in place.
  std::function<void(const fs::path& lessons)> damage;
  std::string keys;  // from the tutorial's start to the damage: one key word a byte
  Outcome outcome;
  std::string id;  // the file's two id characters as the message shows them; "00" main menu
  // The main menu's leaving choice after the damage; 0: the course's own (its main menu's
  // highest choice).
  uint16_t leave_key = 0;
  // Text that must show at some point (besides the outcome's message), if any.
  std::string shows;
};

inline void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string file_name(const std::string& id) {
  return "TUTOR_" + id + ".LSN";
}

// The course's files a case starts from, read once.
struct CourseFiles {
  explicit CourseFiles(const fs::path& dir)
      : dir(dir),
        main_menu(read_bytes(dir / file_name("00"))),
        sub_menu(read_bytes(dir / file_name("B0"))),
        lesson(read_bytes(dir / file_name("B2"))) {}
  fs::path dir;
  Bytes main_menu, sub_menu, lesson;  // TUTOR_00, TUTOR_B0 and lesson B2
};

// The cases built from one compiled course. It must have a main menu whose highest choice
// leaves, topic B's sub-menu and lesson B2 of more than one step, whose first step has
// several pages.
inline std::vector<Case> cases(const fs::path& course_dir) {
  const CourseFiles course(course_dir);
  std::vector<Case> out;

  struct Target {
    std::string id;
    const Bytes* bytes;
    bool menu;
    std::string keys;
  };
  const Target targets[] = {{"00", &course.main_menu, true, ""},
                            {"B0", &course.sub_menu, true, "B"},
                            {"B2", &course.lesson, false, "B2"}};
  auto replace = [](const std::string& id, Bytes bytes) {
    return [id, bytes](const fs::path& lessons) { write_bytes(lessons / file_name(id), bytes); };
  };

  for (const Target& t : targets) {
    const Bytes& file = *t.bytes;
    const std::string what = file_name(t.id);
    const auto records = parse_records(file, t.menu);

    out.push_back({what + " empty", replace(t.id, {}), t.keys, Outcome::read_error, t.id});
    for (const Field& f : fields(records)) {
      const auto cut = [&](size_t at, const std::string& where) {
        Bytes shorter(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
        out.push_back({what + " cut " + where + " " + f.name, replace(t.id, shorter), t.keys,
                       Outcome::either, t.id});
      };
      cut(f.at, "before");
      if (f.size > 1) cut(f.at + f.size / 2, "in the middle of");
    }

    // Each block at its buffer's size plays; one byte more is refused. What follows the
    // bytes a reader uses is never looked at, so the padding is free.
    const RecordLayout& paged = [&]() -> const RecordLayout& {
      for (const RecordLayout& r : records)
        if (r.segments != 1) return r;
      return records.front();
    }();
    struct Capacity {
      char letter;
      size_t bytes;
    };
    const Capacity capacities[] = {{'A', tutor::kKeyStreamBytes},
                                   {'B', tutor::kExpectListBytes},
                                   {'C', tutor::kHiliteListBytes},
                                   {'D', tutor::kPackedTextBytes}};
    for (const Capacity& c : capacities) {
      if (!paged.has_block(c.letter)) continue;
      const Block& b = paged.block(c.letter);
      for (const size_t size : {c.bytes, c.bytes + 1}) {
        Bytes filled = block_bytes(file, b);
        // Zero words after a stream's or list's end; end-of-text bytes after the text's.
        filled.resize(size, c.letter == 'D' ? 0xFF : 0x00);
        const bool over = size > c.bytes;
        out.push_back({what + " block " + c.letter + (over ? " one byte over" : " at") +
                           " its buffer's size (" + std::to_string(size) + ")",
                       replace(t.id, with_block(file, b, filled)), t.keys,
                       over ? Outcome::read_error : Outcome::plays, t.id});
      }
    }

    // SEG_COUNT 0 and 255 on the first step.
    for (const int segments : {0, 255}) {
      Bytes changed = file;
      changed[records.front().start + 6] = static_cast<uint8_t>(segments);
      out.push_back({what + " segment count " + std::to_string(segments), replace(t.id, changed),
                     t.keys, Outcome::read_error, t.id});
    }

    if (t.menu) {
      // A menu block A whose low bytes hold no zero: the descriptor never ends.
      const Block& a = records.front().block('A');
      Bytes changed = file;
      for (size_t i = a.bytes_at(); i + 1 < a.bytes_at() + a.length; i += 2)
        if (changed[i] == 0) changed[i] = ' ';
      out.push_back({what + " menu block without its zero bytes", replace(t.id, changed), t.keys,
                     Outcome::read_error, t.id});
    } else {
      // A stream without its segment ends (no zero words).
      const Block& a = records.front().block('A');
      Bytes stream;
      const Bytes old = block_bytes(file, a);
      for (size_t i = 0; i + 1 < old.size(); i += 2)
        if (old[i] != 0 || old[i + 1] != 0) stream = stream + Bytes{old[i], old[i + 1]};
      // The step feeds its keys and ends where its stream ends, at the prompt.
      out.push_back({what + " stream without its segment ends",
                     replace(t.id, with_block(file, a, stream)), t.keys, Outcome::plays, t.id, 0,
                     "for the next step"});

      // Step totals above 99: the first stream byte holds 0x7F plus the total. The lesson
      // plays; its step counter cannot show the total and shows ** in its place.
      for (const int total : {100, 0xFF - 0x7F}) {
        Bytes changed = file;
        changed[a.bytes_at()] = static_cast<uint8_t>(0x7F + total);
        out.push_back({what + " step total " + std::to_string(total), replace(t.id, changed),
                       t.keys, Outcome::plays, t.id, 0, " 1/** "});
      }

      // The last step never marked: the reader runs past the file's end after it.
      Bytes unmarked = file;
      const RecordLayout& last = records.back();
      set_word(unmarked, last.start, last.rows == 0 ? 7 : -last.rows);
      // SPACE at every wait and prompt plays the lesson through to the read past its end.
      out.push_back({what + " last step never marked", replace(t.id, unmarked),
                     t.keys + std::string(40, ' '), Outcome::read_error, t.id});
    }
  }

  // --- the main menu's descriptor rebuilt ---
  const auto main_records = parse_records(course.main_menu, true);
  const Block& main_a = main_records.front().block('A');
  auto main_menu_with = [&](uint8_t low, uint8_t high, const std::string& next,
                            const std::string& end) {
    return with_block(course.main_menu, main_a,
                      menu_block(static_cast<char>(low), static_cast<char>(high), next, end));
  };
  const std::string next_prompt = "  Press SPACE for the next step, or ESC for the menu.  ";
  const std::string end_prompt = "  Press SPACE to practise, or ESC for the menu.  ";
  const std::string long79 = "[" + std::string(77, '=') + "]";
  const std::string long80 = long79 + "!";
  out.push_back({"next-step prompt of 79 characters",
                 replace("00", main_menu_with('A', 'D', long79, end_prompt)), "B2", Outcome::plays,
                 "00", 'D', long79});
  out.push_back({"lesson-end prompt of 79 characters",
                 replace("00", main_menu_with('A', 'D', next_prompt, long79)), "", Outcome::plays,
                 "00", 'D'});
  out.push_back({"next-step prompt of 80 characters",
                 replace("00", main_menu_with('A', 'D', long80, end_prompt)), "",
                 Outcome::read_error, "00", 'D'});
  out.push_back({"lesson-end prompt of 80 characters",
                 replace("00", main_menu_with('A', 'D', next_prompt, long80)), "",
                 Outcome::read_error, "00", 'D'});

  // Highest choices no typed key gives (keys are upper-cased before they are compared): a
  // main menu without a way out is refused; a sub-menu, which [ESCAPE] always leaves, plays
  // with a choice nobody can make.
  out.push_back({"main menu with a lower-case highest choice",
                 replace("00", main_menu_with('A', 'd', next_prompt, end_prompt)), "",
                 Outcome::read_error, "00", 'd'});
  out.push_back({"main menu with a control byte as its highest choice",
                 replace("00", main_menu_with('A', 0x05, next_prompt, end_prompt)), "",
                 Outcome::read_error, "00", 0x05});
  out.push_back({"sub-menu with a lower-case highest choice",
                 replace("B0", with_block(course.sub_menu,
                                          parse_records(course.sub_menu, true).front().block('A'),
                                          menu_block('1', 'z', "-", "-"))),
                 "B", Outcome::plays, "B0"});

  // Expanded text at TEXT_PAGES' size plays; one byte more is refused.
  for (const size_t bytes : {size_t{tutor::kTextPagesBytes}, size_t{tutor::kTextPagesBytes} + 1}) {
    const size_t n = characters_expanding_to(bytes, 80);
    if (n == 0) throw std::logic_error("no one-page text expands to that size");
    const Block& d = main_records.front().block('D');
    const bool over = bytes > size_t{tutor::kTextPagesBytes};
    out.push_back({"main menu text expanding to " + std::to_string(bytes) + " bytes",
                   replace("00", with_block(course.main_menu, d, packed_page_of(n))), "",
                   over ? Outcome::read_error : Outcome::plays, "00"});
  }

  // Choices that would make file names with path or drive characters, or bytes DOS names do
  // not allow. A file such a name would reach is planted, holding a good lesson: the
  // tutorial must not find it.
  const auto sub_records = parse_records(course.sub_menu, true);
  const Bytes& lesson = course.lesson;
  auto sub_menu_range = [&](uint8_t low, uint8_t high) {
    return with_block(course.sub_menu, sub_records.front().block('A'),
                      menu_block(static_cast<char>(low), static_cast<char>(high), "-", "-"));
  };
  struct Strange {
    const char* name;
    uint8_t choice;
  };
  const Strange strange[] = {
      {"'/'", '/'}, {"'\\'", '\\'}, {"'.'", '.'}, {"':'", ':'}, {"byte 0xC1", 0xC1}};
  for (const Strange& s : strange) {
    const uint8_t low = s.choice >= 0x80 ? 0x80 : '.';
    const uint8_t high = s.choice >= 0x80 ? 0xFF : '\\';
    const Bytes menu = sub_menu_range(low, high);
    const std::string id = std::string("B") + static_cast<char>(s.choice);
    out.push_back({std::string("sub-menu choice ") + s.name,
                   [menu, id, lesson](const fs::path& lessons) {
                     write_bytes(lessons / file_name("B0"), menu);
                     const std::string planted = file_name(id);  // may hold a '/'
                     fs::create_directories((lessons / planted).parent_path());
                     write_bytes(lessons / planted, lesson);
                   },
                   "B" + std::string(1, static_cast<char>(s.choice)), Outcome::not_found, id});
  }
  out.push_back({"main menu choice '/'",
                 [menu = main_menu_with('/', 'D', next_prompt, end_prompt),
                  sub = course.sub_menu](const fs::path& lessons) {
                   write_bytes(lessons / file_name("00"), menu);
                   fs::create_directories(lessons / "TUTOR_");
                   write_bytes(lessons / file_name("/0"), sub);
                 },
                 "/", Outcome::not_found, "/0", 'D'});

  // Missing files, and things that are not lesson files in their place.
  for (const Target& t : targets) {
    const std::string name = file_name(t.id);
    auto remove = [name](const fs::path& lessons) { fs::remove(lessons / name); };
    out.push_back({name + " missing", remove, t.keys, Outcome::not_found, t.id});
    // Root reads any file, so there the unreadable file is simply read.
    out.push_back(
        {name + " unreadable",
         [name](const fs::path& lessons) { fs::permissions(lessons / name, fs::perms::none); },
         t.keys, geteuid() == 0 ? Outcome::plays : Outcome::not_found, t.id});
    out.push_back({name + " is a directory",
                   [remove, name](const fs::path& lessons) {
                     remove(lessons);
                     fs::create_directory(lessons / name);
                   },
                   t.keys, Outcome::not_found, t.id});
    struct Link {
      const char* name;
      std::function<fs::path(const fs::path&)> target;  // made in the folder if need be
    };
    const Link links[] = {
        {"dangling", [](const fs::path& l) { return l / "NOWHERE.LSN"; }},
        {"to itself", [name](const fs::path& l) { return l / name; }},
        {"to a device", [](const fs::path&) { return fs::path("/dev/zero"); }},
        {"to a pipe",
         [](const fs::path& l) {
           const fs::path fifo = l / "PIPE";
           if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
           return fifo;
         }},
        {"to a directory", [](const fs::path& l) { return l; }},
    };
    for (const Link& link : links) {
      out.push_back({name + " is a symlink " + link.name,
                     [remove, name, target = link.target](const fs::path& lessons) {
                       remove(lessons);
                       fs::create_symlink(target(lessons), lessons / name);
                     },
                     t.keys, Outcome::not_found, t.id});
    }
  }
  // The course's main menu names its leaving choice: the low byte of block A's second word.
  const uint8_t course_leave = course.main_menu[main_a.bytes_at() + 2];
  for (Case& c : out)
    if (c.leave_key == 0) c.leave_key = course_leave;
  return out;
}

}  // namespace testing_support::hostile
