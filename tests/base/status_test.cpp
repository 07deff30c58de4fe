/*
 * Tests a status value, which carries a code, a message and facts such as volume or entry, and a
 * base class that keeps the last failure. The status cases go from the empty success through
 * message building to copying. The keeper case then feeds successes and failures in turn through a
 * small derived class and checks both the returned code and what was kept.
 */
#include "base/status.h"
#include "base/status_keeper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

using tarn::Status;

TEST(Status, SuccessHoldsNothing) {
  Status ok;
  EXPECT_TRUE(ok.IsOk());
  EXPECT_EQ(0, ok.Code());
  EXPECT_TRUE(ok.Message().empty());
  EXPECT_EQ(-1, ok.Volume());
  EXPECT_EQ(0u, ok.SystemError());
  EXPECT_TRUE(ok.Entry().empty());
  EXPECT_TRUE(ok.Path().empty());
}

TEST(Status, MessageNamesThePathWhenThereIsOne) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"out.exe", "out.exe: cannot create"},
      {"", "cannot create"},
      {nullptr, "cannot create"},
  };
  for (const Case& c : cases) {
    Status s = Status::Failure(6, c.path, "cannot create");
    EXPECT_FALSE(s.IsOk());
    EXPECT_EQ(6, s.Code());
    EXPECT_EQ(c.expected, s.Message()) << (c.path ? c.path : "(null)");
  }
}

TEST(Status, NumbersAppendInDecimalEvenTheMostNegative) {
  Status s = Status::Failure(7, "set", "volume ");
  // The int64_t braces matter for 0, since a bare 0 also converts to a null pointer. The minimum's
  // magnitude, 9223372036854775808, is one more than int64_t can hold, so negating it before
  // printing would overflow.
  s.Add(int64_t{0}).Add(" of ").Add(int64_t{12}).Add(" / ").Add(std::numeric_limits<int64_t>::min());
  EXPECT_EQ("set: volume 0 of 12 / -9223372036854775808", s.Message());
}

TEST(Status, WithinPutsTheCallersContextFirst) {
  EXPECT_EQ("a.tarn: block 3: bad checksum",
            Status::Failure(19, "block 3", "bad checksum").Within("a.tarn").Message());
  // The separator appears only between two non-empty parts: no trailing ": " here, and no leading
  // one for the empty context below.
  EXPECT_EQ("a.tarn", Status::Failure(19, nullptr, "").Within("a.tarn").Message());
  EXPECT_EQ("bad", Status::Failure(19, nullptr, "bad").Within("").Message());
}

TEST(Status, FactsTravelWithTheCopy) {
  Status s = Status::Failure(7, "pkg.001", "cannot open").WithVolume(1).WithSystemError(2).WithEntry("a/b.txt").WithPath("pkg.001");
  Status copy = s;
  EXPECT_EQ(1, copy.Volume());
  EXPECT_EQ(2u, copy.SystemError());
  EXPECT_EQ("a/b.txt", copy.Entry());
  EXPECT_EQ("pkg.001", copy.Path());
}

// The calls of an object that keeps its last failure.
class Keeper : public tarn::StatusKeeper {
 public:
  int Refuse(int code, const char* path, const char* what) { return Fail(code, path, what); }
  int Pass(Status status) { return Fail(std::move(status)); }
  const Status& Last() const { return m_status; }
};

TEST(StatusKeeper, ASuccessKeepsTheLastFailureAndEachCallGivesItsCode) {
  Keeper keeper;
  EXPECT_EQ(0, keeper.Pass(Status::Ok()));
  EXPECT_TRUE(keeper.Last().IsOk());
  EXPECT_EQ(9, keeper.Refuse(9, "a.tarn", "cannot read"));
  // The success returns its own 0, yet the stored 9 and its message must survive.
  EXPECT_EQ(0, keeper.Pass(Status::Ok()));
  EXPECT_EQ(9, keeper.Last().Code());
  EXPECT_EQ("a.tarn: cannot read", keeper.Last().Message());
  // A later failure replaces the kept one whole, bringing its entry and volume along with its
  // code.
  EXPECT_EQ(4, keeper.Pass(Status::Failure(4, "entry damaged").WithEntry("x.txt").WithVolume(2)));
  EXPECT_EQ(4, keeper.Last().Code());
  EXPECT_EQ("x.txt", keeper.Last().Entry());
  EXPECT_EQ(2, keeper.Last().Volume());
}

}  // namespace
