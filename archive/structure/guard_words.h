#pragma once
// Words of the descriptor classes' refusals, shared: one copy of each in an
// image, however many guards say it. Few and short, as the stub carries them.
namespace tarn::structure::guard_words {

inline constexpr char kDescriptor[] = "descriptor";
inline constexpr char kNoArchive[] = "no archive";
inline constexpr char kArchiveNotOpen[] = "archive not open";
inline constexpr char kNotOpen[] = "not open";
inline constexpr char kAlreadyOpen[] = "already open";
inline constexpr char kNullArgument[] = "null argument";

}  // namespace tarn::structure::guard_words
