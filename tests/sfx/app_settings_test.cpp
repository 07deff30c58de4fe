// The application object's run settings: numbered temporary folders, the
// command line read from the framework's text, and the stub image itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "sfx/framework/win_text.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/worker/media_prompt.h"
#include "support/fs_helpers.h"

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
    GetTarnSfxApp().m_tempFolder.Release();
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

// The allow entries of an access list written as text that the folder got
// explicitly (not inherited from its parent), as "rights;sid".
std::vector<std::string> ExplicitGrants(const std::string& rules) {
  std::vector<std::string> out;
  for (size_t at = rules.find('('); at != std::string::npos; at = rules.find('(', at + 1)) {
    const size_t end = rules.find(')', at);
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = at + 1; i < end; ++i) {
      if (rules[i] == ';') {
        fields.push_back(field);
        field.clear();
      } else {
        field += rules[i];
      }
    }
    fields.push_back(field);
    if (fields.size() == 6 && fields[0] == "A" && fields[1].find("ID") == std::string::npos)
      out.push_back(fields[2] + ";" + fields[5]);
  }
  return out;
}

// The SID of the user running this process, as text.
std::string OwnUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
  DWORD needed = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::vector<unsigned char> buffer(needed);
  char* text = nullptr;
  if (::GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed))
    ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
  ::CloseHandle(token);
  std::string sid = text ? text : "";
  if (text) ::LocalFree(text);
  return sid;
}

bool CanMakeAFileIn(const std::string& folder) {
  const std::string path = folder + "probe.txt";
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return ::DeleteFileA(path.c_str()) != 0;
}

// Wine keeps no access list of its own on a host folder: it reads one back
// from the folder's mode bits (owner: the user and the system account,
// others: Everyone).
bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The folder the application is started from is the user's own: full
// access for the user who runs the package, the system account and
// Administrators, nobody else, and nothing the parent grants reaches in.
TEST(TempFolder, IsPrivateToTheUserWithSystemAndAdministrators) {
  TempRoot tmp("tarn_tf_acl");
  CTarnSfxApp& app = GetTarnSfxApp();
  ASSERT_TRUE(app.PrepareTempFolder());
  const std::string rules = sfxfw::ReadFolderRules(app.m_strTempFolder);
  const std::string user = OwnUserSid();
  ASSERT_FALSE(user.empty());
  if (UnderWine()) {
    // Mode 700: the owner only.
    EXPECT_EQ(Sorted(ExplicitGrants(rules)), Sorted({"FA;" + user, "FA;SY"})) << rules;
  } else {
    EXPECT_EQ(rules.rfind("D:P", 0), 0u) << rules;
    EXPECT_EQ(Sorted(ExplicitGrants(rules)), Sorted({"FA;" + user, "FA;SY", "FA;BA"})) << rules;
  }
  EXPECT_TRUE(CanMakeAFileIn(app.m_strTempFolder));
}

// Folders made inside it (or inside any destination) carry no list of their
// own: they take what their parent passes on, and stay usable.
TEST(TempFolder, FoldersMadeInsideTakeWhatItPassesOn) {
  TempRoot tmp("tarn_tf_rules");
  CTarnSfxApp& app = GetTarnSfxApp();
  ASSERT_TRUE(app.PrepareTempFolder());
  const std::string made = app.m_strTempFolder + "made\\deeper\\";
  ASSERT_EQ(CreateDirectoryPath(made.c_str()), 1);
  const std::string rules = sfxfw::ReadFolderRules(made);
  ASSERT_FALSE(rules.empty());
  if (UnderWine()) {
    // The user's default mode (755 with the usual umask): others may read
    // what is installed, never write.
    for (const std::string& grant : ExplicitGrants(rules)) {
      if (grant.substr(grant.find(';') + 1) == "WD") {
        EXPECT_EQ(grant, "0x1200a9;WD") << rules;
      }
    }
  } else {
    EXPECT_TRUE(ExplicitGrants(rules).empty()) << rules;
  }
  EXPECT_TRUE(CanMakeAFileIn(made));
  ::RemoveDirectoryA(made.c_str());
  ::RemoveDirectoryA((app.m_strTempFolder + "made").c_str());
}

// While held the folder cannot be renamed or removed; once another folder
// stands at its path it is no longer "ours", and a link never is.
TEST(TempFolder, HeldFolderIsIntactUntilItsPathNamesAnotherFolder) {
  TempRoot tmp("tarn_tf_hold");
  CTarnSfxApp& app = GetTarnSfxApp();
  ASSERT_TRUE(app.PrepareTempFolder());
  EXPECT_TRUE(app.TempFolderIsOurs());
  std::string path = app.m_strTempFolder;
  path.pop_back();
  const std::string away = tmp.Root() + "away";
  const bool swapped = ::MoveFileA(path.c_str(), away.c_str()) != 0;
  if (swapped) {
    // The system let it go despite the hold: the check must see it.
    EXPECT_FALSE(app.TempFolderIsOurs());
    ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_FALSE(app.TempFolderIsOurs());
    ::RemoveDirectoryA(away.c_str());
  } else {
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::RemoveDirectoryA(path.c_str()));
    EXPECT_TRUE(app.TempFolderIsOurs());
  }
  // An empty folder of ours goes at the end of the run; one that is not
  // ours stays.
  app.RemoveEmptyTempFolder();
  EXPECT_EQ(IsDirectory(path), swapped);
  ::RemoveDirectoryA(path.c_str());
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

// What start-up hands the worker is this run's settings, every one of them:
// one left out of the wiring would make its option silently do nothing.
TEST(AppJobSettings, CarryTheCommandLineThePackageAndTheOptionsChosen) {
  CTarnSfxApp app;
  app.SetCommandLineText("\"-toC:\\Out\" -exesetup.exe \"-cmdln/q %a b%\" -nofileui pass on");
  app.ReadCommandLine(app.m_cmdLine);
  app.m_strModulePath = "C:\\Downloads\\pkg.exe";
  app.m_strTempFolder = "C:\\Temp\\tkx3\\";
  app.m_packageSettings.flags = tarn::image::kPackageWaitForApp;
  app.m_bOptionsShown = 1;
  app.m_strDestination = "D:\\Chosen";
  app.m_bExecute = 1;
  app.m_bCleanUp = 1;

  const SfxJobSettings s = app.JobSettings();
  EXPECT_EQ(s.modulePath, "C:\\Downloads\\pkg.exe");
  EXPECT_EQ(s.tempFolder, "C:\\Temp\\tkx3\\");
  EXPECT_EQ(s.heldTempFolder, &app.m_tempFolder);
  EXPECT_EQ(s.silent, 1);  // -to implies it
  EXPECT_EQ(s.noFileUI, 1);
  EXPECT_EQ(s.to, "C:\\Out");
  EXPECT_EQ(s.exe, "setup.exe");
  EXPECT_EQ(s.cmdLine, "/q \"a b\"");
  EXPECT_EQ(s.extraParams, "pass on");
  EXPECT_EQ(s.packageFlags, tarn::image::kPackageWaitForApp);
  EXPECT_EQ(s.optionsShown, 1);
  EXPECT_EQ(s.destination, "D:\\Chosen");
  EXPECT_EQ(s.execute, 1);
  EXPECT_EQ(s.cleanUp, 1);
  // A silent run has nobody to answer a volume question: the library declines.
  EXPECT_EQ(s.mediaPrompt, nullptr);
  app.m_cmdLine.m_bSilent = 0;
  EXPECT_EQ(app.JobSettings().mediaPrompt, &SfxMediaPrompt());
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
