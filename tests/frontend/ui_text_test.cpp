// Texts of the front end: placeholders, header fields, and the options
// dialog's "%PROGRAM FILES%" expansion.
#include <gtest/gtest.h>

#include <string>

#include "sfx/frontend/extract_options.h"
#include "sfx/frontend/ui_text.h"

// Checks the small text helpers on fixed inputs, without a window or an archive. The replacement
// tests share one concern: inserted text is data and must not be searched again. The program files
// tests pass the registry value in as a pointer, so both outcomes can be tried on any system, and
// a Windows-only test takes the real lookup.
TEST(FillPlaceholder, ReplacesTheFirstPlaceholderWithTheArgumentAsData) {
  EXPECT_EQ(FillPlaceholder(L"launch:  %s", L"a.exe"), L"launch:  a.exe");
  EXPECT_EQ(FillPlaceholder(L"%s and %s", L"x"), L"x and %s");
  EXPECT_EQ(FillPlaceholder(L"no placeholder", L"x"), L"no placeholder");
  // An argument holding a placeholder or '%' stays as it is.
  EXPECT_EQ(FillPlaceholder(L"[%s]", L"%s%d%n"), L"[%s%d%n]");
}

TEST(FieldText, StopsAtTheNulOrTheFieldEnd) {
  const char terminated[8] = {'a', 'b', '\0', 'c', 'd', 'e', 'f', 'g'};
  EXPECT_EQ(FieldText(terminated, sizeof(terminated)), "ab");
  // Fills the field completely and has no NUL, so the size passed in is what stops the read.
  const char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(FieldText(full, sizeof(full)), "wxyz");
}

TEST(ReplaceAllText, EveryOccurrence) {
  EXPECT_EQ(ReplaceAllText("aXbXXc", "X", "yy"), "ayybyyyyc");
  EXPECT_EQ(ReplaceAllText("none", "X", "y"), "none");
  EXPECT_EQ(ReplaceAllText("", "X", "y"), "");
  EXPECT_EQ(ReplaceAllText("abab", "ab", "ab"), "abab");  // no re-scan of the value
}

TEST(ExpandProgramFilesToken, RegistryValueOrFallback) {
  const std::string registry = "D:\\Apps";
  struct Case {
    const char* folder;
    // Null stands for a registry without the value and selects the C:\Program Files fallback.
    const std::string* value;
    const char* expected;
  };
  const Case cases[] = {
      {"%PROGRAM FILES%\\Tools\\", &registry, "D:\\Apps\\Tools\\"},
      {"%PROGRAM FILES%\\Tools\\", nullptr, "C:\\Program Files\\Tools\\"},
      {"%PROGRAM FILES%\\a;%PROGRAM FILES%\\b", &registry, "D:\\Apps\\a;D:\\Apps\\b"},
      {"%program files%\\Tools", &registry, "%program files%\\Tools"},  // case-sensitive
      {"%PROGRAMFILES%\\Tools", &registry, "%PROGRAMFILES%\\Tools"},    // not this token
      {"C:\\Plain\\", &registry, "C:\\Plain\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandProgramFilesToken(c.folder, c.value), c.expected) << c.folder;
}

#ifdef _WIN32
TEST(ExpandProgramFilesToken, ReadsTheSystemsProgramFilesFolder) {
  const std::string expanded = ExpandProgramFilesToken("%PROGRAM FILES%\\Tools\\");
  EXPECT_EQ(expanded.find("%PROGRAM FILES%"), std::string::npos);
  // The real folder differs between machines, so only the 7 characters of "\Tools\" after it are
  // compared; the next check demands that something precedes them.
  EXPECT_EQ(expanded.substr(expanded.size() - 7), "\\Tools\\");
  EXPECT_GT(expanded.size(), 7u);
}
#endif
