/*
 * Turns a source text into lesson bytes with one list of diagnostics, and checks the bytes of a
 * finished lesson file. A build parses, compiles, decodes the compiled bytes again, checks that
 * image and maps the findings back to source lines. A parse error stops it before compiling, and
 * the bytes stay empty. Since the checks read bytes rather than the source model, both functions
 * share one checker.
 */
#include "tools/lesson_format/lesson_tools.h"

#include <algorithm>

#include "tools/lesson_format/checker.h"
#include "tools/lesson_format/compiler.h"
#include "tools/lesson_format/source.h"

namespace lesson_tools {

BuildResult build_source(std::string_view text, const BuildOptions& options) {
  BuildResult result;
  std::optional<FileKind> named = kind_from_file_name(options.source_name);
  if (!named) named = kind_from_file_name(options.output_name);
  ParseResult parsed = parse_source(text, options.kind ? options.kind : named, options.width);
  result.diagnostics = std::move(parsed.diagnostics);
  const SourceFile& file = parsed.file;
  result.kind = file.kind;
  result.width = file.width;
  if (!has_errors(result.diagnostics)) {
    CompiledFile compiled = compile_source(file);
    // Rule errors from the compiler do not count here: the bytes exist, can still be checked, and
    // may be kept for an `unchecked` source.
    const bool built =
        std::none_of(compiled.diagnostics.begin(), compiled.diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::kError && !d.rule; });
    result.diagnostics.insert(result.diagnostics.end(), compiled.diagnostics.begin(),
                              compiled.diagnostics.end());
    if (built) {
      const LessonImage image = decode_for(compiled.bytes, file.kind);
      const auto found = locate(check_image(image, {file.kind, file.width}), &compiled.map);
      result.diagnostics.insert(result.diagnostics.end(), found.begin(), found.end());
      // Moved only after locate has read the map.
      result.bytes = std::move(compiled.bytes);
      result.map = std::move(compiled.map);
    }
  }
  // The module knows a file by its name alone, the lesson file's when one is written:
  // built as anything else, it would not play.
  std::optional<FileKind> played_as = kind_from_file_name(options.output_name);
  // The reverse order of the lookup above: source TUTOR_10 written out as TUTOR_11 plays as a
  // lesson.
  if (!played_as) played_as = kind_from_file_name(options.source_name);
  if (played_as && *played_as != file.kind) {
    result.diagnostics.push_back(
        {Severity::kError, file.kind_stated ? file.kind_line : 1, 0,
         std::string("the file's name makes it a ") + kind_name(*played_as) +
             ", which is what the module takes it for: built as a " + kind_name(file.kind) +
             (file.kind_stated ? ""
              : options.kind   ? " (--kind)"
                               : " (as the source's name says)") +
             " it would not play",
         true});
  }
  // Comes after the name check, so that its error is softened too; errors without the rule mark
  // still leave ok false.
  if (file.unchecked && !options.check_only) {
    for (Diagnostic& d : result.diagnostics) {
      if (d.rule && d.severity == Severity::kError) {
        d.severity = Severity::kWarning;
        d.message += " (compiled anyway: the source is `unchecked`)";
      }
    }
  }
  // Stable, so that one line's diagnostics stay in the order of the stages.
  std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
  result.ok = !has_errors(result.diagnostics);
  return result;
}

std::vector<Diagnostic> check_lesson_file(std::span<const uint8_t> bytes, FileKind kind,
                                          int width) {
  return locate(check_image(decode_for(bytes, kind), {kind, width}), nullptr);
}

}  // namespace lesson_tools
