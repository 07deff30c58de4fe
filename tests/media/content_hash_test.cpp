// The content hash behind volume set ids: the pieces it is fed in do not
// matter, every byte and the length do.
#include <gtest/gtest.h>

#include <vector>

#include "archive/media/content_hash.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

uint64_t HashInPieces(const Bytes& data, const std::vector<size_t>& pieces) {
  CContentHash hash;
  size_t at = 0;
  for (size_t i = 0; at < data.size(); ++i) {
    const size_t n = std::min(pieces[i % pieces.size()], data.size() - at);
    hash.Update(data.data() + at, n);
    at += n;
  }
  return hash.Finish();
}

TEST(ContentHashTest, PiecesDoNotMatterBytesDo) {
  const Bytes data = Pattern(1000, 5);
  const uint64_t whole = HashInPieces(data, {data.size()});
  for (const std::vector<size_t>& pieces :
       std::vector<std::vector<size_t>>{{1}, {3, 5}, {7, 32, 1}, {8}, {31, 33}, {999}}) {
    EXPECT_EQ(HashInPieces(data, pieces), whole) << pieces[0];
  }
  for (size_t at : {size_t{0}, size_t{7}, size_t{500}, size_t{999}}) {
    Bytes changed = data;
    changed[at] ^= 0x40;
    EXPECT_NE(HashInPieces(changed, {data.size()}), whole) << at;
  }
  // A trailing zero byte is content too.
  Bytes longer = data;
  longer.push_back(0);
  EXPECT_NE(HashInPieces(longer, {longer.size()}), whole);
  EXPECT_NE(CContentHash().Finish(), HashInPieces(Bytes(1, 0), {1}));
}

}  // namespace
}  // namespace media_test
