/*
 * Reads and writes string values under one registry key that stays open between calls. The root
 * and subkey are set first, then one of the two open methods runs, then reads and writes, then the
 * close. m_bKeyOpen marks the phase, and a call made in the wrong one returns an error code
 * without touching the registry.
 */
#include "support/kv_registry.h"

#include <cstring>

#include "platform/win32/registry.h"

namespace reg = tarn::platform::registry;

namespace {
// The system takes a null name for the key's default value.
const char* NameOrDefault(const std::string& strName) { return strName.empty() ? nullptr : strName.c_str(); }
}  // namespace

CKvRegistry::CKvRegistry() { InitData(); }

CKvRegistry::~CKvRegistry() {
  if (m_bKeyOpen && reg::CloseKey(m_hKey) == ERROR_SUCCESS) m_bKeyOpen = 0;
}

void CKvRegistry::InitData() {
  m_bKeyOpen = 0;
  m_hKey = nullptr;
  // Without a SetRoot call, opens work below HKEY_LOCAL_MACHINE.
  m_hRoot = HKEY_LOCAL_MACHINE;
  m_strSubKey.clear();
}

int CKvRegistry::SetRoot(HKEY hRoot) {
  if (m_bKeyOpen) return KVREG_ERR_ALREADY_OPEN;
  m_hRoot = hRoot;
  return KVREG_OK;
}

int CKvRegistry::SetSubKey(const std::string& strSubKey) {
  if (m_bKeyOpen) return KVREG_ERR_ALREADY_OPEN;
  m_strSubKey = strSubKey;
  return KVREG_OK;
}

int CKvRegistry::Open(BOOL bCreate) {
  if (m_bKeyOpen) return KVREG_ERR_ALREADY_OPEN;
  // The handle goes to a local first, so a failed open leaves the members as they were and can be
  // tried again.
  HKEY hKey = nullptr;
  LONG r = bCreate ? reg::CreateKey(m_hRoot, m_strSubKey.c_str(), &hKey)
                   : reg::OpenKey(m_hRoot, m_strSubKey.c_str(), &hKey);
  if (r != ERROR_SUCCESS) return KVREG_ERR_OPEN_FAILED;
  m_hKey = hKey;
  m_bKeyOpen = 1;
  return KVREG_OK;
}

int CKvRegistry::OpenReadOnly() {
  if (m_bKeyOpen) return KVREG_ERR_ALREADY_OPEN;
  HKEY hKey = nullptr;
  if (reg::OpenKeyForRead(m_hRoot, m_strSubKey.c_str(), &hKey) != ERROR_SUCCESS) return KVREG_ERR_OPEN_FAILED;
  m_hKey = hKey;
  m_bKeyOpen = 1;
  return KVREG_OK;
}

int CKvRegistry::Close() {
  if (!m_bKeyOpen) return KVREG_ERR_NOT_OPEN;
  // On failure the flag and handle stay set, so Close can be repeated and the destructor still
  // tries.
  if (reg::CloseKey(m_hKey) != ERROR_SUCCESS) return KVREG_ERR_CLOSE_FAILED;
  m_bKeyOpen = 0;
  m_hKey = nullptr;
  return KVREG_OK;
}

int CKvRegistry::ReadString(const std::string& strName, std::string& strValue) {
  if (!m_bKeyOpen) return KVREG_ERR_NOT_OPEN;
  DWORD dwType = 0;
  std::string value;
  if (reg::QueryStringValue(m_hKey, NameOrDefault(strName), &dwType, value) != ERROR_SUCCESS)
    return KVREG_ERR_READ_FAILED;
  if (dwType != REG_SZ && dwType != REG_EXPAND_SZ) return KVREG_ERR_NOT_STRING;
  // Assigned only after both checks: on any error the caller's strValue keeps what it held.
  strValue = value;
  return KVREG_OK;
}

int CKvRegistry::WriteString(const std::string& strName, const std::string& strValue) {
  if (!m_bKeyOpen) return KVREG_ERR_NOT_OPEN;
  LONG r = reg::SetStringValue(m_hKey, NameOrDefault(strName), strValue);
  return r == ERROR_SUCCESS ? KVREG_OK : KVREG_ERR_WRITE_FAILED;
}
