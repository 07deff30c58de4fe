// The stub's resources: the dialogs' layouts (one for every language, a
// Japanese one with its font), every string and the icon in each of the
// seven languages, with the identifiers, kinds, styles, sizes and fonts the
// code relies on, and the texts spot-checked.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/frontend/dialog_template.h"

using tarntest::DialogTemplate;
using tarntest::LoadDialogTemplate;
using tarntest::LoadStringExact;
using tarntest::TemplateLanguageFor;
using tarntest::Utf8ToWide;

namespace {

// Reads the dialogs, strings, icon, manifest and version data linked into the running test
// executable and compares them with tables written out here. kLanguages drives the work: it is
// both the language set the enumeration must find and the parameter list of the PerLanguage tests,
// each of which loads its own template or string for GetParam(). The StubResources tests run once
// and name their languages themselves. Expected texts are UTF-8 literals and go through Utf8ToWide
// before an exact comparison. The tests share nothing but constants, so their order does not
// matter.
constexpr LANGID kEnglish = 1033, kGerman = 7, kSpanish = 10, kFrench = 12, kPortuguese = 22,
                 kJapanese = 1041, kChinese = 2052;
// A LANGID is the primary language plus the sublanguage shifted left by 10 bits: 1033 is 9 + (1 <<
// 10), while 7 has sublanguage 0. The checks compare the whole number, so German resources filed
// under 1031 would count as a different language and fail.
const std::vector<LANGID> kLanguages = {kEnglish, kGerman,   kSpanish, kFrench,
                                        kPortuguese, kJapanese, kChinese};

constexpr LANGID kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

// The dialogs' texts (string D * 16 + 1 + i for control i of dialog D).
constexpr UINT kDialogTextIds[] = {
    IDS_PROGRESS_CAPTION, IDS_PROGRESS_PROCESSING, IDS_PROGRESS_WAIT,      IDS_PROGRESS_CANCEL,
    IDS_OPT_CAPTION,      IDS_OPT_EXTRACT_ONLY,    IDS_OPT_EXECUTE,        IDS_OPT_CANCEL,
    IDS_OPT_FOLDER_GROUP, IDS_OPT_TEMP_FOLDER,     IDS_OPT_SPECIFIC_FOLDER, IDS_OPT_LAUNCH_GROUP,
    IDS_OPT_CLEAN_UP,     IDS_PROMPT_YES,          IDS_PROMPT_YES_ALL,     IDS_PROMPT_NO,
    IDS_PROMPT_NO_ALL,    IDS_PROMPT_CANCEL,       IDS_EULA_CAPTION,       IDS_EULA_CONTINUE,
    IDS_EULA_CANCEL,      IDS_EULA_AGREE};

// The template a user of `lang` gets.
bool LoadUsersTemplate(UINT nId, LANGID lang, DialogTemplate& t) {
  return LoadDialogTemplate(nId, TemplateLanguageFor(nId, lang), t);
}

// Window classes of the predefined controls in a template.
const std::wstring kButton = L"#128", kEdit = L"#129", kStatic = L"#130";
// The identifier of controls without one (-1 in the templates).
constexpr DWORD kNoId = 0xFFFFFFFF;

// Class names compare without regard to case, as the window manager does.
std::wstring Upper(std::wstring s) {
  // Works on the by-value copy, so the class name held in the template stays as it was loaded.
  for (auto& c : s) c = static_cast<wchar_t>(towupper(c));
  return s;
}

// Keeps the template's order and its repeated kNoId entries. Comparing the result therefore checks
// the order of the controls, which is also their tab order, and not just their presence.
std::vector<DWORD> Ids(const DialogTemplate& t) {
  std::vector<DWORD> ids;
  for (const auto& item : t.items) ids.push_back(item.dwId);
  return ids;
}

// The enumeration hands back the caller's pointer in param, here the set to fill. Returning FALSE
// would end it after the first language.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD wLang, LONG_PTR param) {
  reinterpret_cast<std::set<LANGID>*>(param)->insert(wLang);
  return TRUE;
}

// When the resource is missing the callback does not run and the set stays empty, so a caller sees
// a failed comparison instead of an error code.
std::set<LANGID> LanguagesOf(LPCWSTR type, UINT nId) {
  std::set<LANGID> langs;
  ::EnumResourceLanguagesW(::GetModuleHandleW(nullptr), type, MAKEINTRESOURCEW(nId), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&langs));
  return langs;
}

