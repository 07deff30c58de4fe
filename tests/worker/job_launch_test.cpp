// The launch: final parameters, the package environment the application
// sees, process creation and the shell route, and the "Execute" record.
#include "job_fixture.h"
#include "platform/process.h"
#include "sfx/worker/environment.h"

namespace {

std::string OwnPath() { return tarn::platform::OwnModulePath(); }

// Takes off at most one backslash and leaves an empty string alone. The probe reports its working
// folder without a trailing backslash while m_tempFolder ends in one, so "C:\t\" has to become
// "C:\t" before the two can be compared.
std::string WithoutTrailingBackslash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

}  // namespace

// One launch as three views of the same text. finalParams is the exact string, blanks included,
// while args is what the probe finds after the C runtime has split its command line, so a trailing
// blank shows in the first and not in the second. The label becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
struct ParamsCase {
  const char* label;
  const char* params;
  const char* passThrough;
  const char* finalParams;
  std::vector<std::string> args;
};

// Shown in test names and messages by its label alone.
void PrintTo(const ParamsCase& c, std::ostream* os) { *os << c.label; }

class RunRecordLaunchParamsTest : public RunRecordTest, public ::testing::WithParamInterface<ParamsCase> {};

TEST_P(RunRecordLaunchParamsTest, ReachTheApplication) {
  const ParamsCase& c = GetParam();
  BuildPackage({AHF_RUN_APPLICATION, "probe.exe", c.params}, {ProbeEntry()});
  m_settings.extraParams = c.passThrough;
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(m_window.launch.m_strParameters, c.finalParams);
  // The package has no AHF_CLEAN_UP, so the job can end before the probe has written anything. The
  // report must be polled for here; a plain ReadProbe could come too early.
  ProbeReport report = WaitForProbe();
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.args, c.args);
  EXPECT_EQ(report.env["TARNKIT_APPPARAMETERS"], c.finalParams);
  // The pass-through text is also published by itself, unmerged, beside the combined parameters
  // checked above.
  EXPECT_EQ(report.env["TARNKIT_PARAMETERS"], c.passThrough);
  // The record joins path and parameters with one blank and no quotes. In the
  // EmptyParamsLeadingBlank case the parameters bring a blank of their own, so the record holds
  // two blanks before /x.
  EXPECT_EQ(ReadRunRecord("Execute"), m_tempFolder + "probe.exe " + c.finalParams);
}

// A token is replaced where it stands and nothing is appended after that; without a token the
// pass-through follows after one blank. Thus "-u %*" with nothing to pass gives "-u ", and empty
// parameters with "/x" give " /x".
INSTANTIATE_TEST_SUITE_P(
    AllArgumentsToken, RunRecordLaunchParamsTest,
    ::testing::Values(
        ParamsCase{"ReplacedInPlace", "-u %* -s", "/x /y", "-u /x /y -s", {"-u", "/x", "/y", "-s"}},
        ParamsCase{"AppendedWithoutToken", "-u -s", "/x /y", "-u -s /x /y", {"-u", "-s", "/x", "/y"}},
        ParamsCase{"TokenRemovedBlankKept", "-u %*", "", "-u ", {"-u"}},
        ParamsCase{"EmptyParamsLeadingBlank", "", "/x", " /x", {"/x"}}),
    [](const ::testing::TestParamInfo<ParamsCase>& info) { return std::string(info.param.label); });

