#include "tools/tarnpack/package_description.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

// The TOML reader marks branches it deems impossible as unreachable, and
// some characters outside ASCII reach one (in its whitespace test): there
// it stops rather than run on undefined. CheckNonAsciiPlaces keeps
// ordinary files away from it.
#include <toml++/impl/preprocessor.h>
#undef TOML_UNREACHABLE
#define TOML_UNREACHABLE std::abort()
#include <toml++/toml.h>

#include "platform/ansi_text.h"
#include "platform/fs.h"
#include "platform/pe/pe_file.h"
#include "tools/tarnpack/command.h"

namespace fs = tarn::platform;

namespace tarnpack {
namespace {

// A fault in the file, with the line it was found on.
struct Fault {
  toml::source_region where;
  std::string reason;
};

std::string Located(const std::string& path, const toml::source_region& where, const std::string& reason) {
  return path + ":" + std::to_string(where.begin.line) + ": " + reason;
}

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

// Characters outside ASCII where the TOML reader would test them as
// whitespace: outside every string and comment (never valid TOML), and as
// the first character after a line-ending backslash in a """ string. Its
// test reaches an "unreachable" branch for some of them, so they are
// refused before it sees them. False with line, column and reason.
bool CheckNonAsciiPlaces(std::string_view text, size_t& line, size_t& column, std::string& reason) {
  enum class In { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral } in = In::Code;
  bool trimming = false;  // after a line-ending backslash
  char before = '\n';     // the last character in code other than a blank
  line = 1;
  size_t lineStart = 0;
  auto refuse = [&](size_t i, const char* why) {
    column = i - lineStart + 1;
    reason = why;
    return false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool high = static_cast<unsigned char>(c) > 0x7F;
    const bool triple = i + 2 < text.size() && text[i + 1] == c && text[i + 2] == c;
    if (c == '\n') {
      ++line;
      lineStart = i + 1;
      before = '\n';
      if (in == In::Comment || in == In::Basic || in == In::Literal) in = In::Code;  // unterminated: the reader says so
      continue;
    }
    if (trimming) {
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (high) return refuse(i, "write a character outside ASCII right after a line-ending backslash as \\uXXXX");
      trimming = false;
    }
    switch (in) {
      case In::Code:
        if (high) return refuse(i, "a character outside ASCII stands outside every string and comment");
        if (c == '#') {
          in = In::Comment;
        } else if (c == '"' || c == '\'') {
          // A string starts only where a key or a value may. Elsewhere the
          // reader fails, and its message would read on over what follows.
          if (std::string_view("\n=[,{.").find(before) == std::string_view::npos) {
            for (size_t j = i; j < text.size(); ++j)
              if (static_cast<unsigned char>(text[j]) > 0x7F) return refuse(i, "a string cannot start here");
          } else {
            in = c == '"' ? (triple ? In::MultiBasic : In::Basic) : (triple ? In::MultiLiteral : In::Literal);
            if (triple) i += 2;
          }
        }
        if (c != ' ' && c != '\t' && c != '\r') before = c;
        break;
      case In::Comment: break;
      case In::Basic:
      case In::MultiBasic:
        if (c == '\\' && in == In::MultiBasic) {
          size_t j = i + 1;
          while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r')) ++j;
          if (j < text.size() && text[j] == '\n') {
            trimming = true;
            i = j - 1;  // the newline is counted above
            break;
          }
          if (j > i + 1 && j < text.size() && static_cast<unsigned char>(text[j]) > 0x7F)
            return refuse(j, "a line-ending backslash must end its line");
        }
        if (c == '\\' && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) > 0x7F)
          return refuse(i + 1, "a backslash escape takes an ASCII letter (\\uXXXX for others)");
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;  // an escaped quote or backslash
        else if (c == '"' && (in == In::Basic || triple)) {
          in = In::Code;
          if (triple) i += 2;
        }
        break;
      case In::Literal:
      case In::MultiLiteral:
        if (c == '\'' && (in == In::Literal || triple)) {
          in = In::Code;
          if (triple) i += 2;
        }
        break;
    }
  }
  return true;
}

class Reader {
 public:
  Reader(const std::string& path, const CLI::App& app, PackageDescription& out) : m_app(app), m_out(out) {
    size_t cut = path.size();
    while (cut > 0 && !fs::IsPathSeparator(path[cut - 1])) --cut;
    m_folder = path.substr(0, cut);
  }