// The button kind is a number in the low bits, not a set of flags. BS_AUTORADIOBUTTON is 9 and
// BS_DEFPUSHBUTTON is 1, so testing style & BS_DEFPUSHBUTTON would accept a radio button; the
// masked value has to be compared as a whole.
DWORD ButtonKind(DWORD style) { return style & BS_TYPEMASK; }

// Carries just the language parameter. A test written with TEST_P on it runs once for each entry
// of kLanguages.
class PerLanguage : public ::testing::TestWithParam<LANGID> {};

}  // namespace

TEST(StubResources, OneLayoutPerDialogTextsInTheSevenLanguagesAndTheIconOnce) {
  const std::set<LANGID> expected(kLanguages.begin(), kLanguages.end());
  // Japanese keeps a layout of its own for its font; the licence dialog has
  // the same font in every language.
  for (UINT id : {IDD_TARNSFX_PROGRESS, IDD_EXTRACT_OPTIONS, IDD_OVERWRITE_PROMPT})
    EXPECT_EQ(LanguagesOf(MAKEINTRESOURCEW(RT_PACKED_DIALOG), id), (std::set<LANGID>{kNeutral, kJapanese}))
        << "dialog " << id;
  EXPECT_EQ(LanguagesOf(MAKEINTRESOURCEW(RT_PACKED_DIALOG), IDD_EULA), std::set<LANGID>{kNeutral})
      << "licence dialog";
  // The templates are deflated; the system's dialog resources are gone.
  for (UINT id : {IDD_TARNSFX_PROGRESS, IDD_EXTRACT_OPTIONS, IDD_OVERWRITE_PROMPT, IDD_EULA})
    EXPECT_TRUE(LanguagesOf(MAKEINTRESOURCEW(5), id).empty()) << "dialog resource " << id;

  // One icon serves every language (the loader falls back to the neutral one).
  EXPECT_EQ(LanguagesOf(MAKEINTRESOURCEW(14), IDI_TARNSFX), std::set<LANGID>{MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)})
      << "icon";
  // Each language's string table is one deflated resource; the system's
  // string tables are gone.
  EXPECT_EQ(LanguagesOf(MAKEINTRESOURCEW(10), IDR_TEXTS), expected) << "texts";
  EXPECT_TRUE(LanguagesOf(MAKEINTRESOURCEW(6), 1).empty()) << "string tables";
}

TEST_P(PerLanguage, ProgressDialogTemplate) {
  const LANGID lang = GetParam();
  DialogTemplate t;
  ASSERT_TRUE(LoadUsersTemplate(IDD_TARNSFX_PROGRESS, lang, t));
  EXPECT_EQ(Ids(t), (std::vector<DWORD>{IDC_PROGRESS_PROCESSING, IDC_PROGRESS_FILE, kNoId, IDC_PROGRESS_WAIT,
                                         IDC_PROGRESS_BAR, IDCANCEL}));
  // Sized for the German and French texts.
  EXPECT_EQ(t.cx, 328);
  EXPECT_EQ(t.cy, 87);
  // Hidden until start-up shows it (silent runs never do); no system menu.
  EXPECT_EQ(t.dwStyle & (WS_CAPTION | DS_MODALFRAME | DS_NOIDLEMSG), WS_CAPTION | DS_MODALFRAME | DS_NOIDLEMSG);
  EXPECT_EQ(t.dwStyle & (WS_VISIBLE | WS_SYSMENU), 0u);
  EXPECT_TRUE(t.dwExStyle & WS_EX_APPWINDOW);
  const auto* bar = t.Find(IDC_PROGRESS_BAR);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Upper(bar->strClass), L"MSCTLS_PROGRESS32");
  EXPECT_TRUE(bar->dwStyle & PBS_SMOOTH);
  EXPECT_EQ(t.items[2].strClass, kStatic);
  EXPECT_EQ(t.items[2].dwStyle & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
  EXPECT_EQ(t.items[2].strTitle, L"#128");
  EXPECT_EQ(t.Find(IDC_PROGRESS_FILE)->strTitle, L"");
}

