#include <gtest/gtest.h>

#include <climits>

#include "UQordexOpti.h"

namespace {

TEST(MegabytesFromBytes, RoundsToNearestWithHalvesToEven) {
  struct Case {
    unsigned long long bytes;
    int megabytes;
  };
  const Case cases[] = {
      {0, 0},
      {1, 0},
      {524288, 0},        // half of one: to the even neighbour 0
      {524289, 1},
      {1048575, 1},       // rounded, not cut
      {1048576, 1},
      {1572864, 2},       // 1.5 goes up to 2
      {1609039872, 1534}, // 1534.5 stays at 1534
      {1610088448, 1536}, // 1535.5 goes up to 1536
      {1611137024, 1536}, // 1536.5 stays at 1536
      {1611137025, 1537},
      {17179869184ull, 16384},
      {0xFFFFFFFFFFFFFFFFull, 0},  // 2^44 megabytes: the low 32 bits are 0
      {(1ull << 51) + (1ull << 20), static_cast<int>(0x80000001u)},  // 2^31 + 1 megabytes
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(tarnik::MegabytesFromBytes(cases[i].bytes), cases[i].megabytes) << "row " << i;
}

TEST(MegabytesFromBytes, ThirtyTwoBitWrap) {
  EXPECT_EQ(tarnik::MegabytesFromBytes(1ull << 51), static_cast<int>(0x80000000u));
}

TEST(PhysicalMemoryProbe, AgreesWithThePlatform) {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(tarnik::TQordexOpti::GetPhysicalMemoryMB(), tarnik::MegabytesFromBytes(status.ullTotalPhys));
  EXPECT_GT(tarnik::TQordexOpti::GetPhysicalMemoryMB(), 0);
}

}  // namespace

namespace {

TEST(PageLockLimit, EveryBound) {
  const struct {
    int megabytes, bytes;
  } cases[] = {
      {INT_MIN, 2097152}, {-1, 2097152}, {0, 2097152}, {64, 2097152}, {65, 4194304}, {96, 4194304},
      {97, 8388608}, {128, 8388608}, {129, 16777216}, {192, 16777216}, {193, 33554432}, {256, 33554432},
      {257, 67108864}, {512, 67108864}, {1000, 67108864}, {1001, 134217728}, {1024, 134217728},
      {65536, 134217728}, {INT_MAX, 134217728},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnik::PageLockLimitForMB(c.megabytes), c.bytes) << c.megabytes << " MB";
}

}  // namespace
