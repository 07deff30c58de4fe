#pragma once
namespace tarn::pe {
// Outcome of reading or rewriting an image. Callers above the platform map
// these to their own result codes.
enum class PeStatus {
  Ok,
  NotPe32,        // no MZ/PE signature, or not a 32-bit image
  Malformed,      // a header, table or resource offset points outside the file
  NotFound,       // no resource with the asked type/id/language
  CannotRewrite,  // the resource section cannot be rebuilt without risk
};
const char* PeStatusText(PeStatus status);
}  // namespace tarn::pe
