#include "image/write/version_resource.h"

#include <cstring>

#include "image/write/image_resources.h"
#include "platform/resources.h"

namespace tarn::image {

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStrucVersion = 0x00010000;
constexpr uint32_t kFixedInfoSize = 52;
constexpr uint32_t kDefaultTableKey = 0x040904B0;

// Every block starts with its length, its value's length, its type (0
// binary, 1 text) and its NUL-terminated UTF-16 key.
constexpr size_t kBlockLength = 0;
constexpr size_t kBlockValueLength = 2;
constexpr size_t kBlockType = 4;
constexpr size_t kBlockKey = 6;
constexpr uint16_t kBinaryBlock = 0;
constexpr uint16_t kTextBlock = 1;

// Fields of the fixed information, from its start.
constexpr size_t kFixedSignatureField = 0;
constexpr size_t kFixedStrucVersionField = 4;
constexpr size_t kFixedFileVersionHigh = 8;
constexpr size_t kFixedFileVersionLow = 12;
constexpr size_t kFixedProductVersionHigh = 16;
constexpr size_t kFixedProductVersionLow = 20;
constexpr size_t kFixedFlagsMask = 24;
constexpr size_t kFixedFlags = 28;
constexpr size_t kFixedOs = 32;
constexpr size_t kFixedType = 36;
constexpr size_t kFixedSubtype = 40;
constexpr size_t kFixedDateHigh = 44;
constexpr size_t kFixedDateLow = 48;

// A string table's header: the block header and an eight-digit key.
constexpr uint32_t kStringTableHeaderSize = 24;
// The StringFileInfo block's header, up to its one string table.
constexpr uint32_t kStringFileInfoHeaderSize = kVersionStringTableOffset - kVersionStringFileInfoOffset;
// VarFileInfo: its header, then the Translation block at 32 whose
// language and code-page pairs start at 64.
constexpr size_t kVarTranslationBlock = 32;
constexpr size_t kVarTranslationPairs = 64;
constexpr uint32_t kTranslationPairSize = 4;

char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

uint32_t Align4(uint32_t v) { return (v + 3) & ~3u; }

// A string block's header with its key, padded to four bytes; the value follows.
uint64_t StringHeaderLength(const std::u16string& name) {
  return (uint64_t(kBlockKey) + 2 * uint64_t(name.size()) + 2 + 3) & ~uint64_t(3);
}
// A string block without its padding: header, and the value with its NUL
// unless it is empty.
uint64_t StringBlockLength(const std::u16string& name, const std::u16string& value) {
  const uint64_t header = StringHeaderLength(name);
  return value.empty() ? header : header + 2 * uint64_t(value.size()) + 2;
}

void SplitVersion(uint32_t high, uint32_t low, uint16_t parts[4]) {
  parts[0] = uint16_t(high >> 16), parts[1] = uint16_t(high);
  parts[2] = uint16_t(low >> 16), parts[3] = uint16_t(low);
}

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
    U16(at + kBlockLength, static_cast<uint16_t>(length));
    U16(at + kBlockValueLength, static_cast<uint16_t>(valueLength));
    U16(at + kBlockType, type);
    Text(at + kBlockKey, key);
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

// A string's value: text up to its NUL inside the block, or without one
// whatever the block holds from `start`.
std::u16string ReadStringValue(const Reader& in, size_t start, size_t blockEnd) {
  std::u16string value;
  size_t valueEnd = 0;
  if (in.Text16(start, blockEnd, &value, &valueEnd)) return value;
  value.clear();
  for (size_t p = start; p + 2 <= blockEnd && p + 2 <= in.size(); p += 2) {
    uint16_t unit = 0;
    in.U16(p, &unit);
    value.push_back(static_cast<char16_t>(unit));
  }
  return value;
}

// The strings of one table, from its first string block up to tableEnd.
void ReadStringTable(const Reader& in, size_t table, size_t tableEnd, CVersionResource& model) {
  size_t str = table + kStringTableHeaderSize;
  while (str < tableEnd && str < in.size()) {
    uint16_t strLength = 0, valueLength = 0;
    if (!in.U16(str + kBlockLength, &strLength) || !in.U16(str + kBlockValueLength, &valueLength) || strLength == 0)
      break;
    const size_t strEnd = str + strLength;
    std::u16string key, value;
    size_t keyEnd = 0;
    if (in.Text16(str + kBlockKey, strEnd, &key, &keyEnd)) {
      if (valueLength != 0) value = ReadStringValue(in, Align4(uint32_t(keyEnd)), strEnd);
      model.SetString(key.c_str(), value.c_str());
    }
    str += Align4(strLength);
  }
}

// Every string table inside StringFileInfo, which ends at infoEnd.
void ReadStringTables(const Reader& in, size_t infoEnd, CVersionResource& model) {
  size_t table = kVersionStringTableOffset;
  while (table < infoEnd && table < in.size()) {
    uint16_t tableLength = 0;
    if (!in.U16(table + kBlockLength, &tableLength) || tableLength == 0) break;  // a zero length would never advance
    ReadStringTable(in, table, table + tableLength, model);
    table += tableLength;
  }
}

// The language and code-page pairs of VarFileInfo's Translation block.
void ReadTranslations(const Reader& in, size_t varInfo, CVersionResource& model) {
  if (varInfo >= in.size()) return;
  uint16_t pairBytes = 0;
  if (!in.U16(varInfo + kVarTranslationBlock + kBlockValueLength, &pairBytes)) return;
  const size_t pairs = varInfo + kVarTranslationPairs;
  for (size_t p = pairs; p + kTranslationPairSize <= pairs + pairBytes && p + kTranslationPairSize <= in.size();
       p += kTranslationPairSize) {
    uint16_t language = 0, codePage = 0;
    in.U16(p, &language);
    in.U16(p + 2, &codePage);
    model.AddTranslation(language, codePage);
  }
}

// The length of the one string table: its header and every string block, padded.
uint64_t StringTableLength(const CVersionResource& model) {
  uint64_t length = kStringTableHeaderSize;
  for (const auto& [name, value] : model.GetStrings()) length += (StringBlockLength(name, value) + 3) & ~uint64_t(3);
  return length;
}

uint64_t VarInfoLength(const CVersionResource& model) {
  const size_t count = model.GetTranslations().size();
  return count == 0 ? 0 : kVarTranslationPairs + uint64_t(kTranslationPairSize) * count;
}

uint32_t FileVersionHigh(const CVersionResource& m) { return uint32_t(m.GetFileVersion(0)) << 16 | m.GetFileVersion(1); }
uint32_t FileVersionLow(const CVersionResource& m) { return uint32_t(m.GetFileVersion(2)) << 16 | m.GetFileVersion(3); }
uint32_t ProductVersionHigh(const CVersionResource& m) {
  return uint32_t(m.GetProductVersion(0)) << 16 | m.GetProductVersion(1);
}
uint32_t ProductVersionLow(const CVersionResource& m) {
  return uint32_t(m.GetProductVersion(2)) << 16 | m.GetProductVersion(3);
}

void WriteFixedInfo(Writer& writer, const CVersionResource& model) {
  const size_t fixed = kVersionFixedInfoOffset;
  writer.U32(fixed + kFixedSignatureField, kFixedSignature);
  writer.U32(fixed + kFixedStrucVersionField, kFixedStrucVersion);
  writer.U32(fixed + kFixedFileVersionHigh, FileVersionHigh(model));
  writer.U32(fixed + kFixedFileVersionLow, FileVersionLow(model));
  writer.U32(fixed + kFixedProductVersionHigh, ProductVersionHigh(model));
  writer.U32(fixed + kFixedProductVersionLow, ProductVersionLow(model));
  writer.U32(fixed + kFixedFlagsMask, model.GetFileFlagsMask());
  writer.U32(fixed + kFixedFlags, model.GetFileFlags());
  writer.U32(fixed + kFixedOs, model.GetFileOS());
  writer.U32(fixed + kFixedType, model.GetFileType());
  writer.U32(fixed + kFixedSubtype, model.GetFileSubtype());
  writer.U32(fixed + kFixedDateHigh, model.GetFileDateMS());
  writer.U32(fixed + kFixedDateLow, model.GetFileDateLS());
}

// The one string table, keyed by the first translation in eight hex digits.
void WriteStringTable(Writer& writer, const CVersionResource& model, uint64_t tableLength) {
  const std::vector<CVersionResource::Translation>& translations = model.GetTranslations();
  const uint32_t key = translations.empty()
                           ? kDefaultTableKey
                           : uint32_t(translations[0].wLanguage) << 16 | translations[0].wCodePage;
  char hex[9];
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) hex[i] = kDigits[(key >> (28 - 4 * i)) & 0xF];
  hex[8] = 0;
  std::u16string tableKey(hex, hex + 8);
  writer.Block(kVersionStringTableOffset, uint32_t(tableLength), 0, kTextBlock, tableKey.c_str());

