#include "job_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "archive/format/result_codes.h"
#include "archive/structure/tarn_archive.h"
#include "packager/file_packager.h"
#include "platform/fs.h"
#include "sfx/worker/environment.h"
#include "sfx/worker/worker_registry.h"
#include "support/fs_helpers.h"

namespace {

// Gives each test in this process its own folder name; the process id in the name keeps parallel
// processes apart.
int g_testNumber = 0;

template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  // With the field zeroed and at most N - 1 characters copied, the last byte stays zero. For N =
  // 4, "abcdef" becomes "abc" and its terminator.
  std::memset(field, 0, N);
  std::strncpy(field, text.c_str(), N - 1);
}

void ClearPackageVariables() {
  // Earlier launches in this process left their variables behind.
  char* block = GetEnvironmentStringsA();
  // Names are collected first and removed once the block is freed, so the walk does not depend on
  // an environment that is changing.
  std::vector<std::string> names;
  // The block is a row of zero-terminated strings closed by an empty one, so each step skips the
  // text and its terminator.
  for (char* e = block; e != nullptr && *e != '\0'; e += std::strlen(e) + 1) {
    std::string entry = e;
    if (entry.rfind("TARNKIT_", 0) == 0 || entry.rfind("RUN_FROM_TARNKIT", 0) == 0) {
      names.push_back(entry.substr(0, entry.find('=')));
    }
  }
  if (block != nullptr) FreeEnvironmentStringsA(block);
  for (const auto& name : names) SetEnvironmentVariableA(name.c_str(), nullptr);
}

}  // namespace

// Turns "/a/b" into "Z:\a\b", the drive on which Wine shows the host's root by default. Paths that
// do not begin with a slash come back unchanged.
std::string HostPathToWindows(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

void JobTest::SetUp() {
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof(temp), temp);
  std::ostringstream name;
  name << temp << "tarn_wjob_" << GetCurrentProcessId() << "_" << g_testNumber++ << "\\";
  m_root = name.str();
  RemoveTreeForTest(m_root);
  MakeFolder(m_root);
  m_tempFolder = m_root + "tkx0\\";
  MakeFolder(m_tempFolder);
  MakeFolder(m_root + "src\\");
  m_probeOut = m_root + "probe_report.txt";
  SetEnvironmentVariableA("TARN_PROBE_OUT", m_probeOut.c_str());
  SetEnvironmentVariableA("TARN_PROBE_WAIT_MS", nullptr);
  SetEnvironmentVariableA("TARN_PROBE_EXIT", nullptr);
  ClearPackageVariables();

  m_settings = SfxJobSettings();
  m_settings.tempFolder = m_tempFolder;
  // As start-up does: the job extracts only into a temp folder it holds.
  m_heldTemp.Hold(m_tempFolder);
  m_settings.heldTempFolder = &m_heldTemp;
}

void JobTest::TearDown() {
  if (m_worker != nullptr) FinishJob(60000);
  m_heldTemp.Release();
  RemoveTreeForTest(m_root);
}

TestEntry JobTest::ProbeEntry(const std::string& name) {
  return TestEntry{name, "", HostPathToWindows(TARN_PROBE_APP)};
}

void JobTest::BuildPackage(const PackageSettings& settings, const std::vector<TestEntry>& entries) {
  m_package = m_root + "package.tarn";
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  header.dwFlags = settings.flags;
  CopyField(header.szAppName, settings.appName);
  CopyField(header.szAppParameters, settings.appParams);
  CopyField(header.szExtractFolder, settings.extractFolder);
  CopyField(header.szMessage, settings.message);

  CTarnArchive archive;
  ASSERT_EQ(archive.CreateArchive(m_package.c_str(), &header), TARN_OK);
  CFilePackager packager(&archive);
  int n = 0;
  for (const TestEntry& e : entries) {
    std::string source = e.fromFile;
    if (source.empty()) {
      source = m_root + "src\\" + std::to_string(n++) + ".bin";
      WriteFileBytes(source, e.content);
    }
    ASSERT_EQ(packager.WriteFileToArchive(source.c_str(), e.name.c_str()), TARN_OK) << e.name;
  }
  ASSERT_EQ(archive.Close(), TARN_OK);
  m_settings.modulePath = m_package;
}

