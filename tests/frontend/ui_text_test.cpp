// Texts of the front end: placeholders, header fields, and the options
// dialog's "%PROGRAM FILES%" expansion.
#include <gtest/gtest.h>

#include <string>

#include "resources/resource_ids.h"
#include "sfx/framework/win_text.h"
#include "sfx/frontend/extract_options.h"
#include "sfx/frontend/ui_text.h"
#include "sfx/worker/media_prompt.h"
#include "support/text_fields.h"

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

TEST(FillPlaceholders, TheSecondNeverLandsInTheFirstArgument) {
  using tarn::text::FillPlaceholders;
  const std::wstring f = L"file %s.\n%s";
  EXPECT_EQ(FillPlaceholders(f, std::wstring(L"a%sb"), std::wstring(L"why")), L"file a%sb.\nwhy");
  EXPECT_EQ(FillPlaceholders(std::wstring(L"only %s"), std::wstring(L"x"), std::wstring(L"y")), L"only x");
  EXPECT_EQ(FillPlaceholders(std::wstring(L"none"), std::wstring(L"x"), std::wstring(L"y")), L"none");
}

TEST(CleanDisplayPath, OneSeparatorBetweenNames) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"Z:\\tmp\\span\\\\\\span-setup.1", L"Z:\\tmp\\span\\span-setup.1"},
      {L"Z:/tmp//span/\\span-setup.1", L"Z:\\tmp\\span\\span-setup.1"},
      {L"\\\\server\\share\\\\pkg.1", L"\\\\server\\share\\pkg.1"},
      {L"pkg.1", L"pkg.1"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanDisplayPath(c.in), c.out) << c.in;
}

TEST(MissingVolumeText, NamesTheVolumeByOneCleanPath) {
  const std::wstring text = CSfxMediaPrompt::MissingVolumeText("Z:\\tmp\\span\\\\span-setup.1");
  EXPECT_NE(text.find(L"Z:\\tmp\\span\\span-setup.1"), std::wstring::npos) << text;
  EXPECT_EQ(text.find(L"\\\\"), std::wstring::npos) << text;
  EXPECT_EQ(text.find(L"%s"), std::wstring::npos) << text;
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
  EXPECT_EQ(expanded.substr(expanded.size() - 7), "\\Tools\\");
  EXPECT_GT(expanded.size(), 7u);
}
#endif

#ifdef _WIN32
// Every caption that names the product: the package's title as it was
// stored (any script), or the program's own string without one.
TEST(TitleOrString, ThePackagesTitleOrTheProgramsString) {
  const std::u16string title = u"Größe \u65e5\u672c \U0001F600";
  EXPECT_EQ(sfxfw::TitleOrString(title, IDS_ERROR_CAPTION), std::wstring(title.begin(), title.end()));
  const std::wstring own = sfxfw::LoadResString(IDS_ERROR_CAPTION);
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(sfxfw::TitleOrString(u"", IDS_ERROR_CAPTION), own);
}
#endif
