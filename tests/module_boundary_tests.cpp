#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/abi.h"
#include "host/module.h"
#include "host/module_state.h"

namespace {

TEST(ModuleDescriptor, FixedBytesThenTables) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&MODULE_DESCRIPTOR);
  const uint8_t fixed[6] = {0x01, 0x23, 0x02, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes, fixed, 6));
  EXPECT_EQ(MODULE_DESCRIPTOR.import_table, &tutor::IMPORT_TABLE);
}

TEST(ImportTable, ListsTheNamesAsStored) {
  tutor::reload_module();
  const char* expected[] = {"ABORT", "ABORT_FLAG", "BEEP", "NSROWS"};
  for (int i = 0; i < 4; ++i)
    EXPECT_STREQ(static_cast<const char*>(tutor::IMPORT_TABLE.entry[i]), expected[i]);
  EXPECT_EQ(tutor::IMPORT_TABLE.terminator, tutor_abi::kImportTerminator);
}

}  // namespace
