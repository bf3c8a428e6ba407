// Errors and warnings of the lesson tools, and the form they are printed in:
//   file:line: error: what is wrong        (sources)
//   file: step N: error: what is wrong     (lesson files)
//   file: error: what is wrong             (the file as a whole)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lesson_tools {

enum class Severity { kError, kWarning };

struct Diagnostic {
  Severity severity = Severity::kError;
  int line = 0;  // source line, 1-based; 0 when there is none
  int step = 0;  // step (record) number, 1-based, for lesson files; 0 when there is none
  std::string message;
  // A fault of the rules the module relies on (rather than of the source's own form):
  // a source marked `unchecked` is compiled in spite of it.
  bool rule = false;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

std::string format_diagnostic(const Diagnostic& diagnostic, std::string_view file);
bool has_errors(const std::vector<Diagnostic>& diagnostics);

}  // namespace lesson_tools
