// Worksheet files in the DOS machine's current directory: names are plain DOS 8.3 names,
// so a name can never reach outside that directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tabulane {

// The name in upper case, with `default_extension` (without the dot) added when it has
// none; nullopt unless it is a plain 8.3 name: 1 to 8 characters, optionally a dot and 1 to
// 3 more, each a letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~. Path
// separators, drive letters, "..", blanks, wildcards and control characters never pass.
std::optional<std::string> plain_file_name(std::string_view name,
                                           std::string_view default_extension);

// True for a DOS device name (CON, PRN, AUX, NUL, COM1 to COM4, LPT1 to LPT3, CLOCK$),
// whatever its extension: DOS opens the device, never a file, under such a name.
bool is_device_name(std::string_view name);

// The regular file in `directory` whose name matches `name` without regard to case: the
// upper-case spelling when it is one, else the first the listing finds.
std::optional<std::filesystem::path> find_file(const std::filesystem::path& directory,
                                               std::string_view name);

}  // namespace tabulane
