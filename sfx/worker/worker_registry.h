#pragma once
// Where every run records what it extracted from and what it started
// (local machine). Nothing in the system reads these values back.
inline constexpr char kRunRecordKey[] = "Software\\Korvane\\TarnKitStub";
inline constexpr char kLastExecuteValue[] = "LastExecute";
inline constexpr char kLastTempValue[] = "LastTemp";
inline constexpr char kExecuteValue[] = "Execute";