TEST_P(PerLanguage, OptionsDialogTemplate) {
  const LANGID lang = GetParam();
  DialogTemplate t;
  ASSERT_TRUE(LoadUsersTemplate(IDD_EXTRACT_OPTIONS, lang, t));
  EXPECT_EQ(Ids(t), (std::vector<DWORD>{IDC_OPT_EXTRACT_ONLY, IDC_OPT_EXECUTE, IDC_OPT_CANCEL, kNoId,
                                         IDC_OPT_TEMP_FOLDER, IDC_OPT_SPECIFIC_FOLDER, IDC_OPT_FOLDER,
                                         IDC_OPT_BROWSE, kNoId, IDC_OPT_LAUNCH, IDC_OPT_CLEAN_UP}));
  // Wide enough for the German button texts and the Spanish group boxes.
  EXPECT_EQ(t.cx, 400);
  EXPECT_EQ(t.cy, 111);
  EXPECT_EQ(t.dwStyle & WS_SYSMENU, 0u);
  EXPECT_TRUE(t.dwExStyle & WS_EX_APPWINDOW);
  // One default button only: the one Enter presses.
  EXPECT_EQ(ButtonKind(t.Find(IDC_OPT_EXTRACT_ONLY)->dwStyle), static_cast<DWORD>(BS_PUSHBUTTON));
  EXPECT_EQ(ButtonKind(t.Find(IDC_OPT_EXECUTE)->dwStyle), static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(ButtonKind(t.Find(IDC_OPT_CANCEL)->dwStyle), static_cast<DWORD>(BS_PUSHBUTTON));
  // The radio group that data exchange walks: 1006 starts it, 1008 follows,
  // the folder box starts the next group.
  const auto* temp = t.Find(IDC_OPT_TEMP_FOLDER);
  const auto* specific = t.Find(IDC_OPT_SPECIFIC_FOLDER);
  EXPECT_EQ(ButtonKind(temp->dwStyle), static_cast<DWORD>(BS_AUTORADIOBUTTON));
  EXPECT_TRUE(temp->dwStyle & WS_GROUP);
  EXPECT_EQ(ButtonKind(specific->dwStyle), static_cast<DWORD>(BS_AUTORADIOBUTTON));
  EXPECT_FALSE(specific->dwStyle & WS_GROUP);
  const auto* folder = t.Find(IDC_OPT_FOLDER);
  EXPECT_EQ(folder->strClass, kEdit);
  EXPECT_TRUE(folder->dwStyle & WS_GROUP);
  EXPECT_TRUE(folder->dwStyle & WS_BORDER);
  EXPECT_TRUE(folder->dwStyle & ES_AUTOHSCROLL);
  EXPECT_EQ(t.Find(IDC_OPT_BROWSE)->strTitle, L"...");
  EXPECT_EQ(t.Find(IDC_OPT_LAUNCH)->strClass, kStatic);
  EXPECT_EQ(ButtonKind(t.Find(IDC_OPT_CLEAN_UP)->dwStyle), static_cast<DWORD>(BS_AUTOCHECKBOX));
  EXPECT_EQ(t.items[3].strClass, kButton);
  EXPECT_EQ(ButtonKind(t.items[3].dwStyle), static_cast<DWORD>(BS_GROUPBOX));
}

TEST_P(PerLanguage, PromptAndLicenceTemplates) {
  const LANGID lang = GetParam();
  DialogTemplate prompt;
  ASSERT_TRUE(LoadUsersTemplate(IDD_OVERWRITE_PROMPT, lang, prompt));
  EXPECT_EQ(Ids(prompt), (std::vector<DWORD>{IDC_PROMPT_TEXT, IDC_PROMPT_YES, IDC_PROMPT_YES_ALL, IDC_PROMPT_NO,
                                              IDC_PROMPT_NO_ALL, IDC_PROMPT_CANCEL}));
  // Wide enough for the Japanese and Chinese button texts.
  EXPECT_EQ(prompt.cx, 340);
  EXPECT_EQ(prompt.cy, 71);
  const DWORD popup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  EXPECT_EQ(prompt.dwStyle & popup, popup);
  EXPECT_EQ(prompt.strCaption, L"Korvane Packager");
  EXPECT_EQ(ButtonKind(prompt.Find(IDC_PROMPT_YES)->dwStyle), static_cast<DWORD>(BS_DEFPUSHBUTTON));

  DialogTemplate eula;
  ASSERT_TRUE(LoadUsersTemplate(IDD_EULA, lang, eula));
  EXPECT_EQ(Ids(eula), (std::vector<DWORD>{IDOK, IDCANCEL, IDC_EULA_TEXT, IDC_EULA_AGREE}));
  EXPECT_EQ(eula.cx, 371);
  EXPECT_EQ(eula.cy, 294);
  EXPECT_EQ(eula.dwStyle & popup, popup);
  const auto* rich = eula.Find(IDC_EULA_TEXT);
  EXPECT_EQ(Upper(rich->strClass), L"RICHEDIT");  // the first-generation class
  const DWORD richStyle = WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
  EXPECT_EQ(rich->dwStyle & richStyle, richStyle);
  EXPECT_EQ(ButtonKind(eula.Find(IDOK)->dwStyle), static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(ButtonKind(eula.Find(IDC_EULA_AGREE)->dwStyle), static_cast<DWORD>(BS_AUTOCHECKBOX));
}

TEST_P(PerLanguage, Fonts) {
  const LANGID lang = GetParam();
  for (UINT id : {IDD_TARNSFX_PROGRESS, IDD_EXTRACT_OPTIONS, IDD_OVERWRITE_PROMPT, IDD_EULA}) {
    DialogTemplate t;
    ASSERT_TRUE(LoadUsersTemplate(id, lang, t));
    const bool gothic = lang == kJapanese && id != IDD_EULA;
    EXPECT_EQ(t.strFont, gothic ? Utf8ToWide("ＭＳ Ｐゴシック") : L"MS Sans Serif") << id;
    EXPECT_EQ(t.wPointSize, gothic ? 9 : 8) << id;
  }
}

// Placeholders of the formatted entries; every other entry has none (a
// stray one would show as it is, or take an argument meant for another).
std::size_t PlaceholdersOf(UINT id) {
  switch (id) {
    case IDS_ERR_LAUNCH: case IDS_LAUNCH_APP: case IDS_ASK_OVERWRITE_READONLY: case IDS_ASK_OVERWRITE:
    case IDS_PROGRESS_WAIT_TITLE: case IDS_MEDIA_FIND_TEXT: case IDS_MEDIA_BROWSE_TITLE: case IDS_REASON_OTHER:
      return 1;
    case IDS_ERR_CREATE_FILE: case IDS_ERR_CREATE_FOLDER:
      return 2;  // the path, then the reason
    default:
      return 0;
  }
}

TEST_P(PerLanguage, EveryStringWithItsPlaceholders) {
  for (UINT id = IDS_ERR_OPEN_ARCHIVE; id <= IDS_BROWSE_FOLDER_TITLE; ++id) {
    std::wstring text;
    ASSERT_TRUE(LoadStringExact(id, GetParam(), text)) << id;
    EXPECT_FALSE(text.empty()) << id;
    std::size_t count = 0;
    for (std::size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%', at + 1)) {
      EXPECT_EQ(text.compare(at, 2, L"%s"), 0) << id;
      ++count;
    }
    EXPECT_EQ(count, PlaceholdersOf(id)) << id;
  }
  for (UINT id : kDialogTextIds) {
    std::wstring text;
    ASSERT_TRUE(LoadStringExact(id, GetParam(), text)) << id;
    EXPECT_EQ(text.find(L'%'), std::wstring::npos) << id;
  }
  // The browse dialog's filter: "text|pattern|" pairs, then one more "|".
  std::wstring filter;
  ASSERT_TRUE(LoadStringExact(IDS_MEDIA_BROWSE_FILTER, GetParam(), filter));
  ASSERT_GE(filter.size(), 2u);
  EXPECT_EQ(filter.substr(filter.size() - 2), L"||");
  EXPECT_EQ(std::count(filter.begin(), filter.end(), L'|') % 2, 1);
}

// The texts other than English are translations, not copies of it.
TEST(StubResources, NewTextsAreTranslated) {
  for (UINT id : {IDS_EULA_DECLINED, IDS_CAPTION_QUESTION, IDS_MEDIA_FIND_TEXT, IDS_ERR_CREATE_FILE,
                  IDS_REASON_ACCESS_DENIED}) {
    std::wstring english;
    ASSERT_TRUE(LoadStringExact(id, kEnglish, english));
    for (LANGID lang : {kGerman, kSpanish, kPortuguese, kJapanese, kChinese}) {
      std::wstring text;
      ASSERT_TRUE(LoadStringExact(id, lang, text));
      EXPECT_NE(text, english) << id << " in " << lang;
    }
  }
}

TEST_P(PerLanguage, IconHasThreeSizes) {
  std::string group;
  // The icon is stored once, under the neutral language, so this load succeeds through the
  // fallback for whichever language is asked.
  ASSERT_TRUE(tarntest::LoadResourceBytes(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(IDI_TARNSFX), GetParam(), group));
  // The header is three 16-bit words with the image count in the last, so at least 6 bytes must
  // exist before the read at offset 4.
  ASSERT_GE(group.size(), 6u);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 3);
  // Three entries give 6 + 14 * 3 = 48 bytes. An exact size keeps the entry reads below inside the
  // buffer and rules out trailing data.
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const BYTE*>(group.data() + 6 + 14 * i);
    // The first byte of an entry is the image width. Collecting widths in a set means that three
    // entries with a repeated size would leave fewer than three values and fail.
    sizes.insert(entry[0]);
    // The group holds no pixels. The last word of its entry, at offset 12, is the id of a separate
    // image resource, which has to exist as well.
    const WORD iconId = *reinterpret_cast<const WORD*>(entry + 12);
    EXPECT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(iconId), MAKEINTRESOURCEW(3)), nullptr);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48}));
}