  size_t at = kVersionFirstStringOffset;
  for (const auto& [name, value] : model.GetStrings()) {
    const uint32_t header = uint32_t(StringHeaderLength(name));
    const uint32_t length = uint32_t(StringBlockLength(name, value));
    writer.Block(at, length, value.empty() ? 0 : uint32_t(value.size()) + 1, kTextBlock, u"");
    writer.Text(at + kBlockKey, name);
    writer.Text(at + header, value);
    at += Align4(length);
  }
}

void WriteVarInfo(Writer& writer, const CVersionResource& model, size_t varInfo, uint64_t varInfoLength) {
  const std::vector<CVersionResource::Translation>& translations = model.GetTranslations();
  writer.Block(varInfo, uint32_t(varInfoLength), 0, kTextBlock, u"VarFileInfo");
  writer.Block(varInfo + kVarTranslationBlock, uint32_t(varInfoLength - kVarTranslationBlock),
               kTranslationPairSize * uint32_t(translations.size()), kBinaryBlock, u"Translation");
  for (size_t i = 0; i < translations.size(); ++i) {
    const size_t pair = varInfo + kVarTranslationPairs + kTranslationPairSize * i;
    writer.U16(pair, translations[i].wLanguage);
    writer.U16(pair + 2, translations[i].wCodePage);
  }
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

Status CVersionResource::LoadFromModule(const char* imagePath) {
  std::vector<uint8_t> bytes;
  image::ImageResourceResult result =
      image::ReadImageResource(imagePath, platform::kResourceTypeVersion, kVersionResourceId, &bytes);
  if (result != image::ImageResourceResult::Ok) {
    return Status::Failure(static_cast<int>(result), imagePath,
                           result == image::ImageResourceResult::NotFound ? "the image has no version resource"
                           : result == image::ImageResourceResult::NotPe32
                               ? "the image is not a 32-bit Windows executable"
                           : result == image::ImageResourceResult::CannotOpen ? "the image cannot be read"
                                                                               : "the image's resources are damaged");
  }
  LoadFromBytes(bytes.data(), bytes.size());
  return Status::Ok();
}

void CVersionResource::LoadFromBytes(const uint8_t* data, size_t size) {
  InitData();
  Reader in(data, size);
  const size_t fixed = kVersionFixedInfoOffset;
  in.U32(fixed + kFixedDateHigh, &m_dwFileDateMS);
  in.U32(fixed + kFixedDateLow, &m_dwFileDateLS);
  if (size <= kVersionStringFileInfoOffset) return;

  uint16_t infoLength = 0;
  in.U16(kVersionStringFileInfoOffset + kBlockLength, &infoLength);
  const size_t infoEnd = size_t(kVersionStringFileInfoOffset) + infoLength;
  ReadStringTables(in, infoEnd, *this);
  ReadTranslations(in, infoEnd, *this);

  // The fixed information wins over what the strings changed above.
  uint32_t high = 0, low = 0;
  if (in.U32(fixed + kFixedFileVersionHigh, &high) && in.U32(fixed + kFixedFileVersionLow, &low))
    SplitVersion(high, low, m_wFileVersion);
  if (in.U32(fixed + kFixedProductVersionHigh, &high) && in.U32(fixed + kFixedProductVersionLow, &low))
    SplitVersion(high, low, m_wProductVersion);
  in.U32(fixed + kFixedFlagsMask, &m_dwFileFlagsMask);
  in.U32(fixed + kFixedFlags, &m_dwFileFlags);
  in.U32(fixed + kFixedOs, &m_dwFileOS);
  in.U32(fixed + kFixedType, &m_dwFileType);
  in.U32(fixed + kFixedSubtype, &m_dwFileSubtype);
}

Status CVersionResource::BuildResource(std::vector<uint8_t>* out) {
  out->clear();
  const uint64_t tableLength = StringTableLength(*this);
  const uint64_t varInfoLength = VarInfoLength(*this);
  const uint64_t total = kVersionStringTableOffset + tableLength + varInfoLength;
  if (total > kVersionResourceMaxSize) {
    // Every block length is 16 bits; cutting strings to fit would silently
    // change what the caller asked for.
    return Status::Failure(kVersionResourceTooLarge, nullptr, "version resource too large: ")
        .Add(static_cast<int64_t>(total))
        .Add(" bytes (at most ")
        .Add(int64_t{kVersionResourceMaxSize})
        .Add(")");
  }
  out->assign(size_t(total), 0);
  Writer writer(out);
  writer.Block(0, uint32_t(total), kFixedInfoSize, kBinaryBlock, u"VS_VERSION_INFO");
  WriteFixedInfo(writer, *this);
  writer.Block(kVersionStringFileInfoOffset, uint32_t(tableLength + kStringFileInfoHeaderSize), 0, kTextBlock,
               u"StringFileInfo");
  WriteStringTable(writer, *this, tableLength);
  if (varInfoLength != 0) WriteVarInfo(writer, *this, kVersionStringTableOffset + size_t(tableLength), varInfoLength);
  return Status::Ok();
}

Status CVersionResource::WriteToImage(const char* imagePath) {
  std::vector<uint8_t> bytes;
  Status built = BuildResource(&bytes);
  if (!built.IsOk()) return built.Within(imagePath);
  image::ImageResourceResult result =
      image::UpdateImageResource(imagePath, platform::kResourceTypeVersion, kVersionResourceId,
                                    kVersionLanguage, bytes.data(), bytes.size());
  const char* what = nullptr;
  switch (result) {
    case image::ImageResourceResult::Ok: return Status::Ok();
    case image::ImageResourceResult::NotPe32: what = "the image is not a 32-bit Windows executable"; break;
    case image::ImageResourceResult::CannotOpen: what = "the image cannot be read or written"; break;
    default: what = "the image's resource section cannot be rewritten safely"; break;
  }
  return Status::Failure(static_cast<int>(result), imagePath, what);
}

}  // namespace tarn::image
