#include "base/status.h"

namespace tarn {

Status::Status() = default;
Status::Status(const Status& other) = default;
Status::Status(Status&& other) noexcept = default;
Status& Status::operator=(const Status& other) = default;
Status& Status::operator=(Status&& other) noexcept = default;
Status::~Status() = default;

// The stub words a failure from its code and facts, in the user's language
// (sfx/worker/worker_texts.h): built for it, a status keeps no words, and
// the words of every failure site drop out of its image.
#ifdef TARN_STATUS_WITHOUT_WORDS
constexpr bool kKeepsWords = false;
#else
constexpr bool kKeepsWords = true;
#endif

Status Status::Failure(int code, const char* path, const char* what) {
  Status status;
  status.m_code = code;
  if (!kKeepsWords) return status;
  if (path && *path) {
    status.m_message = path;
    status.m_message += ": ";
  }
  if (what) status.m_message += what;
  return status;
}

Status& Status::Add(const char* text) {
  if (kKeepsWords) m_message += text;
  return *this;
}

Status& Status::Add(int64_t number) {
  if (!kKeepsWords) return *this;
  char digits[21];
  char* at = digits + sizeof(digits);
  // By magnitude, so that the most negative number converts too.
  uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) m_message += '-';
  m_message.append(at, digits + sizeof(digits));
  return *this;
}

Status& Status::Within(const char* where) {
  if (kKeepsWords && where && *where) {
    std::string message = where;
    if (!m_message.empty()) {
      message += ": ";
      message += m_message;
    }
    m_message.swap(message);
  }
  return *this;
}

}  // namespace tarn
