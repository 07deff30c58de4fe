#include "tools/tarnpack/package_description.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

// The TOML reader marks branches it deems impossible as unreachable, and
// some characters outside ASCII reach one (in its whitespace test): should
// one be reached after all, it stops rather than run on undefined. Shift
// below keeps every file away from it.
#include <toml++/impl/preprocessor.h>
#undef TOML_UNREACHABLE
#define TOML_UNREACHABLE std::abort()
#include <toml++/toml.h>

#include "platform/ansi_text.h"
#include "platform/fs.h"
#include "tools/tarnpack/command.h"
#include "tools/tarnpack/description_bounds.h"
#include "tools/tarnpack/input_file.h"

namespace fs = tarn::platform;

namespace tarnpack {
namespace {

// A fault in the file, with the line it was found on.
struct Fault {
  toml::source_region where;
  std::string reason;
};

bool IsAbsolute(const std::string& path) {
  if (!path.empty() && fs::IsPathSeparator(path[0])) return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The members of a table in the order the file writes them (toml++ keeps
// them sorted by name).
std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> members;
  for (auto&& [key, node] : table) members.emplace_back(&key, &node);
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
    const toml::source_position& x = a.first->source().begin;
    const toml::source_position& y = b.first->source().begin;
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  return members;
}

// The TOML reader's whitespace test reaches a branch it marks unreachable
// for most code points from U+00A0 to U+FEFF (wherever it tests one, as in
// broken files). While it reads, those are moved to plane 15 (U+F00A0 on),
// out of its reach, and every text taken from the file is moved back.
constexpr uint32_t kMovedFirst = 0xA0, kMovedLast = 0xFEFF, kMovedBase = 0xF0000;

void PutUtf8(std::string& out, uint32_t c) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// The code point of a well-formed UTF-8 sequence of two to four bytes at
// text[i] (its length in `length`), or 0.
uint32_t CodePointAt(std::string_view text, size_t i, size_t& length) {
  const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
  const uint32_t b = byte(i);
  length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  uint32_t c = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = c << 6 | (byte(i + k) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return c;
}

// Replaces each code point in [from, to] by itself + shift; false (with
// the line) when the text holds one of the target range already.
bool Shift(std::string_view text, uint32_t from, uint32_t to, int64_t shift, std::string& out, size_t* clashLine) {
  out.clear();
  out.reserve(text.size() + text.size() / 2);
  size_t line = 1;
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    const uint32_t c = static_cast<unsigned char>(text[i]) >= 0x80 ? CodePointAt(text, i, length) : 0;
    if (text[i] == '\n') ++line;
    if (c == 0) {
      out += text[i++];
      continue;
    }
    if (clashLine && c >= from + shift && c <= to + shift) {
      *clashLine = line;
      return false;
    }
    if (c >= from && c <= to) PutUtf8(out, static_cast<uint32_t>(c + shift));
    else out.append(text.substr(i, length));
    i += length;
  }
  return true;
}

std::string MovedBack(std::string_view text) {
  std::string out;
  Shift(text, kMovedFirst + kMovedBase, kMovedLast + kMovedBase, -static_cast<int64_t>(kMovedBase), out, nullptr);
  return out;
}

class Reader {
 public:
  Reader(const std::string& path, const CLI::App& app, PackageDescription& out) : m_app(app), m_out(out) {
    size_t cut = path.size();
    while (cut > 0 && !fs::IsPathSeparator(path[cut - 1])) --cut;
    m_folder = path.substr(0, cut);
  }

  void Document(const toml::table& document) {
    for (const auto& [key, node] : InFileOrder(document)) Member(MovedBack(key->str()), *key, *node);
  }

  const std::vector<Fault>& Faults() const { return m_faults; }

 private:
  void Refuse(const toml::source_region& where, const std::string& reason) { m_faults.push_back({where, reason}); }

  // A path of the build host, as the command line would name it.
  std::string HostPath(const std::string& value) const { return IsAbsolute(value) ? value : m_folder + value; }

  // A string of the file as a command-line argument would hold it.
  bool Argument(const toml::node& node, const std::string& utf8, std::string& text) {
    const std::string original = MovedBack(utf8);
    if (tarn::platform::Utf8ToArgumentText(original, text)) return true;
    Refuse(node.source(), "\"" + original + "\" cannot be written in this system's ANSI code page");
    return false;
  }

  bool Text(const toml::node& node, const std::string& what, std::string& text) {
    if (const auto* s = node.as_string()) return Argument(node, s->get(), text);
    if (const auto* n = node.as_integer()) {
      text = std::to_string(n->get());
      return true;
    }
    Refuse(node.source(), what + " takes a string or a whole number, not " + TypeName(node));
    return false;
  }

  static std::string TypeName(const toml::node& node) {
    switch (node.type()) {
      case toml::node_type::table: return "a table";
      case toml::node_type::array: return "an array";
      case toml::node_type::string: return "a string";
      case toml::node_type::integer: return "a whole number";
      case toml::node_type::floating_point: return "a floating-point number";
      case toml::node_type::boolean: return "true/false";
      default: return "a date or time";
    }
  }

  void Member(const std::string& name, const toml::key& key, const toml::node& node) {
    if (name == "output") return Output(node);
    if (name == "sources") return Sources(node);
    if (name == "from") return Refuse(key.source(), "'from': a description file cannot name another");
    const CLI::Option* option = name.empty() || name[0] == '-' || name == "help"
                                    ? nullptr
                                    : m_app.get_option_no_throw("--" + name);
    if (!option || option->get_positional())
      return Refuse(key.source(), "unknown key '" + name + "' (no option --" + name + "; see tarnpack create --help)");
    const std::string flag = "--" + name;
    if (option->get_expected_max() == 0) {
      const auto* b = node.as_boolean();
      if (!b) return Refuse(node.source(), "'" + name + "' is a switch: give true or false, not " + TypeName(node));
      if (b->get()) {
        m_out.options.push_back(flag);
        m_out.optionLines[flag].push_back(node.source().begin.line);
      }
      return;
    }
    const bool isFile = option->get_type_name() == "FILE";
    const bool repeatable = option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
    auto add = [&](const toml::node& value) {
      std::string text;
      if (Text(value, "'" + name + "'", text)) Word(flag, isFile && !text.empty() ? HostPath(text) : text, value);
    };
    if (!repeatable) {
      if (node.is_array() || node.is_table())
        return Refuse(node.source(), "'" + name + "' takes one value, not " + TypeName(node));
      return add(node);
    }
    if (const auto* array = node.as_array()) {
      for (const toml::node& value : *array) add(value);
    } else if (const auto* table = node.as_table()) {
      // NAME = VALUE pairs, such as the version strings.
      for (const auto& [k, value] : InFileOrder(*table)) {
        std::string text;
        std::string key;
        if (Argument(*value, std::string(k->str()), key) &&
            Text(*value, "'" + name + "." + MovedBack(k->str()) + "'", text))
          Word(flag, key + "=" + text, *value);
      }
    } else {
      add(node);
    }
  }

  // --flag=VALUE keeps a VALUE that begins with '-' a value; an empty one
  // is a word of its own, as "--flag=" would take the next word instead.
  void Word(const std::string& flag, const std::string& value, const toml::node& node) {
    m_out.optionLines[flag].push_back(node.source().begin.line);
    if (value.empty()) {
      m_out.options.push_back(flag);
      m_out.options.push_back(value);
    } else {
      m_out.options.push_back(flag + "=" + value);
    }
  }

  void Output(const toml::node& node) {
    const auto* s = node.as_string();
    if (!s || s->get().empty()) return Refuse(node.source(), "'output' takes the package's file name as a string");
    std::string output;
    if (!Argument(node, s->get(), output)) return;
    m_out.output = HostPath(output);
    m_out.outputLine = node.source().begin.line;
  }

  void Sources(const toml::node& node) {
    if (node.is_string()) return Source(node);
    const auto* array = node.as_array();
    if (!array) return Refuse(node.source(), "'sources' takes an array of paths or of tables, not " + TypeName(node));
    for (const toml::node& item : *array) Source(item);
  }

  void Source(const toml::node& node) {
    SourceRoot root;
    if (const auto* s = node.as_string()) {
      if (!Argument(node, s->get(), root.path)) return;
    } else if (const auto* table = node.as_table()) {
      if (!SourceTable(*table, root)) return;
    } else {
      return Refuse(node.source(), "a source is a path or a table with path, name and exclude, not " + TypeName(node));
    }
    if (root.path.empty()) return Refuse(node.source(), "a source needs a non-empty path");
    root.path = HostPath(root.path);
    m_out.sources.push_back(std::move(root));
    m_out.sourceLines.push_back(node.source().begin.line);
  }

  bool SourceTable(const toml::table& table, SourceRoot& root) {
    const size_t faults = m_faults.size();
    for (const auto& [key, value] : InFileOrder(table)) {
      const std::string& name = MovedBack(key->str());
      std::string text;
      if (name == "path" && value->is_string()) {
        if (Argument(*value, value->as_string()->get(), text)) root.path = text;
      } else if (name == "name" && value->is_string()) {
        // Separators are mended in UTF-8, where no character's bytes hold one.
        if (Argument(*value, EntryBase(std::string(value->as_string()->get())), text)) root.entryName = text;
      } else if (name == "exclude" && (value->is_string() || value->is_array())) {
        Patterns(*value, root.excludes);
      } else if (name == "path" || name == "name" || name == "exclude") {
        Refuse(value->source(), "source '" + name + "' takes " + (name == "exclude" ? "a pattern or an array of patterns" : "a string") +
                                    ", not " + TypeName(*value));
      } else {
        Refuse(key->source(), "unknown key '" + name + "' in a source (path, name, exclude)");
      }
    }
    if (m_faults.size() != faults) return false;
    if (root.path.empty()) {
      Refuse(table.source(), "a source table needs 'path'");
      return false;
    }
    return true;
  }

  void Patterns(const toml::node& node, std::vector<std::string>& patterns) {
    std::string text;
    if (const auto* s = node.as_string()) {
      if (Argument(node, s->get(), text)) patterns.push_back(text);
      return;
    }
    for (const toml::node& item : *node.as_array()) {
      if (const auto* s = item.as_string()) {
        if (Argument(item, s->get(), text)) patterns.push_back(text);
      } else
        Refuse(item.source(), "an exclude pattern is a string, not " + TypeName(item));
    }
  }

  // An entry name as stored: backslashes between parts, none at either end.
  static std::string EntryBase(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    while (!name.empty() && name.back() == '\\') name.pop_back();
    size_t start = 0;
    while (start < name.size() && name[start] == '\\') ++start;
    return name.substr(start);
  }

  const CLI::App& m_app;
  PackageDescription& m_out;
  std::string m_folder;  // with its trailing separator; empty for the working folder
  std::vector<Fault> m_faults;
};

}  // namespace

bool ParsePackageDescription(std::string_view text, const std::string& path, const CLI::App& app,
                             PackageDescription& description, std::string& error) {
  // As Notepad and Windows PowerShell save UTF-8.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  size_t line = 0;
  std::string reason;
  if (!CheckDescriptionBounds(text, line, reason)) {
    error = path + ":" + std::to_string(line) + ": " + reason;
    return false;
  }
  std::string moved;
  size_t clash = 0;
  if (!Shift(text, kMovedFirst, kMovedLast, kMovedBase, moved, &clash)) {
    error = path + ":" + std::to_string(clash) + ": private-use characters from U+F00A0 to U+FFEFF are not taken";
    return false;
  }
  toml::table document;
  try {
    document = toml::parse(moved, path);
  } catch (const toml::parse_error& e) {
    error = path + ":" + std::to_string(e.source().begin.line) + ":" + std::to_string(e.source().begin.column) +
            ": " + MovedBack(e.description());
    return false;
  }
  Reader reader(path, app, description);
  reader.Document(document);
  for (const Fault& f : reader.Faults()) description.faults.push_back({f.where.begin.line, f.reason});
  return true;
}

int ParseCreateCommandLine(int argc, char** argv, void (*help)(std::FILE*), CreateOptions& o,
                           std::unique_ptr<CommandLine>& line) {
  line = std::make_unique<CommandLine>("create");
  RegisterCreateOptions(*line, o);
  if (int parsed = line->Parse(argc, argv, help); parsed >= 0) return parsed;
  if (o.from.empty()) return -1;

  const std::string path = o.from;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadInputFile(path, kDescriptionMaxBytes, bytes, why)) {
    std::fprintf(stderr, "tarnpack create: --from %s: %s\n", path.c_str(), why.c_str());
    return EXIT_FAILED;
  }
  PackageDescription description;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!ParsePackageDescription(text, path, line->App(), description, error)) {
    for (const std::string& part : MessageLines(error)) std::fprintf(stderr, "tarnpack create: %s\n", part.c_str());
    return EXIT_FAILED;
  }

  // Where each value comes from: the file's lines, and how many values the
  // command line gives, which come after the file's and win.
  OptionPlaces places;
  places.file = path;
  places.lines = description.optionLines;
  for (const auto& [flag, lines] : description.optionLines)
    if (const CLI::Option* option = line->App().get_option_no_throw(flag)) places.commandLineCounts[flag] = option->count();
  places.outputLine = o.arguments.empty() ? description.outputLine : 0;
  places.sourceLines = description.sourceLines;

  // The file's options first, so that the command line's come last and win.
  std::vector<std::string> words{argv[0]};
  words.insert(words.end(), description.options.begin(), description.options.end());
  words.insert(words.end(), argv + 1, argv + argc);
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  line.reset();
  o = CreateOptions();
  line = std::make_unique<CommandLine>("create");
  RegisterCreateOptions(*line, o);
  if (int parsed = line->Parse(static_cast<int>(pointers.size()), pointers.data(), help); parsed >= 0) return parsed;
  if (o.arguments.empty() && !description.output.empty()) o.arguments.push_back(description.output);
  o.describedSources = std::move(description.sources);
  o.describedFaults = std::move(description.faults);
  o.places = std::move(places);
  return -1;
}

}  // namespace tarnpack
