#include "image/version_resource.h"

#include <cstring>

#include "image/image_resources.h"
#include "platform/resources.h"

namespace tarn::builder {

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStrucVersion = 0x00010000;
constexpr uint32_t kFixedInfoSize = 52;
constexpr uint32_t kDefaultTableKey = 0x040904B0;

char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

uint32_t Align4(uint32_t v) { return (v + 3) & ~3u; }

// Bounded little-endian reads over the resource bytes.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  bool U16(size_t at, uint16_t* v) const {
    if (at > size_ || size_ - at < 2) return false;
    std::memcpy(v, data_ + at, 2);
    return true;
  }
  bool U32(size_t at, uint32_t* v) const {
    if (at > size_ || size_ - at < 4) return false;
    std::memcpy(v, data_ + at, 4);
    return true;
  }
  // NUL-terminated UTF-16 text at `at` that must end before `limit`; returns
  // the offset just past its NUL through `end`.
  bool Text16(size_t at, size_t limit, std::u16string* out, size_t* end) const {
    out->clear();
    if (limit > size_) limit = size_;
    for (size_t p = at; p + 2 <= limit; p += 2) {
      uint16_t c = 0;
      std::memcpy(&c, data_ + p, 2);
      if (c == 0) {
        *end = p + 2;
        return true;
      }
      out->push_back(static_cast<char16_t>(c));
    }
    return false;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(*out) {}
  void U16(size_t at, uint16_t v) { std::memcpy(out_.data() + at, &v, 2); }
  void U32(size_t at, uint32_t v) { std::memcpy(out_.data() + at, &v, 4); }
  void Text(size_t at, const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) U16(at + 2 * i, static_cast<uint16_t>(s[i]));
  }
  void Block(size_t at, uint32_t length, uint32_t valueLength, uint16_t type, const char16_t* key) {
    U16(at, static_cast<uint16_t>(length));
    U16(at + 2, static_cast<uint16_t>(valueLength));
    U16(at + 4, type);
    Text(at + 6, key);
  }

 private:
  std::vector<uint8_t>& out_;
};

// One %d conversion: optional white space, optional sign, at least one digit.
bool ScanNumber(const std::u16string& s, size_t* pos, uint16_t* out) {
  size_t p = *pos;
  while (p < s.size() && (s[p] == u' ' || (s[p] >= u'\t' && s[p] <= u'\r'))) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == u'+' || s[p] == u'-')) negative = s[p++] == u'-';
  size_t digits = p;
  uint32_t value = 0;  // only the low 16 bits are kept, so wrapping is harmless
  while (p < s.size() && s[p] >= u'0' && s[p] <= u'9') value = (value * 10 + uint32_t(s[p++] - u'0')) & 0xFFFF;
  if (p == digits) return false;
  *out = static_cast<uint16_t>(negative ? (0x10000 - value) & 0xFFFF : value);
  *pos = p;
  return true;
}

bool ScanFour(const std::u16string& s, char16_t separator, uint16_t out[4]) {
  size_t pos = 0;
  uint16_t parts[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != separator) return false;
      ++pos;
    }
    if (!ScanNumber(s, &pos, &parts[i])) return false;
  }
  std::memcpy(out, parts, sizeof parts);
  return true;
}

}  // namespace

bool ParseFourNumbers(const std::u16string& text, uint16_t out[4]) {
  return ScanFour(text, u'.', out) || ScanFour(text, u',', out);
}

CVersionResource::CVersionResource() { InitData(); }

void CVersionResource::InitData() {
  static constexpr uint16_t kDefaultVersion[4] = {1, 0, 0, 1};
  std::memcpy(m_wFileVersion, kDefaultVersion, sizeof kDefaultVersion);
  std::memcpy(m_wProductVersion, kDefaultVersion, sizeof kDefaultVersion);
  m_dwFileFlags = 0;
  m_dwFileFlagsMask = 0;
  m_dwFileOS = 4;
  m_dwFileType = 0;
  m_dwFileSubtype = 0;
  m_dwFileDateLS = 0;
  m_dwFileDateMS = 0;
  m_strings.clear();
  m_translations.clear();
  m_strLastError.clear();
}

int CVersionResource::FindString(const std::u16string& name) const {
  for (size_t i = 0; i < m_strings.size(); ++i)
    if (SameName(m_strings[i].first, name)) return static_cast<int>(i);
  return -1;
}

void CVersionResource::ClearStrings() { m_strings.clear(); }

