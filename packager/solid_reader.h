#pragma once
// Solid groups on the reading side (solid_group_records.h): a reader that
// hands out an entry's bytes from its group (the archive's index,
// solid_index.h, says which and where), every chunk checked before a byte
// of it leaves. Reading entries in slot order decodes each group once; any other
// order restarts the group it needs from its first byte.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/compression/lzma_decoder.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/solid_index.h"
#include "base/status.h"
#include "platform/sync.h"

class CTarnArchive;

// The archive's solid groups; an empty index for an archive without any.
const SolidIndex& SolidGroupsOf(const CTarnArchive& archive);

// Takes an entry's bytes in order; false to stop.
class SolidSink {
 public:
  virtual ~SolidSink() = default;
  virtual bool Take(const uint8_t* bytes, size_t length) = 0;
};

class SolidReader {
 public:
  SolidReader(CTarnArchive& archive, const SolidIndex& index);
  ~SolidReader();

  // Hands the member's bytes to sink. TARN_ERR_BAD_BLOCK when its group is
  // damaged where the entry lies (no byte of a chunk that fails its
  // checksum reaches sink), TARN_ERR_NO_SCRATCH without memory for the
  // group, TARN_ERR_ABORTED when sink stopped, a failed read's result.
  tarn::Status Read(const SolidMember& member, SolidSink& sink);
  const SolidIndex& Index() const { return m_index; }

  // From now on a second thread decodes the groups in order, a few chunks
  // ahead of Read, while the caller writes what it took. The archive is
  // still read only on the caller's thread (a whole group's stream at a
  // time, no more than LZMA_DICTIONARY_LIMIT bytes of it). Reads out of
  // order, a larger stream and any failure end it: the reader goes on as
  // without it, and starts it again for the next group it moves on to.
  // False when no thread could be started.
  bool StartAhead();
  // Ends the decoding thread and waits for it; nothing when none runs. The
  // reader then decodes in turn until StartAhead is called again.
  void StopAhead();
  bool DecodesAhead() const { return m_ahead; }
  // A flag (a job's abort) that, once set, ends a read of a whole group's
  // stream between its pieces with TARN_ERR_ABORTED: that read takes a
  // while before the sink sees a byte. Null: none.
  void SetStopFlag(const std::atomic<int>* stop) { m_stopFlag = stop; }

 private:
  // A decoded, checked chunk on its way to Read, or the failure that ended
  // the decoding thread.
  struct AheadChunk {
    std::vector<uint8_t> bytes;
    size_t group = 0;
    uint64_t start = 0;
    size_t length = 0;
    tarn::Status status;
  };
  static constexpr size_t kAheadChunks = 3;
  static constexpr size_t kNoGroup = static_cast<size_t>(-1);

  // Ends the thread for what Read cannot take from it; a later group starts
  // it again.
  void FallBack();
  // Whether the thread should start again for member, after a fall back.
  bool RearmsFor(const SolidMember& member) const;
  tarn::Status StartGroup(size_t group);
  // Decodes and checks the next chunk of the open group.
  tarn::Status NextChunk();
  // inTurn: the member is for the reader without the thread to read.
  tarn::Status ReadAhead(const SolidMember& member, SolidSink& sink, bool& inTurn);
  // Reads the group's whole stream on the caller's thread for the decoding
  // thread to take.
  tarn::Status HandOver(size_t group);
  AheadChunk* WaitFront();
  void PopFront();
  static void AheadMain(void* self);
  void DecodeAhead();
  // Waits for room; false when told to stop.
  bool Push(const tarn::Status& status);

  CTarnArchive& m_archive;
  const SolidIndex& m_index;
  tarn_codec::LzmaStreamDecoder m_decoder;
  size_t m_group = static_cast<size_t>(-1);  // none open
  bool m_broken = false;                     // the open group failed; restart to read it again
  uint64_t m_inputAt = 0;                    // stream bytes read so far
  uint64_t m_inputEnd = 0;
  std::vector<uint8_t> m_input;
  const uint8_t* m_inputBytes = nullptr;
  size_t m_inputHead = 0, m_inputTail = 0;
  std::vector<uint8_t> m_chunk;
  uint64_t m_chunkStart = 0;  // decoded offset of m_chunk[0]
  size_t m_chunkLength = 0;
  uint64_t m_chunkIndex = 0;  // of the next chunk to decode

  // Decoding ahead: the ring and the group handed over, under m_aheadLock.
  tarn::platform::Mutex m_aheadLock;
  tarn::platform::Condition m_aheadChanged;
  tarn::platform::Thread m_aheadThread;
  bool m_ahead = false;        // the thread runs (the caller's view)
  bool m_aheadWanted = false;  // StartAhead started it and StopAhead was not called
  bool m_stop = false;
  AheadChunk m_ring[kAheadChunks];
  size_t m_ringHead = 0, m_ringCount = 0;
  size_t m_pending = kNoGroup;  // handed over, not yet fully decoded
  size_t m_handed = kNoGroup;   // the last group handed over
  std::vector<uint8_t> m_groupStream;
  const std::atomic<int>* m_stopFlag = nullptr;
};
