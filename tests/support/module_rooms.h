// The tutorial module's rooms in their order, for the checks that hold the doors between
// them (tests/room_check.cpp at #include time, tests/link_rooms.cpp at link time).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace testing_support {

// The module's rooms, lowest first: a room may use its own and the lower ones.
inline constexpr std::array<const char*, 6> kModuleRooms = {"host",   "window", "lesson",
                                                            "engine", "hooks",  "start"};

// The rank of a room of the module (0 the lowest), or nullopt for any other folder.
inline std::optional<size_t> module_rank(const std::string& room) {
  const auto at = std::find(kModuleRooms.begin(), kModuleRooms.end(), room);
  if (at == kModuleRooms.end()) return std::nullopt;
  return static_cast<size_t>(at - kModuleRooms.begin());
}

}  // namespace testing_support
