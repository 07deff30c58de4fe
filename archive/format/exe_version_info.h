#pragma once
// Version strings applied to a new self-extracting image.
#include <cstdint>

constexpr uint32_t EXE_VERSION_MAX_PAIRS = 32;
constexpr uint32_t EXE_VERSION_NAME_SIZE = 64;
constexpr uint32_t EXE_VERSION_VALUE_SIZE = 260;
constexpr uint32_t EXE_VERSION_INFO_SIZE = 10376;

#pragma pack(push, 1)
struct EXE_VERSION_PAIR {
  char szName[EXE_VERSION_NAME_SIZE];    // string-table key; empty = skipped
  char szValue[EXE_VERSION_VALUE_SIZE];
};
struct EXE_VERSION_INFO {
  EXE_VERSION_PAIR aPairs[EXE_VERSION_MAX_PAIRS];
  uint32_t dwCount;                      // pairs in use, at most 32
  uint32_t dwReserved;
};
#pragma pack(pop)
static_assert(sizeof(EXE_VERSION_PAIR) == 324);
static_assert(sizeof(EXE_VERSION_INFO) == EXE_VERSION_INFO_SIZE);