TEST_F(JobTest, FirstLevelEnvironmentAsTheApplicationSeesIt) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe", "-a"}, {ProbeEntry()});
  m_settings.extraParams = "pass";
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_TRUE(m_window.launchStartedProcess);
  EXPECT_EQ(m_window.hideCount, 1);
  ProbeReport report = ReadProbe();  // with clean-up the job waited for it
  ASSERT_TRUE(report.present);

  const std::string own = OwnPath();
  std::map<std::string, std::string>& env = report.env;
  EXPECT_EQ(env["TARNKIT_DEPTH"], "1");
  EXPECT_EQ(env["RUN_FROM_TARNKIT"], "Yes");
  EXPECT_EQ(env["TARNKIT_APPPATH"], m_tempFolder + "probe.exe");
  EXPECT_EQ(env["TARNKIT_APPWORKINGDIR"], m_tempFolder);  // with its backslash
  EXPECT_EQ(env["TARNKIT_APPPARAMETERS"], "-a pass");
  EXPECT_EQ(env["TARNKIT_PATH"], own);
  // Everything before the last backslash, so "C:\Dist\pkg.exe" gives "C:\Dist". The working
  // directory variable above keeps its backslash, and the two forms must not be mixed up.
  EXPECT_EQ(env["TARNKIT_DIRECTORY"], own.substr(0, own.rfind('\\')));  // without it
  EXPECT_EQ(env["TARNKIT_CURRENTDIR"], tarn::platform::CurrentDirectoryPath());
  EXPECT_EQ(env["TARNKIT_PARAMETERS"], "pass");
  EXPECT_EQ(env["TARNKIT_CMDLINE"], GetCommandLineA());
  EXPECT_EQ(env["TARNKIT_DATETIME"].size(), 24u);
  EXPECT_EQ(env["TARNKIT_VERSION"], "1.1.8.0");  // this program's own FileVersion
  // At depth 1 the names carry no suffix.
  EXPECT_EQ(env.count("TARNKIT_DEPTH2"), 0u);
  EXPECT_EQ(env.count("RUN_FROM_TARNKIT2"), 0u);
  // The [] lookups above insert a missing name with an empty value, so a missing variable fails
  // its own comparison and not this count. What the count catches is a thirteenth package variable
  // that no line above names.
  EXPECT_EQ(env.size(), 12u);
  // The application runs in the destination.
  EXPECT_EQ(report.cwd, WithoutTrailingBackslash(m_tempFolder));
  // Unlike the "Execute" record, the real command line has the path in quotes.
  EXPECT_EQ(report.cmdline, "\"" + m_tempFolder + "probe.exe\" -a pass");
}

// The inherited depth of 1 is raised to 2, and that number becomes the suffix of the names this
// level sets. The outer package's values must survive, because its application may still look them
// up.
TEST_F(JobTest, SecondLevelGetsSuffixedNamesBesideTheFirst) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry()});
  // As an application started by another package inherits them.
  SetEnvironmentVariableA("TARNKIT_DEPTH", "1");
  SetEnvironmentVariableA("RUN_FROM_TARNKIT", "Yes");
  SetEnvironmentVariableA("TARNKIT_APPPATH", "C:\\first\\setup.exe");
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  ProbeReport report = ReadProbe();
  ASSERT_TRUE(report.present);
  std::map<std::string, std::string>& env = report.env;
  // The depth is the one variable overwritten in place. It never gets a suffix, since the next
  // level has to find it under a fixed name.
  EXPECT_EQ(env["TARNKIT_DEPTH"], "2");
  EXPECT_EQ(env["TARNKIT_APPPATH"], "C:\\first\\setup.exe");
  EXPECT_EQ(env["TARNKIT_APPPATH2"], m_tempFolder + "probe.exe");
  EXPECT_EQ(env["RUN_FROM_TARNKIT2"], "Yes");
  // The nine names not checked one by one above; with the depth, the path and the run marker they
  // make up the twelve.
  for (const char* base : {"TARNKIT_APPWORKINGDIR", "TARNKIT_APPPARAMETERS", "TARNKIT_PATH",
                           "TARNKIT_DIRECTORY", "TARNKIT_CURRENTDIR", "TARNKIT_PARAMETERS",
                           "TARNKIT_CMDLINE", "TARNKIT_DATETIME", "TARNKIT_VERSION"}) {
    EXPECT_EQ(env.count(std::string(base) + "2"), 1u) << base;
    EXPECT_EQ(env.count(base), 0u) << base;  // the first level set only these three
  }
  EXPECT_EQ(env.count("TARNKIT_DEPTH2"), 0u);
}

TEST_F(JobTest, DepthThatIsNoNumberCountsAsZero) {
  // Each value counts as depth 0, which the launch raises to 1, so the names stay without suffix.
  // "1234567890" is a number but has ten digits, one more than the conversion reads.
  for (const char* inherited : {"abc", "1234567890", "0"}) {
    SCOPED_TRACE(inherited);
    BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry()});
    SetEnvironmentVariableA("TARNKIT_DEPTH", inherited);
    // The report of the previous round would otherwise satisfy ReadProbe even if this round's
    // probe never ran.
    DeleteFileA(m_probeOut.c_str());
    // WaitFinished returns at once while this is still true from the previous round.
    m_window.finished = false;
    EXPECT_EQ(RunJob(), SFX_JOB_OK);
    ProbeReport report = ReadProbe();
    ASSERT_TRUE(report.present);
    EXPECT_EQ(report.env["TARNKIT_DEPTH"], "1");
    EXPECT_EQ(report.env.count("RUN_FROM_TARNKIT"), 1u);
  }
}

