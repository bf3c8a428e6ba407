// The checker: every limit that the module relies on when it reads a lesson file, and
// warnings for likely mistakes. It looks at the bytes as the module reads them.
#pragma once

#include <vector>

#include "tools/lesson_format/lesson_image.h"
#include "tools/lesson_format/source_map.h"

namespace lesson_tools {

struct CheckOptions {
  FileKind kind = FileKind::kLesson;
  int width = kDefaultWidth;  // the screen's columns, 10 to 80
};

std::vector<Finding> check_image(const LessonImage& image, const CheckOptions& options);

// Whether a menu choice can stand in the name of the file it opens (TUTOR_X0, TUTOR_XY):
// a character DOS allows in a file name that a typed key gives once upper-cased.
bool choice_names_a_file(uint8_t choice);

// decode_image as the module would read a file of this kind: a menu holds one record.
LessonImage decode_for(std::span<const uint8_t> bytes, FileKind kind);

}  // namespace lesson_tools
