#pragma once
// Runs real extraction jobs: builds an archive with the library's writing
// side, wires a worker thread up with the test's own settings (as start-up
// does; the process's application object is never touched) and talks to it
// through TestDialogWindow.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "archive/format/archive_header.h"
#include "sfx/framework/held_folder.h"
#include "sfx/worker/sfx_work_thread.h"
#include "test_dialog_window.h"

// A worker whose pre-extraction message boxes answer from the test.
class CTestWorker : public CSfxWorkThread {
 public:
  int messageBoxAnswer = IDYES;
  std::vector<std::wstring> messageBoxCaptions;  // as shown: the title, or the string (none in tests)
  std::vector<UINT> messageBoxCaptionIds;
  std::vector<std::string> messageBoxTexts;

  using CSfxWorkThread::ProgressBase;

 protected:
  int ShowJobMessageBox(const std::string& text, UINT captionId, UINT) override {
    messageBoxTexts.push_back(text);
    messageBoxCaptions.push_back(JobCaption(captionId));
    messageBoxCaptionIds.push_back(captionId);
    return messageBoxAnswer;
  }
};

struct TestEntry {
  TestEntry(std::string n, std::string c, std::string f = std::string())
      : name(std::move(n)), content(std::move(c)), fromFile(std::move(f)) {}
  std::string name;      // entry name, backslash-separated
  std::string content;   // bytes; ignored when fromFile is set
  std::string fromFile;  // add this file's bytes instead
};

struct PackageSettings {
  PackageSettings(uint32_t f = 0, std::string app = std::string(), std::string params = std::string(),
                  std::string folder = std::string(), std::string msg = std::string())
      : flags(f),
        appName(std::move(app)),
        appParams(std::move(params)),
        extractFolder(std::move(folder)),
        message(std::move(msg)) {}
  uint32_t flags;
  std::string appName;
  std::string appParams;
  std::string extractFolder;
  std::string message;
};

// What the probe application wrote.
struct ProbeReport {
  bool present = false;
  std::vector<std::string> args;
  std::string cmdline;
  std::string cwd;
  std::map<std::string, std::string> env;
};

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the archive the job runs on and makes it the program's "own file".
  void BuildPackage(const PackageSettings& settings, const std::vector<TestEntry>& entries);
  // The probe application as an entry.
  static TestEntry ProbeEntry(const std::string& name = "probe.exe");

  // Creates the worker (suspended), wires it to the window, runs one job and
  // waits for its result; stops the worker afterwards. -1 on time-out.
  int RunJob(DWORD limitMs = 60000);
  // The same in two steps, for tests that act while the job runs.
  void StartJob();
  int FinishJob(DWORD limitMs = 60000);

  static void WriteFileBytes(const std::string& path, const std::string& bytes);
  static std::string ReadFileBytes(const std::string& path);
  static bool FileExists(const std::string& path);
  static bool FolderExists(const std::string& path);
  static void MakeFolder(const std::string& path);
  static void RemoveTreeForTest(const std::string& folder);
  // Waits for the probe's report (without clean-up nobody waits for the probe).
  ProbeReport WaitForProbe(DWORD limitMs = 20000);
  ProbeReport ReadProbe();

  static std::string ReadRunRecord(const char* valueName);
  static void WriteRunRecord(const char* valueName, const std::string& value);

  std::string m_root;        // this test's own folder, with a trailing backslash
  std::string m_tempFolder;  // the run's "temporary folder"
  std::string m_probeOut;    // where the probe writes its report
  std::string m_package;
  // What start-up would hand the worker; tests change it before StartJob.
  SfxJobSettings m_settings;
  // Start-up's hold on the run's temporary folder.
  sfxfw::CHeldFolder m_heldTemp;
  TestDialogWindow m_window;
  CTestWorker* m_worker = nullptr;
  int m_messageBoxAnswer = IDYES;
  // Applied to the worker before its thread runs.
  bool m_pauseBeforeStart = false;
  // The package's archive as start-up hands it over, and the entries it
  // listed; null: none.
  CTarnArchive* m_handedPackage = nullptr;
  EntryList* m_handedEntries = nullptr;
};

// Tests that read the run record back: every job writes it, so these run
// one at a time, alone (their suite names start with RunRecord).
class RunRecordTest : public JobTest {};

// A Linux path as Wine shows it to programs.
std::string HostPathToWindows(const std::string& path);
