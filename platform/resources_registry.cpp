// The registry of embedded resources, shared by both host implementations.
#include <map>
#include <utility>

#include "platform/resources.h"
#include "platform/resources_registry.h"
#include "platform/sync.h"

namespace tarn::platform {

namespace {
struct Registered {
  const uint8_t* bytes;
  size_t length;
};
// A function-local static is built on first use, so registering works even during another file's
// static initialization.
Mutex& RegistryLock() {
  static Mutex lock;
  return lock;
}
// The reference is to be used only while RegistryLock is held.
std::map<std::pair<unsigned, unsigned>, Registered>& Registry() {
  static std::map<std::pair<unsigned, unsigned>, Registered> registry;
  return registry;
}
}  // namespace

void RegisterEmbeddedResource(unsigned type, unsigned id, const void* bytes, size_t length) {
  MutexLock guard(RegistryLock());
  if (bytes == nullptr) {
    // Erasing an absent key does nothing, so removing twice is harmless.
    Registry().erase({type, id});
    return;
  }
  Registry()[{type, id}] = Registered{static_cast<const uint8_t*>(bytes), length};
}

bool FindEmbeddedResource(unsigned type, unsigned id, const uint8_t** bytes, size_t* length) {
  MutexLock guard(RegistryLock());
  // find, unlike the [] operator, adds no entry on a miss; the caller's bytes and length then stay
  // untouched.
  auto it = Registry().find({type, id});
  if (it == Registry().end()) return false;
  *bytes = it->second.bytes;
  *length = it->second.length;
  return true;
}

}  // namespace tarn::platform
