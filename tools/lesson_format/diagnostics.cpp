/*
 * Puts a diagnostic into its printed form and tells whether a list holds an error or only
 * warnings.
 */
#include "tools/lesson_format/diagnostics.h"

namespace lesson_tools {

std::string format_diagnostic(const Diagnostic& diagnostic, std::string_view file) {
  std::string text(file);
  // A source line goes before a step number when both are set; with neither, only the file is
  // named.
  if (diagnostic.line > 0) {
    text += ":" + std::to_string(diagnostic.line);
  } else if (diagnostic.step > 0) {
    text += ": step " + std::to_string(diagnostic.step);
  }
  text += diagnostic.severity == Severity::kError ? ": error: " : ": warning: ";
  text += diagnostic.message;
  return text;
}

bool has_errors(const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) {
    if (d.severity == Severity::kError) return true;
  }
  return false;
}

}  // namespace lesson_tools