void CVersionResource::SetString(const char16_t* name, const char16_t* value) {
  std::u16string key = Text(name);
  if (SameName(key, u"PrivateBuild")) {
    m_dwFileFlags = value ? (m_dwFileFlags | kFileFlagPrivateBuild) : (m_dwFileFlags & ~kFileFlagPrivateBuild);
  } else if (SameName(key, u"SpecialBuild")) {
    m_dwFileFlags = value ? (m_dwFileFlags | kFileFlagSpecialBuild) : (m_dwFileFlags & ~kFileFlagSpecialBuild);
  }
  int index = FindString(key);
  if (value == nullptr) {
    if (index >= 0) m_strings.erase(m_strings.begin() + index);
    return;
  }
  std::u16string text(value);
  if (SameName(key, u"FileVersion")) {
    ParseFourNumbers(text, m_wFileVersion);
  } else if (SameName(key, u"ProductVersion")) {
    ParseFourNumbers(text, m_wProductVersion);
  }
  if (index >= 0) {
    m_strings[size_t(index)].second = std::move(text);
  } else {
    m_strings.emplace_back(std::move(key), std::move(text));
  }
}

std::u16string CVersionResource::GetString(const char16_t* name) const {
  int index = FindString(Text(name));
  return index >= 0 ? m_strings[size_t(index)].second : std::u16string();
}

bool CVersionResource::HasString(const char16_t* name) const { return FindString(Text(name)) >= 0; }

bool CVersionResource::LoadFromModule(const char* imagePath) {
  std::vector<uint8_t> bytes;
  image::ImageResourceResult result =
      image::ReadImageResource(imagePath, platform::kResourceTypeVersion, kVersionResourceId, &bytes);
  if (result != image::ImageResourceResult::Ok) {
    m_strLastError = result == image::ImageResourceResult::NotFound ? "the image has no version resource"
                     : result == image::ImageResourceResult::NotPe32 ? "the image is not a 32-bit Windows executable"
                     : result == image::ImageResourceResult::CannotOpen ? "the image cannot be read"
                                                                            : "the image's resources are damaged";
    return false;
  }
  return LoadFromBytes(bytes.data(), bytes.size());
}

bool CVersionResource::LoadFromBytes(const uint8_t* data, size_t size) {
  InitData();
  Reader in(data, size);
  in.U32(84, &m_dwFileDateMS);
  in.U32(88, &m_dwFileDateLS);
  if (size <= kVersionStringFileInfoOffset) return true;

  uint16_t infoLength = 0;
  in.U16(kVersionStringFileInfoOffset, &infoLength);
  const size_t infoEnd = size_t(kVersionStringFileInfoOffset) + infoLength;
  size_t table = kVersionStringTableOffset;
  while (table < infoEnd && table < size) {
    uint16_t tableLength = 0;
    if (!in.U16(table, &tableLength) || tableLength == 0) break;  // a zero length would never advance
    const size_t tableEnd = table + tableLength;
    size_t str = table + 24;
    while (str < tableEnd && str < size) {
      uint16_t strLength = 0, valueLength = 0;
      if (!in.U16(str, &strLength) || !in.U16(str + 2, &valueLength) || strLength == 0) break;
      const size_t strEnd = str + strLength;
      std::u16string key, value;
      size_t keyEnd = 0, valueEnd = 0;
      if (in.Text16(str + 6, strEnd, &key, &keyEnd)) {
        if (valueLength != 0 && !in.Text16(Align4(uint32_t(keyEnd)), strEnd, &value, &valueEnd)) {
          // Value without its NUL inside the block: take what is there.
          value.clear();
          for (size_t p = Align4(uint32_t(keyEnd)); p + 2 <= strEnd && p + 2 <= size; p += 2) {
            uint16_t c = 0;
            in.U16(p, &c);
            value.push_back(static_cast<char16_t>(c));
          }
        }
        SetString(key.c_str(), value.c_str());
      }
      str += Align4(strLength);
    }
    table = tableEnd;
  }

  const size_t var = infoEnd;
  if (var < size) {
    uint16_t pairBytes = 0;
    if (in.U16(var + 34, &pairBytes)) {
      for (size_t p = var + 64; p + 4 <= var + 64 + pairBytes && p + 4 <= size; p += 4) {
        Translation t{};
        in.U16(p, &t.wLanguage);
        in.U16(p + 2, &t.wCodePage);
        m_translations.push_back(t);
      }
    }
  }

  // The fixed information wins over what the strings changed above.
  uint32_t ms = 0, ls = 0;
  const size_t fixed = kVersionFixedInfoOffset;
  if (in.U32(fixed + 8, &ms) && in.U32(fixed + 12, &ls)) {
    m_wFileVersion[0] = uint16_t(ms >> 16), m_wFileVersion[1] = uint16_t(ms);
    m_wFileVersion[2] = uint16_t(ls >> 16), m_wFileVersion[3] = uint16_t(ls);
  }
  if (in.U32(fixed + 16, &ms) && in.U32(fixed + 20, &ls)) {
    m_wProductVersion[0] = uint16_t(ms >> 16), m_wProductVersion[1] = uint16_t(ms);
    m_wProductVersion[2] = uint16_t(ls >> 16), m_wProductVersion[3] = uint16_t(ls);
  }
  in.U32(fixed + 24, &m_dwFileFlagsMask);
  in.U32(fixed + 28, &m_dwFileFlags);
  in.U32(fixed + 32, &m_dwFileOS);
  in.U32(fixed + 36, &m_dwFileType);
  in.U32(fixed + 40, &m_dwFileSubtype);
  return true;
}

