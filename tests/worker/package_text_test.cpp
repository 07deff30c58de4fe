// The stub's one conversion of a package's stored texts: an entry name is
// converted exactly or refused, a header text shows bytes its code page
// cannot read as a replacement character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/format/archive_header.h"
#include "archive/format/header_code_page.h"
#include "sfx/worker/package_text.h"

namespace {

struct NameCase {
  unsigned codePage;
  const char* stored;
  const char* text;  // null: refused
};

class PackageEntryName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PackageEntryName, ConvertsExactlyOrRefuses) {
  const NameCase& c = GetParam();
  std::string name = "left over";
  const bool converted = sfx_package_text::EntryName(c.stored, c.codePage, &name);
  if (c.text == nullptr) {
    EXPECT_FALSE(converted);
    EXPECT_EQ(name, "");
  } else {
    EXPECT_TRUE(converted);
    EXPECT_EQ(name, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, PackageEntryName,
    ::testing::Values(
        // 表 and ソ end in 0x5C, the backslash's byte: it stays in its character.
        NameCase{932, "\x95\x5C\\\x83\x5C\x83\x74\x83\x67.txt", "表\\ソフト.txt"},
        NameCase{1252, "Gr\xF6\xDF" "e\\\x80.txt", "Größe\\€.txt"},
        NameCase{65001, "\xCE\x95\xCE\xBB\\\xE4\xB8\xAD.txt", "Ελ\\中.txt"},
        NameCase{932, "\x81 QQ.txt", nullptr},  // a lead byte without its second byte
        NameCase{65001, "\xC3(.txt", nullptr},  // no UTF-8
        NameCase{437, "plain.txt", nullptr}));  // no code page a package is built in

TEST(PackageHeaderTexts, InTheRecordedCodePageOr1252) {
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  std::strcpy(header.szMessage, "caf\xE9");
  EXPECT_EQ(sfx_package_text::CodePageOf(header), 1252u);
  EXPECT_EQ(sfx_package_text::ReadHeaderTexts(header).message, "café");

  SetHeaderCodePage(header, 932);
  std::strcpy(header.szAppName, "\x95\x5C\\app.exe");
  std::strcpy(header.szAppParameters, "--\x93\xFA");
  std::strcpy(header.szExtractFolder, "C:\\\x83\x5C");
  std::strcpy(header.szMessage, "\x81 x");
  const sfx_package_text::HeaderTexts texts = sfx_package_text::ReadHeaderTexts(header);
  EXPECT_EQ(texts.appName, "表\\app.exe");
  EXPECT_EQ(texts.appParameters, "--日");
  EXPECT_EQ(texts.extractFolder, "C:\\ソ");
  // Shown with a replacement character, never as the raw byte 932 cannot read.
  EXPECT_EQ(texts.message.find('\x81'), std::string::npos);
  EXPECT_NE(texts.message.find('x'), std::string::npos);
}

}  // namespace
