// OpenWebPage under Wine: the command registered for "file" addresses, with
// its placeholder replaced, is started; a fixture program stands in for the
// browser and records the command line it got.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/dialog.h"
#include "tests/setup_dialog/win32_support.h"
#include "tests/support/time_factor.h"

namespace {

const char kCommandKey[] = "file\\shell\\open\\command";

// Saves HKEY_CLASSES_ROOT "file\shell\open\command" and puts it back: its
// default value when it had one, and removes the keys on the way that the
// tests made.
struct CommandKeyGuard {
  const char* chain[4] = {"file", "file\\shell", "file\\shell\\open", kCommandKey};
  bool existed[4] = {};
  bool hadValue = false;
  std::vector<char> value;

  CommandKeyGuard() {
    for (int i = 0; i < 4; i++) {
      HKEY key;
      existed[i] = RegOpenKeyA(HKEY_CLASSES_ROOT, chain[i], &key) == ERROR_SUCCESS;
      if (!existed[i]) continue;
      if (i == 3) {
        LONG size = 0;
        if (RegQueryValueA(key, nullptr, nullptr, &size) == ERROR_SUCCESS) {
          value.resize(size_t(size) + 1);
          hadValue = RegQueryValueA(key, nullptr, value.data(), &size) == ERROR_SUCCESS;
        }
      }
      RegCloseKey(key);
    }
  }
  ~CommandKeyGuard() {
    if (existed[3]) {
      if (hadValue) RegSetValueA(HKEY_CLASSES_ROOT, kCommandKey, REG_SZ, value.data(), 0);
      return;
    }
    for (int i = 3; i >= 0; i--)
      if (!existed[i]) RegDeleteKeyA(HKEY_CLASSES_ROOT, chain[i]);
  }
};

void SetTemplate(const std::string& commandTemplate) {
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, kCommandKey, REG_SZ, commandTemplate.c_str(),
                         DWORD(commandTemplate.size())),
            ERROR_SUCCESS);
}

// Counts the processes started from this test: every child joins the job
// that the test process is in, so a start that did not happen shows as
// exactly that, without waiting for a record that never comes.
struct ChildCounter {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  bool ready = job && AssignProcessToJobObject(job, GetCurrentProcess());

  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Accounting() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr);
    return info;
  }
  DWORD Started() const { return Accounting().TotalProcesses; }
  // Waits until only the test process is left, at most 20 s on a quiet
  // machine, by the clock.
  bool WaitForChildren() const {
    const DWORD start = GetTickCount(), limit = 20000 * DWORD(TimeFactor());
    for (;;) {
      if (Accounting().ActiveProcesses <= 1) return true;
      if (GetTickCount() - start >= limit) return false;  // unsigned: holds across the wrap
      Sleep(50);
    }
  }
};

struct WebCase {
  const char* name;
  std::string commandTemplate;  // "<browser>" stands for the fixture's quoted path
  bool starts;
  std::string commandLine;      // recorded by the fixture
  size_t paddedLength = 0;      // when not 0: the template padded after "%1" to this many characters
};

std::string Expand(std::string text, const std::string& browser) {
  size_t at = text.find("<browser>");
  if (at != std::string::npos) text.replace(at, 9, browser);
  return text;
}

class OpenWebPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(counter.ready) << "the test process could not join a job";
    folder = ScratchFolder("browser");
    browser = folder + "\\record-start.exe";
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\record-start.exe").c_str(), browser.c_str(), FALSE));
  }
  void TearDown() override { RemoveTree(folder); }

  CommandKeyGuard guard;
  ChildCounter counter;
  std::string folder, browser;
};

TEST_F(OpenWebPageTest, StartsTheTemplateWithTheAddressInPlaceOfTheFirstPlaceholder) {
  const std::string address = makerWebAddress;
  const std::string padding(600, 'p');
  const WebCase cases[] = {
      {"quoted %1", "\"<browser>\" \"%1\"", true, "\"<browser>\" \"" + address + "\""},
      {"% with another character", "\"<browser>\" -url %L -new", true, "\"<browser>\" -url " + address + " -new"},
      {"% last", "\"<browser>\" --open=%", true, "\"<browser>\" --open=" + address},
      {"two %", "\"<browser>\" %1 %2", true, "\"<browser>\" " + address + " %2"},
      // The first query has 511 bytes, the zero included: 510 characters is
      // the longest template it reads, 511 the shortest it leaves to the
      // second query.
      {"template of 510 characters, the longest the first query reads", "\"<browser>\" %1 ", true, "", 510},
      {"template of 511 characters, the shortest the second query reads", "\"<browser>\" %1 ", true, "", 511},
      {"template over 511 bytes", "\"<browser>\" \"%1\" --" + padding, true,
       "\"<browser>\" \"" + address + "\" --" + padding},
      {"no %", "\"<browser>\" " + address, false, ""},
      {"empty template", "", false, ""},
  };
  for (const WebCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string commandTemplate = Expand(c.commandTemplate, browser);
    std::string expected = Expand(c.commandLine, browser);
    if (c.paddedLength) {
      ASSERT_LT(commandTemplate.size(), c.paddedLength);
      commandTemplate += std::string(c.paddedLength - commandTemplate.size(), 'q');
      expected = commandTemplate;
      expected.replace(expected.find("%1"), 2, address);
    }
    SetTemplate(commandTemplate);
    DeleteFileA((browser + ".log").c_str());
    DWORD before = counter.Started();

    OpenWebPage(makerWebAddress);

    EXPECT_EQ(counter.Started() - before, c.starts ? 1u : 0u);
    ASSERT_TRUE(counter.WaitForChildren());
    EXPECT_EQ(ReadTextFile(browser + ".log"), c.starts ? expected + "\n" : "");
  }
}

TEST_F(OpenWebPageTest, StartsNothingWithoutTheCommandKey) {
  SetTemplate("\"" + browser + "\" \"%1\"");
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, kCommandKey), ERROR_SUCCESS);
  DWORD before = counter.Started();
  OpenWebPage(makerWebAddress);
  EXPECT_EQ(counter.Started() - before, 0u);
}

TEST(RunProgram, StartsTheCommandLineAndReportsAFailedStart) {
  ChildCounter counter;
  ASSERT_TRUE(counter.ready);
  std::string folder = ScratchFolder("run");
  std::string program = folder + "\\quorvantide.exe";
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\record-start.exe").c_str(), program.c_str(), FALSE));
  std::string commandLine = "\"" + program + "\" twice";
  for (int i = 0; i < 2; i++) EXPECT_TRUE(RunProgram(&commandLine[0]));
  ASSERT_TRUE(counter.WaitForChildren());
  EXPECT_EQ(ReadTextFile(program + ".log"), commandLine + "\n" + commandLine + "\n");

  std::string missing = folder + "\\missing.exe";
  DWORD before = counter.Started();
  EXPECT_FALSE(RunProgram(&missing[0]));
  EXPECT_EQ(counter.Started() - before, 0u);
  RemoveTree(folder);
}

}  // namespace
