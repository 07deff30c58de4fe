#include "base/status_keeper.h"

#include <utility>

namespace tarn {

StatusKeeper::~StatusKeeper() = default;

int StatusKeeper::Fail(Status failure) {
  // A success never hides the last failure's words.
  if (failure.IsOk()) return 0;
  m_status = std::move(failure);
  return m_status.Code();
}

int StatusKeeper::Fail(int code, const char* path, const char* what) {
  m_status = Status::Failure(code, path, what);
  return code;
}

}  // namespace tarn
