// Tabulane's key words: the 16-bit words its keyboard delivers and KBREAD returns, and the
// words the key names of key scripts and lesson sources stand for. Characters (0x01 to 0xFF, code
// page 437) are their own key words; named keys are 0x100 and above. docs/keys.md lists them with
// what each does in Tabulane.
#pragma once

#include <cstdint>

namespace tabulane::keys {

inline constexpr uint16_t kBackspace = 0x08;
inline constexpr uint16_t kTab = 0x09;
inline constexpr uint16_t kReturn = 0x0D;
inline constexpr uint16_t kEscape = 0x1B;
inline constexpr uint16_t kSpace = 0x20;
inline constexpr uint16_t kControlZ = 0x1A;
inline constexpr uint16_t kServices = '/';  // opens the command menu

inline constexpr uint16_t kUp = 0x101;
inline constexpr uint16_t kDown = 0x102;
inline constexpr uint16_t kLeft = 0x103;
inline constexpr uint16_t kRight = 0x104;
inline constexpr uint16_t kPageDown = 0x105;
inline constexpr uint16_t kPageUp = 0x106;
inline constexpr uint16_t kHome = 0x107;
inline constexpr uint16_t kEnd = 0x108;
inline constexpr uint16_t kInsert = 0x109;
inline constexpr uint16_t kDelete = 0x10A;

// Function keys F1 to F10 are 0x190 to 0x199; F1 is [Help]. [Zoom] follows them.
inline constexpr uint16_t kF1 = 0x190;
inline constexpr uint16_t kHelp = 0x190;
inline constexpr uint16_t kF10 = 0x199;
inline constexpr uint16_t kTutorial = kF10;  // starts the tutorial
inline constexpr uint16_t kZoom = 0x19A;

inline constexpr uint16_t function_key(int n) {
  return static_cast<uint16_t>(kF1 + (n - 1));
}

// The named keys of Tabulane's keyboard: [UP] to [DEL], F1 to F10 and [Zoom].
inline constexpr bool is_named_key(uint16_t key) {
  return (key >= kUp && key <= kDelete) || (key >= kF1 && key <= kZoom);
}

// The key words Tabulane acts on (its KEYMAP refuses all others): the characters 0x20 to
// 0xFF, [BACKSPACE], [TAB], [RETURN], [ESCAPE] and the named keys.
inline constexpr bool host_takes(uint16_t key) {
  if (key < 0x20) return key == kBackspace || key == kTab || key == kReturn || key == kEscape;
  return key <= 0xFF || is_named_key(key);
}

}  // namespace tabulane::keys
