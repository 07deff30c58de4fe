/*
 * Writes files to an archive as solid groups, coding the groups on worker threads while the
 * calling thread does all the archive writing. Write plans the groups and takes them from
 * GroupCoder in plan order, so the number of jobs does not affect their order. WriteGroup then
 * stores each group's data as one descriptor, followed by an entry for each of its files. The
 * group must come first because its entries record its data position. The first failure ends the
 * run with its text in m_error; groups written earlier stay written.
 */
#include "packager/write/solid_writer.h"

#include <cstring>
#include <deque>
#include <memory>

#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "platform/sync.h"

namespace threads = tarn::platform;

namespace {

// A compact entry whose data is its group's: an empty range at the group's
// data position, which is what names the group.
class SolidMemberEntry : public CLongFileDescriptor {
 public:
  using CLongFileDescriptor::CLongFileDescriptor;
  // Sets the position in the record and in the descriptor's own member, so that the two agree when
  // the entry is closed.
  void PlaceAt(int64_t position) {
    m_record.llDataPosition = position;
    m_llDataPosition = position;
  }
};

// The groups coded on workers, a window of them ahead of the writer.
class GroupCoder {
 public:
  // Keeps references to paths and plan, so both must outlive the coder and stay unchanged. The
  // threads start in the body, when all the members they use have been constructed.
  GroupCoder(const std::vector<std::string>& paths, const std::vector<SolidGroupPlan>& plan,
             const SolidEncoding& encoding, int jobs)
      : m_paths(paths), m_plan(plan), m_encoding(encoding), m_done(plan.size()), m_window(static_cast<size_t>(jobs) + 1) {
    m_threads.resize(static_cast<size_t>(jobs));
    for (auto& t : m_threads) {
      t = std::make_unique<threads::Thread>();
      t->Start(&GroupCoder::Run, this);
    }
  }
  // The lock is released before the threads are destroyed, as a waiting worker needs it to wake
  // and see m_stop. A worker in the middle of a group finishes that group first.
  ~GroupCoder() {
    {
      threads::MutexLock hold(m_lock);
      m_stop = true;
      m_changed.NotifyAll();
    }
    m_threads.clear();
  }
  // Waits for group i (taken in order) and hands it over.
  std::unique_ptr<EncodedSolidGroup> Take(size_t i) {
    threads::MutexLock hold(m_lock);
    while (!m_done[i]) m_changed.Wait(m_lock);
    // The move leaves the slot null again, so taking the same index twice would wait forever.
    std::unique_ptr<EncodedSolidGroup> group = std::move(m_done[i]);
    // Moves the window on: with 4 jobs it is 5 groups, so groups 0 to 4 may start at once and
    // group 5 only after group 0 is taken. This bounds the finished groups held in memory.
    m_taken = i + 1;
    m_changed.NotifyAll();
    return group;
  }

 private:
  static void Run(void* self) { static_cast<GroupCoder*>(self)->Work(); }
  void Work() {
    for (;;) {
      size_t i = 0;
      {
        threads::MutexLock hold(m_lock);
        while (!m_stop && m_next < m_plan.size() && m_next >= m_taken + m_window) m_changed.Wait(m_lock);
        if (m_stop || m_next >= m_plan.size()) return;
        // Claimed under the lock, so no two workers code the same group.
        i = m_next++;
      }
      auto group = std::make_unique<EncodedSolidGroup>();
      // Runs without the lock, which lets the groups be coded in parallel.
      EncodeSolidGroup(m_paths, m_plan[i], m_encoding, *group);
      threads::MutexLock hold(m_lock);
      // A failed group is stored as well: a slot that is not null means finished, and Take would
      // never return otherwise.
      m_done[i] = std::move(group);
      m_changed.NotifyAll();
    }
  }

  const std::vector<std::string>& m_paths;
  const std::vector<SolidGroupPlan>& m_plan;
  SolidEncoding m_encoding;
  std::vector<std::unique_ptr<EncodedSolidGroup>> m_done;
  size_t m_window;
  size_t m_next = 0;
  size_t m_taken = 0;
  bool m_stop = false;
  threads::Mutex m_lock;
  threads::Condition m_changed;
  std::vector<std::unique_ptr<threads::Thread>> m_threads;
};

// A descriptor's data length is 32 bits (a 64-bit host's group may be longer).
bool FitsOneDescriptor(uint64_t length) { return length <= 0xFFFFFFFFull; }

}  // namespace

