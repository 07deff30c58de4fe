#pragma once
// Solid groups on the writing side: which consecutive files share a group,
// and one group's data (solid_group_records.h) made from its files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/compression/write/lzma_encoder.h"
#include "packager/stored_file_facts.h"

// Files [first, first + count) of the archive's order; those of 0 bytes
// among them belong to no group and are only carried along, in place.
struct SolidGroupPlan {
  size_t first = 0;
  size_t count = 0;
  uint64_t bytes = 0;
};

// Cuts the files (their sizes, in archive order) into groups: a group takes
// files while it stays within groupSize bytes; a file that does not fit
// starts the next group, and a file larger than groupSize is a group of its
// own. groupSize 0: every file of any length its own group. Runs of empty
// files go with the group before them (or the first one).
std::vector<SolidGroupPlan> PlanSolidGroups(const std::vector<uint64_t>& sizes, uint64_t groupSize);

// Whether a group is coded with the x86 branch filter (SOLID_METHOD_LZMA_X86).
enum class SolidX86Filter {
  // when enough of its bytes are x86 executables (x86_content.h); the
  // literal context bits are then chosen by content as well
  kByContent,
  kNever,
  kAlways,
};

struct SolidEncoding {
  tarn_codec::LzmaEncoderSettings lzma;
  uint32_t chunkSize = 0;  // decoded bytes per checksum; 0: the format's default
  SolidX86Filter x86Filter = SolidX86Filter::kByContent;
};

// One group made: its data as the group descriptor holds it, and the facts
// of each of its files (also those of 0 bytes) as read when opened.
struct EncodedSolidGroup {
  std::vector<SourceFacts> facts;
  std::vector<uint8_t> data;
  uint32_t members = 0;
  int result = 0;        // TARN_OK, or why it could not be made
  std::string failure;   // then: "PATH: what failed"
};

// Reads the plan's files (paths in archive order) and codes them as one
// stream. On failure result and failure say which file and what.
void EncodeSolidGroup(const std::vector<std::string>& paths, const SolidGroupPlan& plan,
                      const SolidEncoding& encoding, EncodedSolidGroup& group);
