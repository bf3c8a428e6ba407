// Key scripts come from the command line and from files: any bytes must either give keys or
// a KeyScriptError that names a line and a column inside the text, on one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tabulane/frontend/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto keys = tabulane::parse_key_script(text);
    // Every key comes from at least one byte of the text.
    if (keys.size() > size) std::abort();
  } catch (const tabulane::KeyScriptError& error) {
    const std::string message = error.what();
    if (message.rfind("key script, line ", 0) != 0) std::abort();
    if (message.find('\n') != std::string::npos) std::abort();
    if (error.line() < 1 || error.column() < 1 || static_cast<size_t>(error.line()) > size + 1)
      std::abort();
  }
  return 0;
}