// Supplies the languages to the TEST_P bodies above; without it they would have no parameter to
// run with.
INSTANTIATE_TEST_SUITE_P(SevenLanguages, PerLanguage, ::testing::ValuesIn(kLanguages));

TEST(StubResources, GeometryOfTheOptionsDialog) {
  struct Box {
    DWORD id;
    short x, y, cx, cy;
  };
  const Box boxes[] = {{IDC_OPT_EXTRACT_ONLY, 267, 26, 126, 14}, {IDC_OPT_EXECUTE, 267, 7, 126, 14},
                       {IDC_OPT_CANCEL, 267, 45, 126, 14},       {IDC_OPT_TEMP_FOLDER, 13, 19, 207, 10},
                       {IDC_OPT_SPECIFIC_FOLDER, 13, 30, 170, 10}, {IDC_OPT_FOLDER, 25, 42, 211, 14},
                       {IDC_OPT_BROWSE, 239, 42, 16, 14},        {IDC_OPT_LAUNCH, 14, 77, 241, 8},
                       {IDC_OPT_CLEAN_UP, 13, 89, 245, 10}};
  // The Japanese layout differs in its font only.
  for (LANGID lang : {kNeutral, kJapanese}) {
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(IDD_EXTRACT_OPTIONS, lang, t));
    for (const auto& b : boxes) {
      const auto* item = t.Find(b.id);
      ASSERT_NE(item, nullptr) << b.id;
      EXPECT_EQ((std::vector<short>{item->x, item->y, item->cx, item->cy}),
                (std::vector<short>{b.x, b.y, b.cx, b.cy}))
          << lang << "/" << b.id;
    }
  }
}

