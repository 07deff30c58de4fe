#pragma once
// Internal to the platform layer: each host lists the error numbers a
// person can act on, and one classifier reads the list.
#include <cstddef>
#include <cstdint>

#include "platform/system_failure.h"

namespace tarn::platform {

struct KnownSystemError {
  uint32_t code;
  SystemFailureKind kind;
};

template <size_t N>
SystemFailure ClassifyByTable(uint32_t code, const KnownSystemError (&known)[N]) {
  SystemFailure failure;
  failure.code = code;
  failure.kind = code == 0 ? SystemFailureKind::kNone : SystemFailureKind::kOther;
  for (const KnownSystemError& k : known) {
    if (k.code == code) failure.kind = k.kind;
  }
  return failure;
}

}  // namespace tarn::platform