bool CVersionResource::BuildResource(std::vector<uint8_t>* out) {
  out->clear();
  uint64_t a = 24;
  for (const auto& [name, value] : m_strings) {
    uint64_t h = (2 * uint64_t(name.size()) + 11) & ~uint64_t(3);
    uint64_t length = value.empty() ? h : h + 2 * uint64_t(value.size()) + 2;
    a += (length + 3) & ~uint64_t(3);
  }
  uint64_t b = m_translations.empty() ? 0 : 64 + 4 * uint64_t(m_translations.size());
  uint64_t total = 128 + a + b;
  if (total > kVersionResourceMaxSize) {
    // Every block length is 16 bits; cutting strings to fit would silently
    // change what the caller asked for.
    m_strLastError = "version resource too large: " + std::to_string(total) + " bytes (at most " +
                     std::to_string(kVersionResourceMaxSize) + ")";
    return false;
  }
  out->assign(size_t(total), 0);
  Writer w(out);
  w.Block(0, uint32_t(total), kFixedInfoSize, 0, u"VS_VERSION_INFO");
  const size_t f = kVersionFixedInfoOffset;
  w.U32(f, kFixedSignature);
  w.U32(f + 4, kFixedStrucVersion);
  w.U32(f + 8, uint32_t(m_wFileVersion[0]) << 16 | m_wFileVersion[1]);
  w.U32(f + 12, uint32_t(m_wFileVersion[2]) << 16 | m_wFileVersion[3]);
  w.U32(f + 16, uint32_t(m_wProductVersion[0]) << 16 | m_wProductVersion[1]);
  w.U32(f + 20, uint32_t(m_wProductVersion[2]) << 16 | m_wProductVersion[3]);
  w.U32(f + 24, m_dwFileFlagsMask);
  w.U32(f + 28, m_dwFileFlags);
  w.U32(f + 32, m_dwFileOS);
  w.U32(f + 36, m_dwFileType);
  w.U32(f + 40, m_dwFileSubtype);
  w.U32(f + 44, m_dwFileDateMS);
  w.U32(f + 48, m_dwFileDateLS);
  w.Block(kVersionStringFileInfoOffset, uint32_t(a + 36), 0, 1, u"StringFileInfo");

  uint32_t key = m_translations.empty()
                     ? kDefaultTableKey
                     : uint32_t(m_translations[0].wLanguage) << 16 | m_translations[0].wCodePage;
  char hex[9];
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) hex[i] = kDigits[(key >> (28 - 4 * i)) & 0xF];
  hex[8] = 0;
  std::u16string tableKey(hex, hex + 8);
  w.Block(kVersionStringTableOffset, uint32_t(a), 0, 1, tableKey.c_str());

  size_t at = kVersionFirstStringOffset;
  for (const auto& [name, value] : m_strings) {
    uint32_t h = (2 * uint32_t(name.size()) + 11) & ~3u;
    uint32_t length = value.empty() ? h : h + 2 * uint32_t(value.size()) + 2;
    w.Block(at, length, value.empty() ? 0 : uint32_t(value.size()) + 1, 1, u"");
    w.Text(at + 6, name);
    w.Text(at + h, value);
    at += Align4(length);
  }
  if (!m_translations.empty()) {
    const size_t v = 128 + size_t(a);
    w.Block(v, uint32_t(b), 0, 1, u"VarFileInfo");
    w.Block(v + 32, uint32_t(b - 32), 4 * uint32_t(m_translations.size()), 0, u"Translation");
    for (size_t i = 0; i < m_translations.size(); ++i) {
      w.U16(v + 64 + 4 * i, m_translations[i].wLanguage);
      w.U16(v + 66 + 4 * i, m_translations[i].wCodePage);
    }
  }
  return true;
}

bool CVersionResource::WriteToImage(const char* imagePath) {
  std::vector<uint8_t> bytes;
  if (!BuildResource(&bytes)) return false;
  image::ImageResourceResult result =
      image::UpdateImageResource(imagePath, platform::kResourceTypeVersion, kVersionResourceId,
                                    kVersionLanguage, bytes.data(), bytes.size());
  switch (result) {
    case image::ImageResourceResult::Ok: return true;
    case image::ImageResourceResult::NotPe32: m_strLastError = "the image is not a 32-bit Windows executable"; break;
    case image::ImageResourceResult::CannotOpen: m_strLastError = "the image cannot be read or written"; break;
    default: m_strLastError = "the image's resource section cannot be rewritten safely"; break;
  }
  return false;
}

}  // namespace tarn::builder