TEST(StubResources, SpotCheckedTexts) {
  struct StringCase {
    LANGID lang;
    UINT id;
    const char* text;
  };
  const StringCase strings[] = {
      {kEnglish, IDS_ERR_READ_ENTRY, "Unable to read a file within the archive!  This archive may be corrupt!"},
      {kEnglish, IDS_ERR_WRITE_OUTPUT,
       "Unable to create or write to the output file, please make sure you have enough disk space on your "
       "drive."},
      {kEnglish, IDS_LAUNCH_APP, "Application that will launch:  %s"},
      {kEnglish, IDS_EULA_DECLINED, "You did not accept the terms of the EULA.\nThis operation will now stop."},
      {kEnglish, IDS_RESULT_CAPTION, "Korvane Packager Self-Extracting Executable Version 2.0"},
      {kGerman, IDS_ASK_ABORT, "Sind Sie sicher, dass Sie diese Extrahierung abbrechen möchten?"},
      {kSpanish, IDS_ASK_OVERWRITE, "Ya existe el archivo %s. ¿Desea sobrescribirlo?"},
      {kSpanish, IDS_ASK_OVERWRITE_READONLY, "Ya existe el archivo %s y es de sólo lectura. ¿Desea sobrescribirlo?"},
      {kFrench, IDS_ERR_LAUNCH, "Impossible de lancer l'application : %s"},
      {kPortuguese, IDS_ERR_OPEN_ARCHIVE,
       "Não é possível abrir os dados armazenados! O arquivo compactado pode estar corrompido! "},
      {kJapanese, IDS_LAUNCH_APP, "実行予定のアフ゜リケーション:  %s"},
      {kJapanese, IDS_RESULT_CAPTION, "Korvane Packager Self-Extracting Executable Version 2.0"},
      {kChinese, IDS_ASK_ABORT, "您确定要中止解压吗？"},
      // The dialogs' texts.
      {kEnglish, IDS_PROGRESS_CAPTION, "Korvane Packager Self-Extracting Executable Version 2.0"},
      {kEnglish, IDS_PROGRESS_PROCESSING, "Processing:"},
      {kEnglish, IDS_OPT_EXECUTE, "Extract && E&xecute App"},
      {kEnglish, IDS_OPT_CLEAN_UP, "Clean &up extracted files after application closes."},
      {kEnglish, IDS_PROMPT_NO_ALL, "N&o to All"},
      {kEnglish, IDS_EULA_AGREE, "I have read and agree to the terms of the End User License Agreement"},
      {kGerman, IDS_PROGRESS_PROCESSING, "Verarbeitung:"},
      {kGerman, IDS_PROGRESS_CAPTION, "Korvane Packager selbst extrahierende, ausführbare Datei  - Version 2.0"},
      {kFrench, IDS_OPT_EXECUTE, "Extraire && e&xécuter l'application"},
      {kSpanish, IDS_EULA_CAPTION, "Contrato de licencia del usuario final"},
      {kPortuguese, IDS_PROMPT_NO_ALL, "N&ão para todos"},
      {kJapanese, IDS_OPT_CAPTION, "Korvane Packager Self-Extracting Executable Options"},
      {kJapanese, IDS_PROMPT_YES, "はい (&Y)"},
      {kChinese, IDS_PROMPT_CANCEL, "取消(&C)"},
      {kChinese, IDS_EULA_CAPTION, "最终用户许可协议"},
  };
  for (const auto& c : strings) {
    std::wstring text;
    ASSERT_TRUE(LoadStringExact(c.id, c.lang, text));
    EXPECT_EQ(text, Utf8ToWide(c.text)) << c.lang << "/" << c.id;
  }
}

