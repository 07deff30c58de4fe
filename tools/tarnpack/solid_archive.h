#pragma once
// Opening an archive for reading in tarnpack: every version this build
// reads (solid groups included), with the groups indexed at open so that
// damage there is found before anything is listed or extracted.
#include <string>

#include "packager/solid_reader.h"

class CTarnArchive;

namespace tarnpack {

// OpenArchiveFile(path, read-only) that accepts solid groups and indexes
// them. TARN_ERR_DAMAGED_INDEX with damage saying what was found (the
// archive's own finding or its groups'); any other result as the open's.
int OpenForReading(CTarnArchive& archive, const char* path, CSolidIndex& solid, std::string& damage);

}  // namespace tarnpack
