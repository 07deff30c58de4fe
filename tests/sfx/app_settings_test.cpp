// The application object's run settings: numbered temporary folders, the
// command line read from the framework's text, and the stub image itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "sfx/framework/win_text.h"
#include "sfx/frontend/tarn_sfx_app.h"

namespace {

// A private system temporary folder for one test (TMP is what the system's
// temporary-folder call reads first).
class TempRoot {
 public:
  explicit TempRoot(const char* name) {
    char base[MAX_PATH];
    ::GetTempPathA(MAX_PATH, base);
    m_strSaved = base;
    m_strRoot = std::string(base) + name + std::to_string(::GetCurrentProcessId()) + "\\";
    Remove();
    ::CreateDirectoryA(m_strRoot.c_str(), nullptr);
    ::SetEnvironmentVariableA("TMP", m_strRoot.c_str());
  }
  ~TempRoot() {
    ::SetEnvironmentVariableA("TMP", m_strSaved.c_str());
    Remove();
  }
  const std::string& Root() const { return m_strRoot; }

 private:
  void Remove() {
    for (int n = 0; n < 64; ++n) {
      std::string p = m_strRoot + "tkx" + std::to_string(n);
      ::RemoveDirectoryA(p.c_str());
      ::DeleteFileA(p.c_str());
    }
    ::RemoveDirectoryA(m_strRoot.c_str());
  }
  std::string m_strSaved;
  std::string m_strRoot;
};

bool IsDirectory(const std::string& path) {
  DWORD a = ::GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(TempFolder, ThreeRunsGetThreeNumberedFolders) {
  TempRoot tmp("tarn_tf_seq");
  CTarnSfxApp& app = GetTarnSfxApp();
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(app.PrepareTempFolder());
    EXPECT_EQ(app.m_strTempFolder, tmp.Root() + "tkx" + std::to_string(n) + "\\");
    EXPECT_TRUE(IsDirectory(app.m_strTempFolder));
  }
}

TEST(TempFolder, NameTakenByFileMovesOnToNextNumber) {
  TempRoot tmp("tarn_tf_file");
  HANDLE h = ::CreateFileA((tmp.Root() + "tkx0").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::CloseHandle(h);
  CTarnSfxApp& app = GetTarnSfxApp();
  ASSERT_TRUE(app.PrepareTempFolder());
  EXPECT_EQ(app.m_strTempFolder, tmp.Root() + "tkx1\\");
}

TEST(TempFolder, MissingSystemTempFolderIsCreated) {
  TempRoot tmp("tarn_tf_missing");
  ::RemoveDirectoryA(tmp.Root().c_str());
  CTarnSfxApp& app = GetTarnSfxApp();
  ASSERT_TRUE(app.PrepareTempFolder());
  EXPECT_EQ(app.m_strTempFolder, tmp.Root() + "tkx0\\");
  EXPECT_TRUE(IsDirectory(app.m_strTempFolder));
}

TEST(TempFolder, ConcurrentStartsNeverShareAFolder) {
  TempRoot tmp("tarn_tf_race");
  // Each thread plays one package starting at the same moment.
  constexpr int kStarts = 16;
  std::vector<std::string> got(kStarts);
  std::vector<std::thread> threads;
  for (int i = 0; i < kStarts; ++i)
    threads.emplace_back([&got, i] {
      CTarnSfxApp app;
      app.PrepareTempFolder();
      got[i] = app.m_strTempFolder;
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kStarts; ++i)
    for (int j = i + 1; j < kStarts; ++j) EXPECT_NE(got[i], got[j]);
}

TEST(AppCommandLine, ReadsTheFrameworkText) {
  CTarnSfxApp& app = GetTarnSfxApp();
  app.SetCommandLineText("\"-cmdln/q %a b%\" -nofileui extra");
  CSfxCmdLine cmd;
  app.ReadCommandLine(cmd);
  EXPECT_EQ(cmd.m_strCmdLine, "/q \"a b\"");
  EXPECT_TRUE(cmd.m_bSilent);
  EXPECT_TRUE(cmd.m_bNoFileUI);
  EXPECT_EQ(cmd.m_strExtraParams, "extra");
}

TEST(AppAccessor, IsOneObject) { EXPECT_EQ(&GetTarnSfxApp(), &GetTarnSfxApp()); }

TEST(AppPump, ReportsQuitMessage) {
  CTarnSfxApp& app = GetTarnSfxApp();
  EXPECT_TRUE(app.PumpMessages()) << "empty queue";
  ::PostThreadMessageW(::GetCurrentThreadId(), WM_USER + 1, 0, 0);
  ::PostQuitMessage(0);
  EXPECT_FALSE(app.PumpMessages());
  EXPECT_TRUE(app.PumpMessages());
}

#ifdef TARNSFX_EXE
// The bare stub carries no archive: a silent run starts, shows nothing, and
// tells the caller through its exit code that the archive cannot be opened.
TEST(StubImage, BareStubRunSilentlyExitsWithArchiveUnopenable) {
  TempRoot tmp("tarn_stub_run");
  std::string exe = TARNSFX_EXE;
  // Linux paths appear under the Z: drive.
  if (!exe.empty() && exe[0] == '/') {
    for (char& c : exe)
      if (c == '/') c = '\\';
    exe = "Z:" + exe;
  }
  std::string cmd = "\"" + exe + "\" -s";
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << ::GetLastError();
  ASSERT_EQ(::WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 1u);
}
#endif

}  // namespace