  void Document(const toml::table& document) {
    for (const auto& [key, node] : InFileOrder(document)) Member(std::string(key->str()), *key, *node);
  }

  const std::vector<Fault>& Faults() const { return m_faults; }

 private:
  void Refuse(const toml::source_region& where, const std::string& reason) { m_faults.push_back({where, reason}); }

  // A path of the build host, as the command line would name it.
  std::string HostPath(const std::string& value) const { return IsAbsolute(value) ? value : m_folder + value; }

  // A string of the file as a command-line argument would hold it.
  bool Argument(const toml::node& node, const std::string& utf8, std::string& text) {
    if (tarn::platform::Utf8ToArgumentText(utf8, text)) return true;
    Refuse(node.source(), "\"" + utf8 + "\" cannot be written in this system's ANSI code page");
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
      if (b->get()) m_out.options.push_back(flag);
      return;
    }
    const bool isFile = option->get_type_name() == "FILE";
    const bool repeatable = option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
    auto add = [&](const toml::node& value) {
      std::string text;
      if (Text(value, "'" + name + "'", text)) Word(flag, isFile && !text.empty() ? HostPath(text) : text);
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
            Text(*value, "'" + name + "." + std::string(k->str()) + "'", text))
          Word(flag, key + "=" + text);
      }
    } else {
      add(node);
    }
  }

  // --flag=VALUE keeps a VALUE that begins with '-' a value; an empty one
  // is a word of its own, as "--flag=" would take the next word instead.
  void Word(const std::string& flag, const std::string& value) {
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
    if (Argument(node, s->get(), output)) m_out.output = HostPath(output);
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
      const std::string& name = std::string(key->str());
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
  size_t line = 0, column = 0;
  std::string reason;
  if (!CheckNonAsciiPlaces(text, line, column, reason)) {
    error = path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
    return false;
  }
  toml::table document;
  try {
    document = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    error = path + ":" + std::to_string(e.source().begin.line) + ":" + std::to_string(e.source().begin.column) +
            ": " + std::string(e.description());
    return false;
  }
  Reader reader(path, app, description);
  reader.Document(document);
  if (reader.Faults().empty()) return true;
  // Every fault, so that one run shows all there is to mend.
  error.clear();
  for (const Fault& f : reader.Faults()) error += (error.empty() ? "" : "\n") + Located(path, f.where, f.reason);
  return false;
}

int ParseCreateCommandLine(int argc, char** argv, void (*help)(std::FILE*), CreateOptions& o,
                           std::unique_ptr<CommandLine>& line) {
  line = std::make_unique<CommandLine>("create");
  RegisterCreateOptions(*line, o);
  if (int parsed = line->Parse(argc, argv, help); parsed >= 0) return parsed;
  if (o.from.empty()) return -1;

  const std::string path = o.from;
  std::vector<uint8_t> bytes;
  const uint32_t attributes = fs::GetPathAttributes(path.c_str());
  if (attributes == fs::FS_INVALID_ATTRIBUTES || (attributes & fs::FS_ATTRIBUTE_DIRECTORY) ||
      !tarn::pe::ReadWholeFile(path.c_str(), &bytes)) {
    std::fprintf(stderr, "tarnpack create: --from %s: %s\n", path.c_str(),
                 attributes == fs::FS_INVALID_ATTRIBUTES ? "no such file"
                 : (attributes & fs::FS_ATTRIBUTE_DIRECTORY) ? "is a folder"
                                                              : "cannot be read");
    return EXIT_FAILED;
  }
  PackageDescription description;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!ParsePackageDescription(text, path, line->App(), description, error)) {
    std::fprintf(stderr, "tarnpack create: %s\n", error.c_str());
    return EXIT_FAILED;
  }

  // A missing source is the file's fault: say where it is named.
  bool missing = false;
  for (size_t i = 0; i < description.sources.size(); ++i) {
    const std::string& source = description.sources[i].path;
    if (fs::GetPathAttributes(source.c_str()) != fs::FS_INVALID_ATTRIBUTES) continue;
    std::fprintf(stderr, "tarnpack create: %s:%u: source %s: no such file or folder\n", path.c_str(),
                 static_cast<unsigned>(description.sourceLines[i]), source.c_str());
    missing = true;
  }
  if (missing) return EXIT_FAILED;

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
  return -1;
}

}  // namespace tarnpack
