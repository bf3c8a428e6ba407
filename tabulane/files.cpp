/*
 * Checks and normalises DOS file names, and finds files by name without regard to case.
 * plain_file_name turns a typed name into its upper-case 8.3 form, is_device_name tells whether a
 * name means a device, and find_file looks for a name in a real directory. The functions keep no
 * state.
 */
#include "tabulane/files.h"

#include <cctype>
#include <system_error>

namespace tabulane {

namespace {

bool allowed_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Turned away before isalnum, which may accept such bytes in some locales.
  if (u >= 0x80) return false;
  if (std::isalnum(u)) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

std::optional<std::string> plain_file_name(std::string_view name,
                                           std::string_view default_extension) {
  // Splits at the first dot, so A.B.C has the extension B.C and is refused for its second dot.
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? default_extension : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
  // A typed trailing dot, as in HOUSE., is refused; with no dot, an empty default just leaves the
  // name bare.
  if (dot != std::string_view::npos && extension.empty()) return std::nullopt;
  for (char c : base)
    if (!allowed_character(c)) return std::nullopt;
  for (char c : extension)
    if (!allowed_character(c)) return std::nullopt;
  std::string result = upper(base);
  if (!extension.empty()) result += "." + upper(extension);
  return result;
}

bool is_device_name(std::string_view name) {
  const std::string base = upper(name.substr(0, name.find('.')));
  static constexpr std::string_view kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (std::string_view device : kDevices)
    if (base == device) return true;
  return false;
}

std::optional<std::filesystem::path> find_file(const std::filesystem::path& directory,
                                               std::string_view name) {
  const std::string wanted = upper(name);
  std::error_code error;
  // The upper-case spelling first: on a folder of DOS names it is there, unlisted.
  const std::filesystem::path exact = directory / wanted;
  // is_regular_file follows links, so a link to a regular file is returned as well.
  if (std::filesystem::is_regular_file(exact, error)) return exact;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    if (upper(it->path().filename().string()) == wanted) return it->path();
  }
  return std::nullopt;
}

}  // namespace tabulane
