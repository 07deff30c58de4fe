#pragma once
// What the sinks that write an extracted entry share: the packager whose
// gate, abort flag and counters they follow, the output file, and why they
// stopped; and the one ending of a stopped extraction.
#include <cstdint>

#include "packager/file_packager.h"
#include "platform/fs.h"
#include "platform/sync.h"

struct CFilePackager::OutputWriter {
  enum class Stop { None, Aborted, WriteFailed, TooLong };
  OutputWriter(CFilePackager& packager, tarn::platform::FileHandle output) : m_packager(packager), m_output(output) {}

  // Waits while the run is held; false once it is aborted.
  bool MayGoOn() {
    if (m_packager.m_pRunGate) m_packager.m_pRunGate->Wait(tarn::platform::kWaitForever);
    return !m_packager.m_bAbort || Stopped(Stop::Aborted);
  }
  bool Write(const void* bytes, uint32_t length) {
    return m_packager.WriteOutput(m_output, bytes, length) || Stopped(Stop::WriteFailed);
  }
  bool Stopped(Stop why) {
    m_stop = why;
    return false;
  }
  bool HasStopped() const { return m_stop != Stop::None; }
  // The result of an extraction that stopped, its output discarded.
  int Ending(const char* path, const char* part);

  CFilePackager& m_packager;
  tarn::platform::FileHandle m_output;
  Stop m_stop = Stop::None;
};