TEST(StubResources, ManifestAsksForInvokerCommonControlsSixAndDpiAwareness) {
  std::string manifest;
  ASSERT_TRUE(tarntest::LoadResourceBytes(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), kEnglish, manifest));
  // Plain substring searches over the raw bytes, so the manifest must keep these attributes in
  // double quotes and without spaces around the equals sign.
  for (const char* needle : {"level=\"asInvoker\"", "name=\"Microsoft.Windows.Common-Controls\"",
                             "version=\"6.0.0.0\"", "publicKeyToken=\"6595b64144ccf1df\"", ">true</dpiAware>"})
    EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
}

TEST(StubResources, OwnVersionResource) {
  wchar_t path[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
  // A size of zero means that the executable has no readable version data.
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path, 0, size, block.data()));
  // Returns an empty string when the name is absent, so the comparison fails and prints it.
  // VerQueryValueW hands out a pointer into block, which is why the text is copied.
  auto query = [&](const wchar_t* name) {
    // The table name is the language and code page in hexadecimal: 0409 is 1033, US English, and
    // 04b0 is 1200, Unicode. A version block filed under another pair would not be found.
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), key.c_str(), &value, &length) || !value) return std::wstring();
    return std::wstring(static_cast<const wchar_t*>(value));
  };
  EXPECT_EQ(query(L"ProductName"), L"TarnKit");
  EXPECT_EQ(query(L"FileDescription"), L"TarnKit self-extractor");
  EXPECT_EQ(query(L"FileVersion"), L"0.1.0.0");
  std::string raw;
  EXPECT_TRUE(tarntest::LoadResourceBytes(MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), kEnglish, raw));
}
