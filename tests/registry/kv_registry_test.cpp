// CKvRegistry against the real registry, under a private test key.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "support/kv_registry.h"

namespace {

// Parent of the fixture's keys under HKEY_LOCAL_MACHINE. Cleanup deletes only the child key named
// in m_strKey, so this parent stays behind after a run.
const char kTestRoot[] = "Software\\TarnKitTests";

// Gives each test its own key, named after the process and the test. The key is deleted before the
// test as well as after it, because a run that was killed leaves its key behind and process ids
// are reused.
class KvRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In process 1234 the default value test gets
    // Software\TarnKitTests\kv1234_EmptyNameIsTheDefaultValue. Parameterized test names contain a
    // forward slash, which the registry does not treat as a separator, so they still name a single
    // key.
    m_strKey = std::string(kTestRoot) + "\\kv" + std::to_string(::GetCurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_strKey.c_str());
  }
  void TearDown() override { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_strKey.c_str()); }

  // Opens the test key, creating it.
  void OpenCreated(CKvRegistry& reg) {
    ASSERT_EQ(reg.SetRoot(HKEY_LOCAL_MACHINE), KVREG_OK);
    ASSERT_EQ(reg.SetSubKey(m_strKey), KVREG_OK);
    ASSERT_EQ(reg.Open(TRUE), KVREG_OK);
  }

  // Raw view of a value, bypassing the wrapper.
  bool RawValue(const char* name, DWORD& type, DWORD& size) {
    // A null name selects the key's default value. The size is in bytes as stored, so it includes
    // a string's terminator if one was written.
    HKEY h;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_strKey.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    // With a null data pointer the call succeeds and reports only type and size, so no buffer is
    // needed.
    LONG r = ::RegQueryValueExA(h, name, nullptr, &type, nullptr, &size);
    ::RegCloseKey(h);
    return r == ERROR_SUCCESS;
  }

  // Stores exactly the bytes given, so a test can create strings without a terminator. It also
  // creates the key, which OpenReadOnly does not do.
  void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY h;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    ::RegCloseKey(h);
  }

  std::string m_strKey;
};

TEST_F(KvRegistryTest, UnopenedObjectReportsNotOpen) {
  CKvRegistry reg;
  std::string value = "kept";
  EXPECT_EQ(reg.Close(), KVREG_ERR_NOT_OPEN);
  EXPECT_EQ(reg.ReadString("x", value), KVREG_ERR_NOT_OPEN);
  EXPECT_EQ(reg.ReadString("", value), KVREG_ERR_NOT_OPEN);
  EXPECT_EQ(reg.WriteString("x", "y"), KVREG_ERR_NOT_OPEN);
  // The refused reads must not have cleared or replaced the caller's text.
  EXPECT_EQ(value, "kept");
}

TEST_F(KvRegistryTest, OpenKeyRefusesChanges) {
  CKvRegistry reg;
  OpenCreated(reg);
  // The marker identifies this key. If a refused SetRoot or SetSubKey had taken effect after all,
  // the reopen below would look elsewhere and not find it.
  ASSERT_EQ(reg.WriteString("Marker", "original"), KVREG_OK);
  EXPECT_EQ(reg.SetSubKey("Software\\Elsewhere"), KVREG_ERR_ALREADY_OPEN);
  EXPECT_EQ(reg.SetRoot(HKEY_CURRENT_USER), KVREG_ERR_ALREADY_OPEN);
  EXPECT_EQ(reg.Open(TRUE), KVREG_ERR_ALREADY_OPEN);
  EXPECT_EQ(reg.Open(FALSE), KVREG_ERR_ALREADY_OPEN);
  EXPECT_EQ(reg.OpenReadOnly(), KVREG_ERR_ALREADY_OPEN);
  ASSERT_EQ(reg.Close(), KVREG_OK);
  EXPECT_EQ(reg.Close(), KVREG_ERR_NOT_OPEN);
  // Root and key path were left as they were: the same key opens again.
  ASSERT_EQ(reg.Open(FALSE), KVREG_OK);
  std::string value;
  EXPECT_EQ(reg.ReadString("Marker", value), KVREG_OK);
  EXPECT_EQ(value, "original");
}

TEST_F(KvRegistryTest, ThreeCharacterStringTakesFourBytes) {
  {
    CKvRegistry reg;
    OpenCreated(reg);
    ASSERT_EQ(reg.WriteString("Short", "abc"), KVREG_OK);
    std::string value;
    ASSERT_EQ(reg.ReadString("Short", value), KVREG_OK);
    EXPECT_EQ(value, "abc");
    EXPECT_EQ(value.size(), 3u);
  }  // destroyed with the key open: the destructor closes it
  DWORD type = 0, size = 0;
  ASSERT_TRUE(RawValue("Short", type, size));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Three characters plus the NUL are stored, while the string read back has size 3, without the
  // NUL.
  EXPECT_EQ(size, 4u);
}

