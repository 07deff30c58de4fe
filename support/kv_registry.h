#pragma once
// One registry key: choose root and key path, open (optionally creating),
// read and write string values, close. Failures are result codes, never
// exceptions; the destructor closes a key left open. Win32 only.
#include <windows.h>

#include <string>

// Result codes of CKvRegistry.
inline constexpr int KVREG_OK = 0;
inline constexpr int KVREG_ERR_NOT_OPEN = 4096;       // the key is not open
inline constexpr int KVREG_ERR_ALREADY_OPEN = 4097;   // root/path/open cannot change now
inline constexpr int KVREG_ERR_NOT_STRING = 4098;     // value exists but is not a string
inline constexpr int KVREG_ERR_OPEN_FAILED = 4099;    // key cannot be opened or created
inline constexpr int KVREG_ERR_CLOSE_FAILED = 4100;   // close failed; still counts as open
inline constexpr int KVREG_ERR_READ_FAILED = 4101;    // value missing or read failed
inline constexpr int KVREG_ERR_WRITE_FAILED = 4102;   // writing the value failed

class CKvRegistry {
 public:
  CKvRegistry();
  virtual ~CKvRegistry();
  CKvRegistry(const CKvRegistry&) = delete;
  CKvRegistry& operator=(const CKvRegistry&) = delete;

  int SetRoot(HKEY hRoot);
  int SetSubKey(const std::string& strSubKey);
  // bCreate: create the key or open it when it exists; else open an existing
  // key. All access in both cases.
  int Open(BOOL bCreate);
  int OpenReadOnly();
  int Close();
  // An empty name is the key's default value. REG_SZ and REG_EXPAND_SZ are
  // returned as stored.
  int ReadString(const std::string& strName, std::string& strValue);
  int WriteString(const std::string& strName, const std::string& strValue);

  bool IsOpen() const { return m_bKeyOpen != 0; }

 protected:
  void InitData();

  unsigned char m_bKeyOpen;
  HKEY m_hKey;
  HKEY m_hRoot;
  std::string m_strSubKey;
};