TEST_F(JobTest, ShellRouteStartsTheApplicationToo) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP | AHF_SHELL_OPEN, "probe.exe", "via-shell"}, {ProbeEntry()});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(m_window.launch.m_bShellOpen, 1);
  ProbeReport report = ReadProbe();
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.args, std::vector<std::string>{"via-shell"});
}

TEST_F(JobTest, WithoutCleanUpTheJobDoesNotWaitForTheApplication) {
  BuildPackage({AHF_RUN_APPLICATION, "probe.exe"}, {ProbeEntry()});
  // The probe sleeps this long before it writes, so a report missing right after RunJob shows that
  // the job did not wait. WaitForProbe's default limit of 20 seconds leaves ample room for the 3
  // seconds.
  SetEnvironmentVariableA("TARN_PROBE_WAIT_MS", "3000");
  const DWORD start = GetTickCount();
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  const DWORD took = GetTickCount() - start;
  EXPECT_FALSE(ReadProbe().present) << "the job ended after " << took << " ms";
  EXPECT_TRUE(WaitForProbe().present);
  EXPECT_TRUE(FileExists(m_tempFolder + "probe.exe"));
}

TEST_F(RunRecordTest, NoApplicationSetsNothingAndRecordsNoCommand) {
  // A known value is put in first, so that a record left untouched can be told from one that was
  // cleared or rewritten.
  WriteRunRecord("Execute", "earlier command");
  BuildPackage({AHF_CLEAN_UP}, {{"f.txt", "x"}});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_FALSE(m_window.launchRequested);
  EXPECT_EQ(ReadRunRecord("Execute"), "earlier command");
  // With no buffer the call returns the size needed, and 0 only when the variable does not exist.
  // The worker is a thread of this process, so a variable it had set would show up here.
  EXPECT_EQ(GetEnvironmentVariableA("TARNKIT_DEPTH", nullptr, 0), 0u);
}

// Not waiting for the application is no reason to call a failed start a
// success: with or without clean-up the result is 5.
TEST_F(RunRecordTest, ApplicationThatCannotStartWithoutCleanUpIsALaunchFailure) {
  BuildPackage({AHF_RUN_APPLICATION, "missing.exe"}, {{"f.txt", "x"}});
  EXPECT_EQ(RunJob(), SFX_JOB_LAUNCH_FAILED);
  EXPECT_TRUE(FileExists(m_tempFolder + "f.txt"));  // no clean-up asked: the files stay
  EXPECT_TRUE(m_window.launchRequested);
  EXPECT_FALSE(m_window.launchStartedProcess);
  // The window is hidden for a started application only; a failed start leaves it showing.
  EXPECT_EQ(m_window.hideCount, 0);
  EXPECT_EQ(ReadRunRecord("Execute"), m_tempFolder + "missing.exe ");  // attempted, blank kept
}

TEST_F(JobTest, OverlongCommandLineFailsCleanlyAsALaunchFailure) {
  // The parameters alone already reach the limit, so the quoted path and the blank push the whole
  // line over it.
  const std::string params(tarn::platform::kMaxCommandLineChars, 'p');
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry(), {"f.txt", "x"}});
  m_settings.cmdLine = params;  // longer than the header's field could hold
  EXPECT_EQ(RunJob(), SFX_JOB_LAUNCH_FAILED);
  EXPECT_FALSE(m_window.launchStartedProcess);
  // No report is expected, so the full time limit would be spent on every run; a short one is
  // enough.
  EXPECT_FALSE(WaitForProbe(1500).present);
  EXPECT_FALSE(FileExists(m_tempFolder + "f.txt"));  // cleaned up
  EXPECT_FALSE(FileExists(m_tempFolder + "probe.exe"));
}

TEST_F(JobTest, LongCommandLineBeyondTheOldBufferIsPassedWhole) {
  const std::string params(2000, 'q');
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry()});
  m_settings.cmdLine = params;
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  ProbeReport report = ReadProbe();
  ASSERT_TRUE(report.present);
  // Without a blank in it the text arrives as a single argument, so one comparison shows that none
  // of the 2000 characters was cut.
  EXPECT_EQ(report.args, std::vector<std::string>{params});
}

TEST(FileVersion, FromTheVersionResourceOrEmpty) {
  char text[kFileVersionTextSize];
  EXPECT_STREQ(FormatFileVersion(nullptr, text), "1.1.8.0");  // this program's own
  const std::string probe = HostPathToWindows(TARN_PROBE_APP);
  EXPECT_EQ(GetFileVersion(probe.c_str()), 0u);  // built without a version resource
  EXPECT_STREQ(FormatFileVersion(probe.c_str(), text), "");
  EXPECT_EQ(GetFileVersion("C:\\no\\such\\file.exe"), 0u);
}
