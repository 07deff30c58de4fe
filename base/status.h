#pragma once
// The outcome of an operation of the library's own code, by value: a result
// code (0 for success, else a TARN_ERR_* value or a layer's own code), the
// words that say what failed and where, built at the failure site where the
// context is known, and the facts a caller acts on without reading the
// words (which volume is missing, which entry is damaged, the system's
// error). Success holds no text and allocates nothing.
//
// The exported classes keep their integer results: they turn a Status into
// its code at their boundary and keep the rest for GetErrorText().
#include <cstdint>
#include <string>

namespace tarn {

class Status {
 public:
  // Success.
  // Out of line, as are copies, moves and drops: a status is made, passed
  // on and dropped at many sites, and the stub carries each of them.
  Status();
  Status(const Status& other);
  Status(Status&& other) noexcept;
  Status& operator=(const Status& other);
  Status& operator=(Status&& other) noexcept;
  ~Status();
  static Status Ok() { return Status(); }
  // A failure with code (not 0): "path: what", or what alone when path is
  // null or empty.
  static Status Failure(int code, const char* path, const char* what);
  static Status Failure(int code, const char* path, const std::string& what) {
    return Failure(code, path, what.c_str());
  }
  static Status Failure(int code, const std::string& what) { return Failure(code, nullptr, what.c_str()); }

  bool IsOk() const { return m_code == 0; }
  int Code() const { return m_code; }
  // Empty for success, and for a failure whose site had nothing to say.
  const std::string& Message() const { return m_message; }

  // Appends text or a number in decimal to the message.
  Status& Add(const char* text);
  Status& Add(const std::string& text) { return Add(text.c_str()); }
  Status& Add(int64_t number);
  // Puts "where: " before the message: a caller that knows more of the
  // context than the failure site did.
  Status& Within(const char* where);

  // Facts. A failure carries those its site knew; the getters say whether.
  Status& WithVolume(uint32_t volume) {
    m_volume = static_cast<int64_t>(volume);
    return *this;
  }
  Status& WithSystemError(uint32_t error) {
    m_systemError = error;
    return *this;
  }
  Status& WithEntry(const std::string& name) {
    m_entry = name;
    return *this;
  }
  Status& WithPath(const std::string& path) {
    m_path = path;
    return *this;
  }
  // Takes the volume, system error and file of other (a lower layer's
  // failure this one stands for); the entry stays this one's.
  Status& WithFactsOf(const Status& other) {
    m_volume = other.m_volume;
    m_systemError = other.m_systemError;
    m_path = other.m_path;
    return *this;
  }
  // The volume of a set (0 = the first) that is missing, unreadable or does
  // not belong to the set; -1 when no volume is concerned.
  int64_t Volume() const { return m_volume; }
  // The operating system's error number; 0 when the system reported none.
  uint32_t SystemError() const { return m_systemError; }
  // The stored name of the entry concerned; empty when none is.
  const std::string& Entry() const { return m_entry; }
  // The file concerned where the caller may not know it (the volume file
  // that is missing or refused); empty when the site named none.
  const std::string& Path() const { return m_path; }

 private:
  int m_code = 0;
  std::string m_message;
  int64_t m_volume = -1;
  uint32_t m_systemError = 0;
  std::string m_entry;
  std::string m_path;
};

}  // namespace tarn
