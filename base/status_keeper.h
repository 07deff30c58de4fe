#pragma once
// The last failure of an object whose calls return result codes (the
// exported classes): every failure site ends with `return Fail(...)`, and
// the object's LastStatus() gives the words and facts behind the code.
#include <string>

#include "base/status.h"

namespace tarn {

class StatusKeeper {
 protected:
  // Virtual, as the keepers' own destructors are: the base then shares
  // their table pointer at offset 0, so their type records stay single-base
  // ones; a base at another offset would bring the run time's multiple-base
  // support into the stub (some 2.7 KiB).
  virtual ~StatusKeeper();

  // Keeps failure as the last one (a success changes nothing) and gives its
  // code.
  int Fail(Status failure);
  // The same for Status::Failure(code, path, what), built out of line.
  int Fail(int code, const char* path, const char* what);
  int Fail(int code, const char* path, const std::string& what) { return Fail(code, path, what.c_str()); }

  Status m_status;
};

}  // namespace tarn
