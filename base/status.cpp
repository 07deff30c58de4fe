#include "base/status.h"

namespace tarn {

Status::Status(const Status& other) = default;
Status::Status(Status&& other) noexcept = default;
Status& Status::operator=(const Status& other) = default;
Status& Status::operator=(Status&& other) noexcept = default;
Status::~Status() = default;

Status Status::Failure(int code, const char* path, const char* what) {
  Status status;
  status.m_code = code;
  if (path && *path) {
    status.m_message = path;
    status.m_message += ": ";
  }
  if (what) status.m_message += what;
  return status;
}

Status& Status::Add(const char* text) {
  m_message += text;
  return *this;
}

Status& Status::Add(int64_t number) {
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
  if (where && *where) {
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
