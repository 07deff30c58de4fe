#pragma once
// The self-extractor's parsed command line (options "s", "exe", "cmdln",
// "to", "nofileui", "autorun", "ls"; everything else is passed on).
// Portable: no Win32 types, so tests and the fuzzer build it natively.
#include <string>

#include "sfx/framework/cmd_line_info.h"

class CSfxCmdLine : public sfxfw::CCmdLineInfoBase {
 public:
  CSfxCmdLine() = default;
  ~CSfxCmdLine() override = default;

  // Applies one cleaned argument. `bConsumed` becomes 1 for every recognised
  // option except "s" (which is also passed on), else 0.
  void ParseOption(const std::string& strOption, int& bConsumed);
  // Splits `strText` (the command line after the program name) and parses
  // every argument: options are applied, the others are appended to
  // m_strExtraParams as written. Afterwards every '%' of m_strCmdLine is a
  // double quote.
  void ParseText(const std::string& strText);

  std::string m_strExtraParams;
  std::string m_strTo;
  std::string m_strCmdLine;
  std::string m_strExe;
  int m_bSilent = 0;
  int m_bNoFileUI = 0;
  int m_bAutoRun = 0;
};