void JobTest::StartJob() {
  ASSERT_EQ(m_worker, nullptr);
  // Each job is waited for by its own result, not an earlier job's.
  m_window.finished = false;
  sfxfw::CUiThread* thread = sfxfw::BeginUiThread(&sfxfw::NewUiThread<CTestWorker>,
                                                  THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  m_worker = static_cast<CTestWorker*>(thread);
  m_worker->m_bAutoDelete = FALSE;
  m_worker->SetJobSettings(m_settings);
  if (m_handedPackage) m_worker->SetPackage(m_handedPackage, m_handedEntries);
  m_worker->SetDialogLink(&m_window);
  m_worker->messageBoxAnswer = m_messageBoxAnswer;
  if (m_pauseBeforeStart) {
    ASSERT_TRUE(m_worker->PauseForCancel());
  }
  m_worker->ResumeThread();
  ASSERT_TRUE(m_worker->WaitForStart(INFINITE));
  ASSERT_TRUE(m_worker->PostStart());
}

int JobTest::FinishJob(DWORD limitMs) {
  if (m_worker == nullptr) return -1;
  bool done = m_window.WaitFinished(limitMs);
  m_worker->PostStop();
  // Keep answering sent messages while the worker winds down.
  while (!m_worker->m_bLoopEnded) m_window.PumpFor(50);
  m_worker->StopAndWait();
  WaitForSingleObject(m_worker->m_hThread, INFINITE);
  m_worker->Destroy();
  m_worker = nullptr;
  // After a timeout the window's result may be out of date, so -1 is returned in its place.
  return done ? m_window.result : -1;
}

int JobTest::RunJob(DWORD limitMs) {
  StartJob();
  // A failed ASSERT inside StartJob returns only from StartJob, so a missing worker has to be
  // caught here.
  if (m_worker == nullptr) return -1;
  return FinishJob(limitMs);
}

void JobTest::WriteFileBytes(const std::string& path, const std::string& bytes) {
  // A read-only file could not be opened for truncation. For a new file this call fails and the
  // failure is ignored.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string JobTest::ReadFileBytes(const std::string& path) {
  // A missing file reads as empty text, so tests that must tell the two apart also use FileExists.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool JobTest::FileExists(const std::string& path) {
  const uint32_t a = tarn::platform::GetPathAttributes(path.c_str());
  return a != tarn::platform::FS_INVALID_ATTRIBUTES && !(a & tarn::platform::FS_ATTRIBUTE_DIRECTORY);
}

bool JobTest::FolderExists(const std::string& path) {
  std::string p = path;
  if (p.size() > 3 && p.back() == '\\') p.pop_back();
  const uint32_t a = tarn::platform::GetPathAttributes(p.c_str());
  return a != tarn::platform::FS_INVALID_ATTRIBUTES && (a & tarn::platform::FS_ATTRIBUTE_DIRECTORY);
}

void JobTest::MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

void JobTest::RemoveTreeForTest(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\') base += '\\';
  // Through the library's own tree removal: some tests leave paths past MAX_PATH.
  DeleteTree((base + "*.*").c_str());
  tarn::platform::RemoveFolder(base.c_str());
}

ProbeReport JobTest::ReadProbe() {
  ProbeReport report;
  if (!FileExists(m_probeOut)) return report;
  report.present = true;
  std::istringstream in(ReadFileBytes(m_probeOut));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("arg=", 0) == 0) {
      report.args.push_back(line.substr(4));
    } else if (line.rfind("cmdline=", 0) == 0) {
      report.cmdline = line.substr(8);
    } else if (line.rfind("cwd=", 0) == 0) {
      report.cwd = line.substr(4);
    } else if (line.rfind("env ", 0) == 0) {
      std::string entry = line.substr(4);
      std::size_t eq = entry.find('=');
      // Only the first '=' splits, so "A=1=2" gives A the value "1=2"; an entry without one is
      // stored with an empty value.
      report.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
  }
  return report;
}

ProbeReport JobTest::WaitForProbe(DWORD limitMs) {
  // The unsigned difference stays right when the tick count wraps to zero. At the limit the report
  // comes back with present unset.
  const DWORD start = GetTickCount();
  while (!FileExists(m_probeOut) && GetTickCount() - start < limitMs) Sleep(50);
  return ReadProbe();
}

std::string JobTest::ReadRunRecord(const char* valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buffer[40000] = {};
  // One byte is held back so that the zeroed buffer ends the text even if the stored value has no
  // terminator.
  DWORD size = sizeof(buffer) - 1;
  DWORD type = 0;
  LONG r = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return "<no value>";
  if (type != REG_SZ) return "<not a string>";
  return std::string(buffer);
}

void JobTest::WriteRunRecord(const char* valueName, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}
