// Initialize and the two tables, through the portable core. The 32-bit DLL's
// word layout is checked under Wine (host_test.cpp).
#include <gtest/gtest.h>

#include "plugin/boundary.h"
#include "plugin/renderer.h"

namespace {

TEST(Initialize, StoresTheTwoTablesAndReturnsZero) {
  const PluginInfo* info = nullptr;
  const char* const* names = nullptr;
  EXPECT_EQ(Initialize(&info, &names), 0);
  EXPECT_EQ(info, &pluginInfo);
  EXPECT_EQ(names, InputNameTable);
}

TEST(PluginInfo, ListsTheEntryPointsAndTheInputCount) {
  EXPECT_EQ(pluginInfo.renderFrame, &RenderFrame);
  EXPECT_EQ(pluginInfo.createInstance, &CreateInstance);
  EXPECT_EQ(pluginInfo.destroyInstance, &DestroyInstance);
  EXPECT_EQ(pluginInfo.panelBitmapId, 101);
  // inputCount names, then nulls to the end of the table.
  int named = 0;
  while (named < kInputNameTableEntries && InputNameTable[named]) named++;
  EXPECT_EQ(named, pluginInfo.inputCount);
  for (int entry = named; entry < kInputNameTableEntries; entry++) EXPECT_EQ(InputNameTable[entry], nullptr);
}

TEST(PluginInfo, AddressesUseReservedExampleDomains) {
  std::string email = pluginInfo.emailText, web = pluginInfo.webPageText;
  ASSERT_NE(email.find('@'), std::string::npos);
  EXPECT_EQ(email.substr(email.size() - 8), ".example");
  EXPECT_NE(web.find(".example"), std::string::npos);
}

}  // namespace
