#include "tools/tarnpack/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "tools/tarnpack/command.h"

namespace tarnpack {

// The same bytes come out whatever the number, so the default costs nothing
// but threads; 256 is the most --jobs takes.
int AllCores() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 256u)); }

CommandLine::CommandLine(const char* command) : m_command(command), m_app("", command) {
  // Our help texts are written by hand; the parser's own is switched off.
  m_app.set_help_flag();
  m_app.allow_windows_style_options(false);
  // These names are free only because set_help_flag() above removed the parser's own help flag;
  // adding a name twice throws. The flags write into m_common by reference.
  Flag("-h,--help", m_common.help, "show this help");
  Flag("-q,--quiet", m_common.quiet, "errors only");
  Flag("-v,--verbose", m_common.verbose, "one line per entry");
}

CLI::Option* CommandLine::Text(const std::string& names, std::string& value, const std::string& what) {
  // Of a repeated option the last value wins: "--level best --level standard" gives standard.
  return m_app.add_option(names, value, what)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* CommandLine::Texts(const std::string& names, std::vector<std::string>& values, const std::string& what) {
  // One value per occurrence: "--exclude A B" leaves B an argument.
  return m_app.add_option(names, values, what)
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Option* CommandLine::Flag(const std::string& names, bool& value, const std::string& what) {
  // A flag takes no value: "--plain=1" is a usage error, not a setting.
  return m_app.add_flag(names, value, what)->disable_flag_override();
}

CLI::Option* CommandLine::Positionals(std::vector<std::string>& values) {
  return m_app.add_option("arguments", values, "")->expected(0, -1);
}

int CommandLine::Parse(int argc, char** argv, void (*help)(std::FILE*)) {
  try {
    m_app.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    // ExtrasError is a kind of ParseError, so its handler has to stand before the general one.
    const std::vector<std::string> extra = m_app.remaining();
    return UsageError(m_command, "unknown option '%s'", extra.empty() ? "?" : extra[0].c_str());
  } catch (const CLI::ParseError& e) {
    // The parser's wording, put as the rest of tarnpack puts it.
    const std::string text = e.what();
    // The name ends at the first colon or blank: "--jobs: 1 required" gives "--jobs". A name
    // without a dash gets "--" put in front.
    const std::string name = text.substr(0, text.find_first_of(": "));
    const std::string option = name.rfind("-", 0) == 0 ? name : "--" + name;
    if (text.find("required") != std::string::npos && text.find("missing") != std::string::npos)
      return UsageError(m_command, "%s needs a value", option.c_str());
    if (text.find("flag override") != std::string::npos)
      return UsageError(m_command, "%s takes no value", option.c_str());
    return UsageError(m_command, "%s", text.c_str());
  }
  // Looked at only after a successful parse, so -h beside an unknown option is still a usage
  // error.
  if (m_common.help) {
    help(stdout);
    return EXIT_OK;
  }
  if (m_common.quiet && m_common.verbose) return UsageError(m_command, "-q and -v exclude each other");
  return -1;
}

bool ParseCount(const std::string& text, uint64_t min, uint64_t max, uint64_t& value) {
  // strtoull would accept leading blanks and signs, and turn "-1" into a huge number; asking for a
  // digit first refuses them.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // strtoull sets errno on overflow but never clears it, so an old error would otherwise refuse a
  // good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // Text left after the digits, as in "12k", is refused too. On failure value keeps what it held.
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

}  // namespace tarnpack
