/*
 * Goes through the command line argument by argument, setting members for the options it knows and
 * collecting the rest in their written form for the application.
 */
#include "sfx/frontend/sfx_cmd_line.h"

#include "sfx/frontend/cmd_line_parse.h"

void CSfxCmdLine::ParseOption(const std::string& strOption, int& bConsumed) {
  std::string value;
  // Starts as taken; the cases that pass the argument on set it back to 0.
  bConsumed = 1;
  switch (sfxcmd::MatchOption(strOption, value)) {
    case sfxcmd::Option::kSilent:
      m_bSilent = 1;
      bConsumed = 0;  // "s" also reaches the application
      break;
    case sfxcmd::Option::kExe:
      // The options that carry a value make the run silent too; given twice, the last value stays.
      m_bSilent = 1;
      m_strExe = value;
      break;
    case sfxcmd::Option::kCmdLn:
      m_bSilent = 1;
      m_strCmdLine = value;
      break;
    case sfxcmd::Option::kTo:
      m_bSilent = 1;
      m_strTo = value;
      break;
    case sfxcmd::Option::kNoFileUI:
      m_bNoFileUI = 1;
      break;
    case sfxcmd::Option::kAutoRun:
      m_bAutoRun = 1;
      break;
    case sfxcmd::Option::kLs:
      m_bSilent = 1;
      break;
    case sfxcmd::Option::kNone:
      bConsumed = 0;
      break;
  }
}

void CSfxCmdLine::ParseText(const std::string& strText) {
  std::size_t pos = 0;
  std::string written;
  while (sfxcmd::NextArgument(strText, pos, written)) {
    int bConsumed = 0;
    ParseOption(sfxcmd::CleanArgument(written), bConsumed);
    // The silent option followed by a.txt leaves both here, joined by one space; an empty argument
    // is dropped.
    if (bConsumed || written.empty()) continue;
    if (!m_strExtraParams.empty()) m_strExtraParams += ' ';
    m_strExtraParams += written;
  }
  // "%" stands for a double quote inside the application's parameters, so
  // that quoted parameters survive inside one quoted option.
  for (char& c : m_strCmdLine)
    if (c == '%') c = '"';
}
