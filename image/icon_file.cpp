/*
 * Splits an .ico file held in memory into its images and builds the group directory that lists
 * them as resources. ParseIconFile checks the header, then each directory entry, before it copies
 * that entry's bytes; BuildGroup writes the same fields back with a resource id in place of the
 * file offset. Numbers are read and written byte by byte, low byte first, so the host's byte order
 * and alignment do not matter.
 */
#include "image/icon_file.h"

namespace tarn::image {

namespace {
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
constexpr uint16_t kIconType = 1;
}  // namespace

bool ParseIconFile(const uint8_t* data, size_t size, IconFile* icon, std::string* error) {
  icon->images.clear();
  if (size < kIconDirSize || U16(data) != 0 || U16(data + 2) != kIconType) {
    *error = "not an icon file (no icon directory at its start)";
    return false;
  }
  const size_t count = U16(data + 4);
  if (count == 0 || count > kIconMaxImages) {
    *error = count == 0 ? "the icon file holds no images" : "the icon file holds more than 256 images";
    return false;
  }
  // The count is at most 256 here, so the directory ends at 6 + 256 * 16 = 4102 at the latest and
  // the sum cannot overflow.
  if (size < kIconDirSize + count * kIconFileEntrySize) {
    *error = "the icon file's directory is cut short";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + kIconDirSize + i * kIconFileEntrySize;
    const uint32_t length = U32(e + 8);
    const uint32_t offset = U32(e + 12);
    // Offset is compared first so that size - offset cannot wrap. In a 100-byte file, offset 90
    // with length 20 fails because 20 > 10.
    if (length == 0 || offset > size || length > size - offset) {
      *error = "image " + std::to_string(i + 1) + " of the icon file lies outside the file";
      icon->images.clear();
      return false;
    }
    IconImage image;
    // One byte per side: the icon format stores a side of 256 pixels as 0, and the value is kept
    // in that form.
    image.width = e[0];
    image.height = e[1];
    image.colorCount = e[2];
    image.planes = U16(e + 4);
    image.bitCount = U16(e + 6);
    image.data.assign(data + offset, data + offset + length);
    icon->images.push_back(std::move(image));
  }
  return true;
}

std::vector<uint8_t> IconFile::BuildGroup(uint16_t firstId) const {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, kIconType);
  Put16(out, static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    out.push_back(image.width);
    out.push_back(image.height);
    out.push_back(image.colorCount);
    out.push_back(0);
    Put16(out, image.planes);
    Put16(out, image.bitCount);
    Put32(out, static_cast<uint32_t>(image.data.size()));
    // A 2-byte id replaces the file's 4-byte offset, which makes the entry 14 bytes, not 16. The
    // caller must store image i under firstId + i.
    Put16(out, static_cast<uint16_t>(firstId + i));
  }
  return out;
}

}  // namespace tarn::image
