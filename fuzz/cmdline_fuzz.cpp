// The stub's command line comes from whoever starts the package: split and
// parse arbitrary text, and check what the parser promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The parser is part of the Windows-only stub; its portable sources are
// compiled into this target directly.
#include "sfx/frontend/cmd_line_parse.cpp"
#include "sfx/frontend/sfx_cmd_line.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CSfxCmdLine cmd;
  cmd.ParseText(text);
  if (cmd.m_strCmdLine.find('%') != std::string::npos) std::abort();
  if (cmd.m_strExtraParams.size() > text.size()) std::abort();
  if (cmd.m_strTo.size() + cmd.m_strExe.size() > text.size()) std::abort();

  // Splitting always moves forward and ends.
  std::size_t pos = 0;
  std::string arg;
  std::size_t count = 0;
  while (sfxcmd::NextArgument(text, pos, arg)) {
    if (pos > text.size() || ++count > text.size()) std::abort();
    std::string cleaned = sfxcmd::CleanArgument(arg);
    if (cleaned.find('"') != std::string::npos) std::abort();
  }
  return 0;
}
