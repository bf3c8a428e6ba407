// The module file as built: what it needs from outside and how much static state it
// keeps. It may import the DOS layer's services and nothing else, so it can neither
// allocate nor reach the C library; its state (.data and .bss) stays within 8 KiB.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/sanitized_build.h"

namespace {

// A sanitizer build instruments the module: it then imports the sanitizer's runtime and
// carries its metadata, so only the plain build's file says anything here.
constexpr bool kSanitized = testing_support::kSanitizedBuild;

struct ModuleFile {
  std::vector<char> bytes;
  const Elf64_Ehdr& header() const { return *reinterpret_cast<const Elf64_Ehdr*>(bytes.data()); }
  const Elf64_Shdr& section(size_t i) const {
    return *reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header().e_shoff +
                                                i * header().e_shentsize);
  }
  const char* section_name(const Elf64_Shdr& s) const {
    return bytes.data() + section(header().e_shstrndx).sh_offset + s.sh_name;
  }
};

ModuleFile read_module() {
  std::ifstream in(std::string(TUTOR_BIN_DIR) + "/tutor.mod", std::ios::binary);
  ModuleFile file{std::vector<char>(std::istreambuf_iterator<char>(in), {})};
  if (file.bytes.size() < sizeof(Elf64_Ehdr) ||
      std::memcmp(file.bytes.data(), ELFMAG, SELFMAG) != 0 || file.bytes[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << "tutor.mod is not a 64-bit ELF file";
    file.bytes.clear();
  }
  return file;
}

TEST(ModuleFootprint, ImportsOnlyTheDosLayer) {
  if (kSanitized) GTEST_SKIP() << "an instrumented module imports the sanitizer's runtime";
  const ModuleFile file = read_module();
  if (file.bytes.empty()) return;
  std::vector<std::string> imports;
  for (size_t i = 0; i < file.header().e_shnum; ++i) {
    const Elf64_Shdr& symbols = file.section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    const char* names = file.bytes.data() + file.section(symbols.sh_link).sh_offset;
    for (size_t at = 0; at < symbols.sh_size; at += sizeof(Elf64_Sym)) {
      const auto& symbol =
          *reinterpret_cast<const Elf64_Sym*>(file.bytes.data() + symbols.sh_offset + at);
      // Undefined and required (weak references are the toolchain's optional hooks).
      if (symbol.st_shndx != SHN_UNDEF || ELF64_ST_BIND(symbol.st_info) != STB_GLOBAL) continue;
      if (symbol.st_name != 0) imports.emplace_back(names + symbol.st_name);
    }
  }
  EXPECT_FALSE(imports.empty()) << "no imports found: the DOS layer's services are expected";
  for (const std::string& name : imports) {
    EXPECT_TRUE(name.starts_with("_ZN3dos")) << "the module imports " << name;
  }
}

TEST(ModuleFootprint, StaticStateFitsInEightKiB) {
  if (kSanitized) GTEST_SKIP() << "an instrumented module carries the sanitizer's data";
  const ModuleFile file = read_module();
  if (file.bytes.empty()) return;
  uint64_t state_bytes = 0;
  for (size_t i = 0; i < file.header().e_shnum; ++i) {
    const Elf64_Shdr& s = file.section(i);
    const std::string name = file.section_name(s);
    if (name == ".data" || name == ".bss" || name == ".tdata" || name == ".tbss") {
      state_bytes += s.sh_size;
    }
  }
  EXPECT_GT(state_bytes, 0u);
  EXPECT_LE(state_bytes, 8u * 1024) << ".data and .bss hold " << state_bytes << " bytes";
}

}  // namespace
