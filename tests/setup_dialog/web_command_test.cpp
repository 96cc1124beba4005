// The command line built from the registered "file" open template.
#include "setup/web_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Templates go through WebCommandCapacity to size a buffer, then through BuildWebCommand to fill
// it, with this address taking the placeholder's place. The tests check the returned flag and the
// text left in the buffer, for success and refusal alike.
const char kAddress[] = "http://www.brimtoll.example/";

struct TemplateCase {
  const char* name;
  std::string commandTemplate;
  bool built;
  std::string commandLine;
};

TEST(BuildWebCommand, ReplacesTheFirstPercentAndTheCharacterAfterIt) {
  // The character after the percent is dropped whatever it is: "%%1" loses both percents and keeps
  // the 1, and "% -x" loses its blank. A percent at the very end has nothing after it to drop.
  const TemplateCase cases[] = {
      {"quoted placeholder", "\"C:\\browse.exe\" \"%1\"", true,
       "\"C:\\browse.exe\" \"http://www.brimtoll.example/\""},
      {"bare placeholder", "browse.exe %1 -new", true, "browse.exe http://www.brimtoll.example/ -new"},
      {"percent with another character", "browse.exe %L", true, "browse.exe http://www.brimtoll.example/"},
      {"percent and a blank", "browse.exe % -x", true, "browse.exe http://www.brimtoll.example/-x"},
      {"percent last", "browse.exe %", true, "browse.exe http://www.brimtoll.example/"},
      {"percent alone", "%", true, "http://www.brimtoll.example/"},
      {"two percents", "browse.exe %1 %2", true, "browse.exe http://www.brimtoll.example/ %2"},
      {"double percent", "browse.exe %%1", true, "browse.exe http://www.brimtoll.example/1"},
      {"no percent", "browse.exe", false, ""},
      {"empty template", "", false, ""},
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Because of the 'x' fill, the zero that ends the string read below has to come from
    // BuildWebCommand, even in the rows that expect false.
    std::vector<char> out(WebCommandCapacity(c.commandTemplate.c_str(), kAddress), 'x');
    EXPECT_EQ(BuildWebCommand(c.commandTemplate.c_str(), kAddress, out.data(), out.size()), c.built);
    EXPECT_EQ(std::string(out.data()), c.commandLine);
  }
}

TEST(BuildWebCommand, NeverWritesPastTheBuffer) {
  const std::string commandTemplate = "\"C:\\browse.exe\" \"%1\"";
  const std::string expected = "\"C:\\browse.exe\" \"" + std::string(kAddress) + "\"";
  // One byte less than the line and its zero does not fit; the exact size does.
  for (size_t size : {size_t(0), size_t(1), expected.size(), expected.size() + 1}) {
    SCOPED_TRACE(size);
    // Eight marker bytes follow the stated size, so a write past it shows up inside memory the
    // test owns.
    std::vector<char> out(size + 8, 'x');
    // The template's 20 characters lose "%1" and gain the 28 of the address: 46, so 47 bytes with
    // the zero.
    bool fits = size == expected.size() + 1;
    EXPECT_EQ(BuildWebCommand(commandTemplate.c_str(), kAddress, out.data(), size), fits);
    for (size_t i = size; i < out.size(); i++) ASSERT_EQ(out[i], 'x') << "byte " << i;
    // With size 0 there is no room even for a zero, so there is no string to read.
    if (size > 0) EXPECT_EQ(std::string(out.data()), fits ? expected : "");
  }
}

TEST(WebCommandCapacity, HoldsTemplatesLongerThanTheRegistryBuffer) {
  // 600 bytes of template: more than the 512-byte buffer of the first query.
  std::string commandTemplate = "\"C:\\" + std::string(580, 'p') + ".exe\" \"%1\"";
  std::vector<char> out(WebCommandCapacity(commandTemplate.c_str(), kAddress));
  ASSERT_TRUE(BuildWebCommand(commandTemplate.c_str(), kAddress, out.data(), out.size()));
  EXPECT_EQ(std::string(out.data()),
            "\"C:\\" + std::string(580, 'p') + ".exe\" \"" + std::string(kAddress) + "\"");
}

}  // namespace
