#pragma once
// The faults `tarnpack create` finds before it writes anything, gathered so
// that one run names them all. Each is placed where its value was written:
// a line of the description file (--from), or the command line. They are
// printed the file's in the order of its lines, then the command line's in
// the order they were found.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarnpack {

// A key or value of a description file that no option takes.
struct DescriptionFault {
  uint32_t line;
  std::string reason;
};

// Where the values of create's options were written.
struct OptionPlaces {
  std::string file;                                    // the description file; empty without one
  std::map<std::string, std::vector<uint32_t>> lines;  // "--jobs" -> the file's line of each of its values
  std::map<std::string, size_t> commandLineCounts;     // "--jobs" -> values given on the command line
  uint32_t outputLine = 0;                             // 0: OUT from the command line, or none
  std::vector<uint32_t> sourceLines;                   // the line of each described source

  // The line of the value a single-valued option ends with (the command
  // line's wins); 0 for the command line or no value.
  uint32_t LineOf(const std::string& option) const;
  // The line of value `index` of a repeatable option: the file's values
  // come first, the command line's after them.
  uint32_t LineOf(const std::string& option, size_t index) const;
};

// The lines of a message, each to be printed with the command's prefix.
std::vector<std::string> MessageLines(const std::string& text);

class CreateFaults {
 public:
  explicit CreateFaults(const OptionPlaces& places) : m_places(places) {}

  // A fault at a line of the description file; 0: the command line.
  void Add(uint32_t line, const std::string& text);
  // A bad value of an option: on the command line, help is pointed at.
  void AtOption(const std::string& option, const std::string& text);
  void AtOption(const std::string& option, size_t index, const std::string& text);
  // A file an option names that cannot be used: no usage fault.
  void AtFileOption(const std::string& option, const std::string& text);
  void AtOutput(const std::string& text);
  // A usage fault of the command line itself.
  void Usage(const std::string& text);

  bool Any() const { return !m_faults.empty(); }
  // Prints every fault, each line of its text as "tarnpack create: ...";
  // returns the exit status of a refused create.
  int Report() const;
  // The faults as printed, one line each, without the command's prefix.
  std::vector<std::string> Lines() const;

 private:
  struct Fault {
    uint32_t line;
    std::string text;
  };
  void Place(uint32_t line, const std::string& text, bool usage);

  const OptionPlaces& m_places;
  std::vector<Fault> m_faults;
  bool m_usage = false;
};

}  // namespace tarnpack
