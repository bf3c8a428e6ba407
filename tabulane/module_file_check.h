// A module file is looked at before the dynamic loader maps it. The loader trusts the file's
// own layout: a file cut short (a copy broken off half way) still maps, and touching a page
// past its end kills the process with SIGBUS inside the loader. So the file must be a shared
// object for this machine whose every segment lies inside it.
#pragma once

#include <optional>
#include <string>

namespace tabulane {

// Why the file at `path` cannot be a loadable module ("cut short: ...", "not a shared
// object file", "a folder, not a module file", ...), or nullopt when its layout is whole
// or the file cannot be opened (the loader then says why). The reason does not repeat the
// path.
std::optional<std::string> module_file_problem(const std::string& path);

}  // namespace tabulane
