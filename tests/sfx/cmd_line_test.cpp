// The self-extractor's command line: splitting, the two forms of each
// argument, the option table and what reaches the application.
#include <gtest/gtest.h>

#include <string>

#include "sfx/frontend/cmd_line_parse.h"
#include "sfx/frontend/sfx_cmd_line.h"

namespace {

struct CmdCase {
  const char* text;
  int silent;
  int noFileUI;
  int autoRun;
  const char* to;
  const char* exe;
  const char* cmdLine;
  const char* extra;
};

class CmdLineTable : public ::testing::TestWithParam<CmdCase> {};

TEST_P(CmdLineTable, ParsesIntoSettings) {
  const CmdCase& c = GetParam();
  CSfxCmdLine cmd;
  cmd.ParseText(c.text);
  EXPECT_EQ(cmd.m_bSilent, c.silent);
  EXPECT_EQ(cmd.m_bNoFileUI, c.noFileUI);
  EXPECT_EQ(cmd.m_bAutoRun, c.autoRun);
  EXPECT_EQ(cmd.m_strTo, c.to);
  EXPECT_EQ(cmd.m_strExe, c.exe);
  EXPECT_EQ(cmd.m_strCmdLine, c.cmdLine);
  EXPECT_EQ(cmd.m_strExtraParams, c.extra);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CmdLineTable,
    ::testing::Values(
        // Silent mode by "s" in any spelling, and "s" is also passed on.
        CmdCase{"-S", 1, 0, 0, "", "", "", "-S"}, CmdCase{"/s", 1, 0, 0, "", "", "", "/s"},
        CmdCase{"s", 1, 0, 0, "", "", "", "s"},
        // "ls" is silent too but stays with us.
        CmdCase{"-ls", 1, 0, 0, "", "", "", ""},
        // "to" alone: silent, no destination.
        CmdCase{"-to", 1, 0, 0, "", "", "", ""},
        // Quotes around the folder name only.
        CmdCase{"-to\"C:\\My Folder\"", 1, 0, 0, "C:\\My Folder", "", "", ""},
        // Folder as a separate argument: it goes to the application.
        CmdCase{"-to \"C:\\My Folder\"", 1, 0, 0, "", "", "", "\"C:\\My Folder\""},
        // The value is taken unchanged, no separator.
        CmdCase{"-toC:\\Out", 1, 0, 0, "C:\\Out", "", "", ""},
        // Options need no switch character.
        CmdCase{"tofolder", 1, 0, 0, "folder", "", "", ""},
        // "%" in the parameters becomes a double quote.
        CmdCase{"\"-cmdln/q %a b%\"", 1, 0, 0, "", "", "/q \"a b\"", ""},
        CmdCase{"/exeSetup.exe", 1, 0, 0, "", "Setup.exe", "", ""},
        CmdCase{"-EXEa.exe -exeb.exe", 1, 0, 0, "", "b.exe", "", ""},
        // Not silent, file names hidden.
        CmdCase{"-nofileui", 0, 1, 0, "", "", "", ""}, CmdCase{"/AutoRun", 0, 0, 1, "", "", "", ""},
        // Whole-argument options do not match longer words.
        CmdCase{"-nofileuix autorunning lsx", 0, 0, 0, "", "", "", "-nofileuix autorunning lsx"},
        // An unclosed quote runs to the end of the line, blanks and all.
        CmdCase{"a \"b c  -s", 0, 0, 0, "", "", "", "a \"b c  -s"},
        // Any number of blanks separates; tabs belong to an argument.
        CmdCase{"   one    two\tthree   ", 0, 0, 0, "", "", "", "one two\tthree"},
        CmdCase{"", 0, 0, 0, "", "", "", ""},
        CmdCase{"x -s \"quoted arg\" /to", 1, 0, 0, "", "", "", "x -s \"quoted arg\""}));

TEST(CmdLineSplit, KeepsQuotesInWrittenFormAndRemovesThemInCleaned) {
  std::size_t pos = 0;
  std::string written;
  ASSERT_TRUE(sfxcmd::NextArgument("  \"-to C:\\a b\"  next", pos, written));
  EXPECT_EQ(written, "\"-to C:\\a b\"");
  EXPECT_EQ(sfxcmd::CleanArgument(written), "to C:\\a b");
  ASSERT_TRUE(sfxcmd::NextArgument("  \"-to C:\\a b\"  next", pos, written));
  EXPECT_EQ(written, "next");
  EXPECT_FALSE(sfxcmd::NextArgument("  \"-to C:\\a b\"  next", pos, written));
}

TEST(CmdLineSplit, CleanDropsOnlyOneSwitchCharacterAfterTrimming) {
  EXPECT_EQ(sfxcmd::CleanArgument("\" -s\""), "s");
  EXPECT_EQ(sfxcmd::CleanArgument("--s"), "-s");
  EXPECT_EQ(sfxcmd::CleanArgument("\"\""), "");
}

TEST(CmdLineOption, ConsumedFlagPerOption) {
  struct Row {
    const char* option;
    int consumed;
  } rows[] = {{"s", 0}, {"S", 0}, {"exe", 1}, {"cmdlnx", 1}, {"to", 1}, {"nofileui", 1},
              {"autorun", 1}, {"ls", 1}, {"other", 0}, {"", 0}};
  for (const Row& r : rows) {
    CSfxCmdLine cmd;
    int consumed = -1;
    cmd.ParseOption(r.option, consumed);
    EXPECT_EQ(consumed, r.consumed) << r.option;
  }
}

}  // namespace