SolidWriter::SolidWriter(CTarnArchive& archive, const SolidWriteSettings& settings)
    : m_archive(archive), m_settings(settings) {}

int SolidWriter::Write(const std::vector<SolidFile>& files, const SolidProgress& progress) {
  m_error.clear();
  std::vector<uint64_t> sizes;
  std::vector<std::string> paths;
  for (const SolidFile& f : files) {
    sizes.push_back(f.size);
    paths.push_back(f.path);
  }
  // The sizes given by the caller serve only for planning; what is stored comes from the facts
  // read when each file is opened.
  m_plan = PlanSolidGroups(sizes, m_settings.groupSize);
  GroupCoder coder(paths, m_plan, m_settings.encoding, m_settings.jobs < 1 ? 1 : m_settings.jobs);
  for (size_t g = 0; g < m_plan.size(); ++g) {
    std::unique_ptr<EncodedSolidGroup> group = coder.Take(g);
    if (group->result != TARN_OK) {
      m_error = group->failure;
      // Returning destroys the coder, which stops the workers still coding later groups.
      return group->result;
    }
    const int result = WriteGroup(files, m_plan[g], *group, progress);
    if (result != TARN_OK) return result;
  }
  return TARN_OK;
}

int SolidWriter::WriteGroup(const std::vector<SolidFile>& files, const SolidGroupPlan& plan,
                             const EncodedSolidGroup& group, const SolidProgress& progress) {
  // Stays 0 for a group of empty files only, which has no descriptor and whose entries are never
  // placed.
  int64_t position = 0;
  if (!group.data.empty()) {
    if (!FitsOneDescriptor(group.data.size())) {
      m_error = files[plan.first].path + ": its solid group does not fit one descriptor (4 GiB)";
      return TARN_ERR_BAD_ARGUMENT;
    }
    CTarnDescriptor descriptor(&m_archive);
    DESCRIPTOR record;
    std::memset(&record, 0, sizeof(record));
    record.dwType = DESCRIPTOR_TYPE_SOLID_GROUP;
    int result = descriptor.Create(&record);
    if (result == TARN_OK) {
      // Known only once the descriptor has been created, and read here while it is still open.
      position = descriptor.GetDataPosition();
      result = descriptor.Write(group.data.data(), static_cast<uint32_t>(group.data.size()));
      // Closed even after a failed write; the write's error takes precedence over one from
      // closing.
      const int closed = descriptor.Close();
      if (result == TARN_OK) result = closed;
    }
    if (result != TARN_OK) {
      m_error = files[plan.first].path + ": cannot write its solid group: " + m_archive.GetErrorText();
      return result;
    }
  }
  for (size_t i = 0; i < plan.count; ++i) {
    const SolidFile& file = files[plan.first + i];
    SolidMemberEntry entry(&m_archive);
    int result = entry.Create(file.name.c_str());
    LONG_FILE_DATA info;
    // The record is read back first so that fields RecordSourceFacts does not set keep the values
    // Create gave them.
    if (result == TARN_OK) result = entry.GetFileInfo(&info);
    if (result == TARN_OK) {
      RecordSourceFacts(group.facts[i], m_settings.latestStoredTime, info);
      result = entry.SetFileInfo(&info);
    }
    // Uses the size just recorded, so a file found empty at opening names no group, matching the
    // member count in the group's header.
    if (result == TARN_OK && info.dwFileSize != 0) entry.PlaceAt(position);
    // Create may have failed and left nothing open to close; an earlier error again outranks the
    // one from closing.
    const int closed = entry.IsOpen() ? entry.Close() : TARN_OK;
    if (result == TARN_OK) result = closed;
    if (result != TARN_OK) {
      m_error = file.path + ": cannot add it to the archive: " + m_archive.GetErrorText();
      return result;
    }
    // Called once the entry is closed without error, for empty files too.
    if (progress) progress(file);
  }
  return TARN_OK;
}