// Values written by others, read through a read-only key: what comes back
// and what is refused (a refused read leaves the caller's text alone).
struct StoredValueCase {
  const char* what;
  DWORD type;
  // A std::string keeps its own length, so it can hold zero bytes and text with no terminator.
  std::string bytes;  // as stored, terminator included when it is there
  int result;
  const char* value;
};

// Makes a failing case print its name instead of a dump of the struct's bytes.
void PrintTo(const StoredValueCase& c, std::ostream* os) { *os << c.what; }

class KvRegistryStoredValueTest : public KvRegistryTest, public ::testing::WithParamInterface<StoredValueCase> {};

TEST_P(KvRegistryStoredValueTest, ReadsAsItsTypeAllows) {
  const StoredValueCase& c = GetParam();
  SetRaw("Stored", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
  CKvRegistry reg;
  // SetRoot is not called, so the read succeeds only if a new object already uses
  // HKEY_LOCAL_MACHINE, where SetRaw wrote.
  ASSERT_EQ(reg.SetSubKey(m_strKey), KVREG_OK);
  ASSERT_EQ(reg.OpenReadOnly(), KVREG_OK);
  std::string value = "untouched";
  EXPECT_EQ(reg.ReadString("Stored", value), c.result);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(reg.ReadString("Missing", value), KVREG_ERR_READ_FAILED);
}

// A named constant because the case below copies its bytes by address: 1234 is 0x4D2, stored as D2
// 04 00 00.
const DWORD kNumber1234 = 1234;

// The sizeof length keeps the terminator: 14 characters plus NUL give 15 stored bytes, whereas
// "xyz" is stored as 3 bytes without one. The names become part of the test names, so they use
// letters only.
INSTANTIATE_TEST_SUITE_P(
    Values, KvRegistryStoredValueTest,
    ::testing::Values(
        StoredValueCase{"NumberValueIsNotAString", REG_DWORD,
                        std::string(reinterpret_cast<const char*>(&kNumber1234), sizeof(kNumber1234)),
                        KVREG_ERR_NOT_STRING, "untouched"},
        StoredValueCase{"ExpandStringIsReturnedUnexpanded", REG_EXPAND_SZ,
                        std::string("%SystemRoot%\\x", sizeof("%SystemRoot%\\x")), KVREG_OK, "%SystemRoot%\\x"},
        // Outside writers may store text without its NUL.
        StoredValueCase{"StringStoredWithoutTerminatorStaysInBounds", REG_SZ, "xyz", KVREG_OK, "xyz"}),
    [](const ::testing::TestParamInfo<StoredValueCase>& info) { return std::string(info.param.what); });

TEST_F(KvRegistryTest, EmptyNameIsTheDefaultValue) {
  CKvRegistry reg;
  OpenCreated(reg);
  ASSERT_EQ(reg.WriteString("", "default text"), KVREG_OK);
  std::string value;
  EXPECT_EQ(reg.ReadString("", value), KVREG_OK);
  EXPECT_EQ(value, "default text");
  DWORD type = 0, size = 0;
  ASSERT_TRUE(RawValue(nullptr, type, size));
  // Twelve characters plus the NUL, 13 bytes, found under the null name.
  EXPECT_EQ(size, sizeof("default text"));
}

TEST_F(KvRegistryTest, FailedOpenLeavesObjectUsable) {
  CKvRegistry reg;
  // Neither Open(FALSE) nor OpenReadOnly creates a missing key, so both fail here. The object then
  // still counts as closed, which is why SetSubKey is accepted again.
  ASSERT_EQ(reg.SetSubKey(m_strKey + "\\does\\not\\exist"), KVREG_OK);
  EXPECT_EQ(reg.Open(FALSE), KVREG_ERR_OPEN_FAILED);
  EXPECT_EQ(reg.OpenReadOnly(), KVREG_ERR_OPEN_FAILED);
  EXPECT_FALSE(reg.IsOpen());
  EXPECT_EQ(reg.SetSubKey(m_strKey), KVREG_OK);
  EXPECT_EQ(reg.Open(TRUE), KVREG_OK);
  EXPECT_TRUE(reg.IsOpen());
}

TEST_F(KvRegistryTest, ReadOnlyKeyRefusesWrites) {
  {
    // Creates the key and closes it at the end of the block, since the read-only open needs an
    // existing key.
    CKvRegistry make;
    OpenCreated(make);
  }
  CKvRegistry reg;
  ASSERT_EQ(reg.SetSubKey(m_strKey), KVREG_OK);
  ASSERT_EQ(reg.OpenReadOnly(), KVREG_OK);
  EXPECT_EQ(reg.WriteString("x", "y"), KVREG_ERR_WRITE_FAILED);
}

TEST_F(KvRegistryTest, ReadsSystemFolderValues) {
  // What the destination tokens rely on.
  CKvRegistry reg;
  ASSERT_EQ(reg.SetSubKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"), KVREG_OK);
  ASSERT_EQ(reg.OpenReadOnly(), KVREG_OK);
  std::string value;
  // The folder differs between machines, so only a non-empty result is checked.
  EXPECT_EQ(reg.ReadString("ProgramFilesDir", value), KVREG_OK);
  EXPECT_FALSE(value.empty());
}

}  // namespace
