#pragma once
// In-memory model of an image's version resource: read from a stub, given
// new strings, laid out again in the standard version-information format and
// written back as RT_VERSION 1, language 1033.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"

namespace tarn::image {

// The fixed-information flags that PrivateBuild and SpecialBuild switch.
constexpr uint32_t kFileFlagPrivateBuild = 0x8;
constexpr uint32_t kFileFlagSpecialBuild = 0x20;
constexpr uint32_t kVersionFixedInfoOffset = 40;
constexpr uint32_t kVersionStringFileInfoOffset = 92;
constexpr uint32_t kVersionStringTableOffset = 128;
constexpr uint32_t kVersionFirstStringOffset = 152;
constexpr uint32_t kVersionResourceMaxSize = 0xFFFF;  // every block length is 16 bits
constexpr unsigned kVersionResourceId = 1;
constexpr unsigned kVersionLanguage = 1033;
// The codes of the model's failures: an ImageResourceResult's value for the
// image's, this one for a model too large to lay out.
constexpr int kVersionResourceTooLarge = 16;

class CVersionResource {
 public:
  struct Translation {
    uint16_t wLanguage;
    uint16_t wCodePage;
  };

  CVersionResource();

  // Reads version resource 1 of the image at `imagePath` (any language).
  tarn::Status LoadFromModule(const char* imagePath);
  // Reads the model from the bytes of a version resource. Lenient: what a
  // short or damaged block lacks keeps its default, nothing outside the
  // bytes is read.
  void LoadFromBytes(const uint8_t* data, size_t size);

  void ClearStrings();
  // Sets, replaces or (null value) removes one string; names are compared
  // without regard to case. FileVersion, ProductVersion, PrivateBuild and
  // SpecialBuild also change the fixed information.
  void SetString(const char16_t* name, const char16_t* value);
  std::u16string GetString(const char16_t* name) const;
  bool HasString(const char16_t* name) const;

  // The model laid out as a version resource; a failure when it exceeds
  // what the 16-bit block lengths can express.
  tarn::Status BuildResource(std::vector<uint8_t>* out);
  // BuildResource, then replace RT_VERSION 1 / 1033 of the image at `imagePath`.
  tarn::Status WriteToImage(const char* imagePath);

  uint16_t GetFileVersion(int part) const { return m_wFileVersion[part & 3]; }
  uint16_t GetProductVersion(int part) const { return m_wProductVersion[part & 3]; }
  uint32_t GetFileFlags() const { return m_dwFileFlags; }
  uint32_t GetFileFlagsMask() const { return m_dwFileFlagsMask; }
  uint32_t GetFileOS() const { return m_dwFileOS; }
  uint32_t GetFileType() const { return m_dwFileType; }
  uint32_t GetFileSubtype() const { return m_dwFileSubtype; }
  uint32_t GetFileDateMS() const { return m_dwFileDateMS; }
  uint32_t GetFileDateLS() const { return m_dwFileDateLS; }
  const std::vector<std::pair<std::u16string, std::u16string>>& GetStrings() const { return m_strings; }
  const std::vector<Translation>& GetTranslations() const { return m_translations; }
  void AddTranslation(uint16_t language, uint16_t codePage) { m_translations.push_back({language, codePage}); }

 protected:
  void InitData();

 private:
  int FindString(const std::u16string& name) const;

  uint16_t m_wFileVersion[4];
  uint16_t m_wProductVersion[4];
  uint32_t m_dwFileFlags;
  uint32_t m_dwFileFlagsMask;
  uint32_t m_dwFileOS;
  uint32_t m_dwFileType;
  uint32_t m_dwFileSubtype;
  uint32_t m_dwFileDateLS;
  uint32_t m_dwFileDateMS;
  std::vector<std::pair<std::u16string, std::u16string>> m_strings;
  std::vector<Translation> m_translations;
};

// Reads four numbers "a.b.c.d" (or failing that "a,b,c,d") the way the
// C library's %d conversions would, keeping each to its low 16 bits.
bool ParseFourNumbers(const std::u16string& text, uint16_t out[4]);

}  // namespace tarn::image
