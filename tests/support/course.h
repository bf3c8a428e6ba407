// A small course made byte by byte: a main menu (topics A and B, C leaves), the sub-menus
// of A and B, and lesson A3 of two steps that types "Hi" into A1.
#pragma once

#include <string>

#include "dos/virtual_dos.h"
#include "tests/support/records.h"

namespace testing_support {

inline const std::string kPromptNext = "Press SPACE for the next step.";
inline const std::string kPromptEnd = "Press SPACE to practise ON YOUR OWN.";

inline Bytes main_menu_file() {
  return Record{.rows = 10,
                .cells = 800,
                .a = menu_block('A', 'C', kPromptNext, kPromptEnd),
                .d = text_bytes("A  Entering  B  Values  C  Leave") + Bytes{0, 0xFF}}
      .bytes();
}

inline Bytes sub_menu_file(char topic) {
  return Record{.rows = 10,
                .cells = 800,
                .a = menu_block('1', '3', "-", "-"),
                .d = text_bytes(std::string("Lessons of ") + topic) + Bytes{0, 0xFF}}
      .bytes();
}

// Step 1 pauses, reveals page 1, awaits [RETURN], highlights A1's cell on the screen and
// types Hi[RETURN]; its second page ends the step. Step 2 is the last: one page.
inline Bytes lesson_file() {
  const Record step1{
      .rows = 7,
      .cells = 560,
      .seg_count = 2,
      .a = words({0x7F + 2, 3, 0, 'H', 'i', 0x0D, 0}),
      .b = words({0x0D}),
      .c = words({3 * 80 + 4, 9}),
      .d = text_bytes("Press RETURN.") + Bytes{0} + text_bytes(" Watch.") + Bytes{0, 0xFF}};
  const Record step2{
      .rows = -7, .cells = 560, .a = words({0}), .d = text_bytes("The end.") + Bytes{0, 0xFF}};
  return step1.bytes() + step2.bytes();
}

inline void add_course(dos::VirtualDos& dos) {
  dos.add_file("TUTOR_00.LSN", main_menu_file());
  dos.add_file("TUTOR_A0.LSN", sub_menu_file('A'));
  dos.add_file("TUTOR_B0.LSN", sub_menu_file('B'));
  dos.add_file("TUTOR_A3.LSN", lesson_file());
}

}  // namespace testing_support
