// The record loop on several threads. The input is cut into blocks of
// whole records, workers extract them into output blocks, and the main
// thread writes those in input order: it alone counts, reports, paints the
// screen and stops. A regular file is read by the workers themselves, each
// its own piece by position, so that the reading too is spread over the
// cores; a pipe is read by one reader, which cuts what comes at record
// boundaries. A ring of twice as many slots as workers carries the blocks;
// each slot has its own lock and wait, and its state tells whose turn it
// is. The buffers a worker reads a piece into and builds in are its own,
// lent to the slot of each block it takes and given back once the block is
// written: no other core writes them, whatever block comes next. The
// process-wide state is read-only while the threads run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "records/getline.h"
#include "screen/screen.h"
#include "platform/apart.h"
#include "platform/threads.h"
#include "quarnel/quarnel.h"
#include "extract/typed.h"
#include "run/faults.h"
#include "job/job.h"

namespace qrn {

namespace {

// A pipe's blocks are as large as its reads; a file's pieces small enough
// that those in flight (each worker's, and those waiting for the writer)
// and their output mostly stay in the processor's cache.
constexpr size_t kBlockBytes = 1 << 20;
constexpr size_t kPieceBytes = 512 << 10;
constexpr int kDefaultJobs = 8;
constexpr long long kBigInput = 32LL << 20;
// How often the writer, waiting for a block, looks at the interrupt and the
// screen.
constexpr auto kWriterTick = std::chrono::milliseconds(20);
constexpr int kReaderTickMs = 20;

// Whose turn a slot is: free for its next block to be filled (by the
// reader, or by the worker that reads a piece), filled and waiting for a
// worker, built and waiting for the writer.
enum class Turn { kFree, kFilled, kBuilt };
enum class Kind { kRecords, kOneRecord };
enum class Ending { kMore, kEnd, kReadError, kNoMemory, kInterrupt, kBadFrame };

// Each thread writes to its own, record by record: kept on cache lines of
// their own (platform/apart.h), as are the buffers they point to.
using plat::kApart;

struct alignas(kApart) Slot {
  std::mutex lock;
  std::condition_variable turned;
  Turn turn = Turn::kFree;
  unsigned long long seq = 0;
  // From the reader: whole records as stored, or one record that was
  // longer than a block, read as on one thread; how the input went on.
  Kind kind = Kind::kRecords;
  unsigned char *in = nullptr;
  size_t first = 0;  // the records are in[first, first + len)
  size_t len = 0;
  long long at = 0;  // the input's position of in[0]
  long long words = 0;  // of blocked words, the bytes of their block left at in[0]
  LineBuffer one = {};
  size_t one_len = 0;
  long long one_at = 0, one_end = 0;  // where that record begins, and where it ends
  Ending ending = Ending::kMore;
  int err = 0;
  long long tail = -1;  // where a record begins that goes on past in's room
  // From the worker: its buffers, lent until the block is written.
  plat::OutFile *out = nullptr;
  struct Worker *lender = nullptr;
  int lent = -1;
  BlockResult result = {};
  TypedTally tally;
};

// A worker's buffers for one block: a piece's bytes (read by position) and
// its output. Two, so that one is built while the other waits for the writer.
constexpr int kOwnBuffers = 2;
struct OwnBuffers {
  unsigned char *in = nullptr;
  plat::OutFile *out = nullptr;
  bool lent = false;
};

struct alignas(kApart) Worker {
  plat::InFile *mem;
  LineBuffer line;
  std::thread thread;
  // Over own[].lent, which the writer clears: apart from the lines above.
  alignas(kApart) std::mutex lock;
  std::condition_variable given_back;
  OwnBuffers own[kOwnBuffers];
};

std::vector<Slot> slots;
std::vector<Worker> workers;
std::thread reader;
BlockBuilders builders;
std::atomic<bool> stopping;
std::atomic<unsigned long long> next_job;
std::atomic<long long> last_seq;  // the reader's last block; -1 until known
// The input bytes whose records fill about one output block: where records
// grow as they are built (many quoted fields of short lines), blocks are
// read smaller, so that the workers build them whole. Set by the writer.
std::atomic<size_t> block_room;
size_t line_limit;
// Pieces read by position: the slots' room, and the next piece to claim.
// A record read whole by the writer covers the pieces that end before
// skip_to: nothing begins in them, and they are not read.
bool by_position;
size_t in_room;
std::mutex claim_lock;
unsigned long long next_claim;
long long next_from;
std::atomic<long long> skip_to;

bool Stopping() { return stopping.load(std::memory_order_relaxed); }

// For a pipe the reader waits in short steps, so that the stop is seen.
int ReaderIdle() { return kReaderTickMs; }

Slot &SlotOf(unsigned long long seq) { return slots[seq % slots.size()]; }

// The worker's buffers that are not lent, taken; -1 once the line stops.
int FreeBuffers(Worker &w) {
  std::unique_lock<std::mutex> hold(w.lock);
  int free_one = -1;
  w.given_back.wait(hold, [&] {
    for (int i = 0; i < kOwnBuffers && free_one < 0; ++i)
      if (!w.own[i].lent) free_one = i;
    return free_one >= 0 || Stopping();
  });
  if (Stopping()) return -1;
  w.own[free_one].lent = true;
  return free_one;
}

void Lend(Worker &w, int i, Slot &s) {
  s.lender = &w;
  s.lent = i;
  s.out = w.own[i].out;
  if (by_position) s.in = w.own[i].in;
}

void GiveBack(Slot &s) {
  if (!s.lender) return;
  Worker &w = *s.lender;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    w.own[s.lent].lent = false;
  }
  w.given_back.notify_one();
  s.lender = nullptr;
}

void Hand(Slot &s, Turn to, unsigned long long seq) {
  // A slot handed back free is written: its buffers go back to their worker.
  if (to == Turn::kFree) GiveBack(s);
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.turn = to;
    s.seq = seq;
  }
  s.turned.notify_all();
}

void WakeAll() {
  for (Slot &s : slots) {
    { std::lock_guard<std::mutex> hold(s.lock); }
    s.turned.notify_all();
  }
  for (Worker &w : workers) {
    { std::lock_guard<std::mutex> hold(w.lock); }
    w.given_back.notify_all();
  }
}

// A record longer than a block, through the one-thread reader: only the
// bytes that fields reach are kept, and an interrupt is seen between reads.
Ending ReadLongRecord(Slot &s) {
  s.kind = Kind::kOneRecord;
  s.at = plat::InTell(INPUT_FILE_PTR);
  records::Got got;
  s.one.rec = records::getline(s.one.rec, &s.one.size, INPUT_FILE_PTR, line_limit, &s.one_len, &got);
  s.one_at = plat::InRecordAt(INPUT_FILE_PTR);
  s.one_end = plat::InTell(INPUT_FILE_PTR);
  s.err = errno;
  switch (got) {
    case records::Got::kLine:
      return Ending::kMore;
    case records::Got::kEnd:
      s.kind = Kind::kRecords;
      s.len = 0;
      return Ending::kEnd;
    case records::Got::kNoMemory:
      s.one.size = 0;
      return Ending::kNoMemory;
    case records::Got::kReadError:
      return Ending::kReadError;
    case records::Got::kBadFrame:
      return Ending::kBadFrame;
    default:
      return Ending::kInterrupt;
  }
}

Ending TakeBlock(Slot &s) {
  s.kind = Kind::kRecords;
  s.first = 0;
  s.words = records::InWordsLeft(INPUT_FILE_PTR);
  plat::InStatus st;
  s.len = records::InTakeBlock(INPUT_FILE_PTR, &s.in, block_room.load(std::memory_order_relaxed), &s.at, &st);
  s.err = errno;
  switch (st) {
    case plat::InStatus::kLine:
      return Ending::kMore;
    case plat::InStatus::kFull:
      return ReadLongRecord(s);
    case plat::InStatus::kEnd:
      return Ending::kEnd;
    case plat::InStatus::kError:
      return Ending::kReadError;
    default:
      return Ending::kInterrupt;
  }
}

void ReadBlocks() {
  // The screen's hooks are the writer's now; a run that could not start its
  // reader goes on on one thread with them.
  plat::InSetIdle(INPUT_FILE_PTR, ReaderIdle);
  plat::InSetWaiting(INPUT_FILE_PTR, nullptr);
  plat::InSetHalt(INPUT_FILE_PTR, Stopping);
  for (unsigned long long seq = 0;; ++seq) {
    Slot &s = SlotOf(seq);
    {
      std::unique_lock<std::mutex> hold(s.lock);
      s.turned.wait(hold, [&] { return (s.turn == Turn::kFree && s.seq == seq) || Stopping(); });
    }
    if (Stopping()) return;
    s.ending = TakeBlock(s);
    bool last = s.ending != Ending::kMore;
    if (last) last_seq.store((long long)seq);
    Hand(s, Turn::kFilled, seq);
    if (last) {
      WakeAll();  // workers waiting for blocks that will never come
      return;
    }
  }
}

// A typed block counts from nothing: the writer adds it to the run's.
TypedTally *FreshTally(Slot &s) {
  if (!Tallied()) return nullptr;
  TypedTally &t = s.tally;
  std::fill(t.empty.begin(), t.empty.end(), 0);
  std::fill(t.bad.begin(), t.bad.end(), 0);
  std::fill(t.replaced.begin(), t.replaced.end(), 0);
  t.failed = false;
  return &t;
}

void Extract(Slot &s, Worker &w, size_t from) {
  const long long words = from == 0 ? s.words : s.result.resume_words;
  s.result = {};
  TypedTally *t = s.result.tally = FreshTally(s);
  if (s.kind == Kind::kOneRecord) {
    if (s.ending == Ending::kMore) builders.one(*builders.plan, s.one.rec, s.one_len, s.out, &s.result);
    s.result.end = s.one_end - s.at;
    if (t) t->at = s.one_at;
    return;
  }
  bool ctrl_z = records::InOver(w.mem, s.in + s.first + from, s.len - from);
  records::InSetWordsLeft(w.mem, words);
  builders.block(*builders.plan, w.mem, &w.line, s.out, &s.result);
  s.result.ctrl_z = ctrl_z;
  s.result.end += (long long)from;
  s.result.resume += (long long)from;
  if (t && t->failed) t->at += s.at + (long long)from;  // from the block's to the input's
}

// The next piece of the file, in input order.
unsigned long long ClaimPiece(long long *from, long long *to) {
  std::lock_guard<std::mutex> hold(claim_lock);
  // Nothing begins inside a record the writer read whole.
  if (next_from < skip_to.load()) next_from = skip_to.load();
  *from = next_from;
  next_from += (long long)block_room.load(std::memory_order_relaxed);
  *to = next_from;
  return next_claim++;
}

Ending ReadPiece(Slot &s, long long from, long long to) {
  s.kind = Kind::kRecords;
  s.first = s.len = 0;
  s.at = from;
  s.tail = -1;
  if (to <= skip_to.load()) return Ending::kMore;
  records::InPiece p;
  records::InReadPiece(INPUT_FILE_PTR, from, to, s.in, in_room, &p);
  s.first = p.first;
  s.len = p.len;
  s.at = p.at;
  s.tail = p.tail;
  s.err = p.err;
  if (p.status == plat::InStatus::kEnd) return Ending::kEnd;
  return p.status == plat::InStatus::kError ? Ending::kReadError : Ending::kMore;
}

// Several pieces may find the end: the first of them is the last block.
void LastIs(unsigned long long seq) {
  long long last = last_seq.load();
  while ((last < 0 || (long long)seq < last) && !last_seq.compare_exchange_weak(last, (long long)seq)) {
  }
}

void Work(Worker &w) {
  for (;;) {
    // Buffers first: a block claimed is never held up by its own worker.
    int own = FreeBuffers(w);
    if (own < 0) return;
    long long from = 0, to = 0;
    unsigned long long seq = by_position ? ClaimPiece(&from, &to) : next_job.fetch_add(1);
    Slot &s = SlotOf(seq);
    // A piece waits for its slot to be free, a block the reader cut for
    // the reader to fill it.
    Turn wanted = by_position ? Turn::kFree : Turn::kFilled;
    bool past_end = false;
    {
      std::unique_lock<std::mutex> hold(s.lock);
      s.turned.wait(hold, [&] {
        long long last = last_seq.load();
        past_end = last >= 0 && (long long)seq > last;
        return (s.turn == wanted && s.seq == seq) || past_end || Stopping();
      });
    }
    if (past_end || Stopping()) return;
    Lend(w, own, s);
    if (by_position) {
      s.ending = ReadPiece(s, from, to);
      if (s.ending != Ending::kMore) LastIs(seq);
    }
    Extract(s, w, 0);
    bool no_memory = s.result.no_memory;
    Hand(s, Turn::kBuilt, seq);
    if (no_memory) return;  // the writer stops the line there
  }
}

void StopLine() {
  stopping.store(true);
  WakeAll();
  for (Worker &w : workers)
    if (w.thread.joinable()) w.thread.join();
  if (reader.joinable()) reader.join();
}

void Release() {
  for (Worker &w : workers) {
    plat::InClose(w.mem);
    free(w.line.rec);
    for (OwnBuffers &b : w.own) {
      free(b.in);
      if (b.out) plat::OutClose(b.out);  // never opened: frees it
    }
  }
  for (Slot &s : slots) {
    if (!by_position) free(s.in);  // a piece's is its worker's
    free(s.one.rec);
  }
  workers.clear();
  slots.clear();
}

// Every buffer before the first thread: want of memory leaves the run on
// one thread, where it started.
bool Allocate(int jobs, size_t limit) {
  const job::Job job = job::Make();
  try {
    slots = std::vector<Slot>((size_t)jobs * 2);
    workers = std::vector<Worker>((size_t)jobs + 1);  // the last is the writer's own
  } catch (const std::bad_alloc &) {
    return false;
  }
  bool ok = by_position || records::InUseBlocks(INPUT_FILE_PTR, kBlockBytes);
  for (Slot &s : slots) {
    // The reader cuts a pipe's blocks into buffers it passes on with them.
    if (!by_position) s.in = (unsigned char *)malloc(in_room);
    s.one = {(unsigned char *)plat::AllocApart(3), 2, 0};
    ok = ok && (by_position || s.in) && s.one.rec;
    if (Tallied()) s.tally = NewTally();
  }
  for (size_t i = 0; i + 1 < workers.size(); ++i) {
    for (OwnBuffers &b : workers[i].own) {
      if (by_position) b.in = (unsigned char *)malloc(in_room);
      b.out = plat::OutNewBlock(OUTPUT_FILE_PTR);
      ok = ok && (!by_position || b.in) && b.out;
    }
  }
  for (Worker &w : workers) {
    w.mem = records::InNewOver(job.framing, job.record_length);
    ok = ok && w.mem && records::InSetRules(w.mem, job.rules);
    // As long as any record of a block can be kept: a worker never grows it.
    size_t size = (limit < in_room ? limit : in_room) + 2;
    w.line = {(unsigned char *)plat::AllocApart(size + 1), size, limit};
    ok = ok && w.mem && w.line.rec;
  }
  return ok;
}

bool Start(int jobs) {
  stopping.store(false);
  // A file of words walked by the reader is read in pieces too: as little
  // in flight as when the workers read it.
  const bool walked_file = plat::InIsRegular(INPUT_FILE_PTR) && records::InWalks(INPUT_FILE_PTR);
  block_room.store(by_position || walked_file ? kPieceBytes : kBlockBytes);
  next_job.store(0);
  last_seq.store(-1);
  next_claim = 0;
  next_from = plat::InTell(INPUT_FILE_PTR);
  skip_to.store(LLONG_MIN);
  for (size_t i = 0; i < slots.size(); ++i) slots[i].seq = i;
  bool ok = true;
  for (int i = 0; ok && i < jobs; ++i) {
    Worker &w = workers[(size_t)i];
    ok = plat::QuietThread(&w.thread, [&w] { Work(w); });
  }
  return ok && (by_position || plat::QuietThread(&reader, ReadBlocks));
}

// Want of memory or of threads here is no failure of the run: new throws
// instead of ending it, and the run goes on on one thread.
bool Prepare(int jobs, size_t limit) {
  std::new_handler exits = std::set_new_handler(nullptr);
  bool ok = false;
  try {
    ok = Allocate(jobs, limit) && Start(jobs);
  } catch (const std::bad_alloc &) {
  }
  std::set_new_handler(exits);
  return ok;
}

// The writer's wait for block seq: the interrupt and the screen are looked
// at while it comes.
void AwaitBlock(Slot &s, unsigned long long seq) {
  std::unique_lock<std::mutex> hold(s.lock);
  while (!(s.turn == Turn::kBuilt && s.seq == seq)) {
    if (s.turned.wait_for(hold, kWriterTick) != std::cv_status::timeout) continue;
    hold.unlock();
    if (plat::ProcInterrupted()) {
      StopLine();
      AnswerBreak();
    }
    if (SHOW_STAT == 1) screen::ProgressTick();
    hold.lock();
  }
}

// Output that outgrew its block: the next blocks are read so much smaller,
// with a tenth to spare.
void Fit(const Slot &s, size_t out_bytes) {
  if (!s.result.full || s.result.resume <= 0) return;
  double ratio = (double)out_bytes / (double)s.result.resume;
  size_t room = (size_t)((double)plat::kOutRoom / ratio * 0.9);
  if (room < block_room.load()) block_room.store(room < 4096 ? 4096 : room);
}

// A block written: its records counted, its values tallied, the screen
// moved behind its last record.
void Account(const Slot &s) {
  CountRecords(s.result.count);
  if (s.result.tally) AddTally(*s.result.tally);
  if (SHOW_STAT == 1 && s.result.count > 0) {
    screen::ProgressUpdateAt(s.at + s.result.end);
    screen::ProgressTick();
  }
}

void AnswerAfterWrite() {
  if (plat::ProcInterrupted()) {
    StopLine();
    AnswerBreak();
  }
}

void WriteSlot(Slot &s) {
  Fit(s, plat::OutHeld(s.out));
  if (!plat::OutWriteBlock(OUTPUT_FILE_PTR, s.out)) {
    StopLine();
    WriteFailed();
  }
  Account(s);
  AnswerAfterWrite();
}

// A block that ends as most do: nothing to finish, to read or to tell
// after it, and more to come.
bool EndsPlainly(const Slot &s) {
  return s.ending == Ending::kMore && !s.result.full && !s.result.no_memory && !s.result.ctrl_z && s.tail < 0 &&
         !(s.result.tally && s.result.tally->failed);
}

// Of the blocks from seq on (seq's is built), how many are built and end
// plainly, without waiting for any: written together, in fewer and larger
// writes. A writer that keeps up finds one at a time.
constexpr size_t kGatherBytes = 1 << 20;
size_t Gathered(unsigned long long seq) {
  size_t n = 0, bytes = 0;
  const size_t most = std::min(plat::kMostGathered, slots.size());
  for (; n < most && bytes < kGatherBytes; ++n) {
    Slot &s = SlotOf(seq + n);
    if (n > 0) {
      std::lock_guard<std::mutex> hold(s.lock);
      if (!(s.turn == Turn::kBuilt && s.seq == seq + n)) break;
    }
    if (!EndsPlainly(s)) break;
    bytes += plat::OutHeld(s.out);
  }
  return n;
}

// n blocks from seq on, each ending plainly, in one write; their slots
// then go back to the workers.
void WriteGathered(unsigned long long seq, size_t n) {
  plat::OutFile *outs[plat::kMostGathered];
  for (size_t i = 0; i < n; ++i) outs[i] = SlotOf(seq + i).out;
  if (!plat::OutWriteBlocks(OUTPUT_FILE_PTR, outs, n)) {
    StopLine();
    WriteFailed();
  }
  for (size_t i = 0; i < n; ++i) Account(SlotOf(seq + i));
  AnswerAfterWrite();
  for (size_t i = 0; i < n; ++i) Hand(SlotOf(seq + i), Turn::kFree, seq + i + slots.size());
}

// What came after the block's records: the first failure in input order
// ends the run here, with every record before it written.
void StopAtFault(Slot &s) {
  // A typed record found bad or short: the one after those written.
  if (s.result.tally && s.result.tally->failed) {
    StopLine();
    CountRecords(1);
    TellFault(*s.result.tally);
  }
  if (s.result.no_memory || s.ending == Ending::kNoMemory) {
    StopLine();
    FailNoMemory("Input Rec");
  }
  if (s.result.ctrl_z) return;  // nothing after it was ever input
  if (s.ending == Ending::kReadError) {
    StopLine();
    errno = s.err;
    CannotRead("INPUT", INPUT_FILE);
  }
  if (s.ending == Ending::kInterrupt) {
    StopLine();
    AnswerBreak();
  }
  if (s.ending == Ending::kBadFrame) {
    StopLine();
    TellBadFrame();
  }
}

// A record longer than its piece's room, read as on one thread from where
// it begins; no other record begins in the pieces it covers.
void ReadTail(Slot &s, Worker &own) {
  if (records::InSeek(INPUT_FILE_PTR, s.tail)) {
    s.ending = ReadLongRecord(s);
    // An empty line: the pieces after it tell where the input ends.
    if (s.ending == Ending::kEnd) s.ending = Ending::kMore;
  } else {
    s.len = 0;
    s.err = errno;
    s.ending = Ending::kReadError;
  }
  Extract(s, own, 0);
  WriteSlot(s);
  StopAtFault(s);
  skip_to.store(s.one_end);
}

void WriteBlocks() {
  Worker &own = workers.back();
  for (unsigned long long seq = 0;; ++seq) {
    Slot &s = SlotOf(seq);
    AwaitBlock(s, seq);
    const size_t gathered = Gathered(seq);
    if (gathered > 1) {
      WriteGathered(seq, gathered);
      seq += gathered - 1;
      continue;
    }
    WriteSlot(s);
    // A block whose output outgrew its room is finished here.
    while (s.result.full) {
      Extract(s, own, (size_t)s.result.resume);
      WriteSlot(s);
    }
    StopAtFault(s);
    if (s.ending == Ending::kMore && !s.result.ctrl_z && s.tail >= 0) ReadTail(s, own);
    if (s.ending != Ending::kMore || s.result.ctrl_z) return;
    Hand(s, Turn::kFree, seq + slots.size());  // the block that comes to it next
  }
}

}  // namespace

int JobsFor() {
  if (JOBS == 1 || !ChooseBlockBuilders().block || !records::InCanCut(INPUT_FILE_PTR)) return 1;
  if (JOBS > 1) return JOBS;
  bool big = plat::InLength(INPUT_FILE_PTR) >= kBigInput || plat::InStreams(INPUT_FILE_PTR);
  if (!big) return 1;
  int cores = plat::UsableCores();
  return cores < kDefaultJobs ? cores : kDefaultJobs;
}

bool BlockLoop(int jobs, size_t limit) {
  builders = ChooseBlockBuilders();
  line_limit = limit;
  // Room for a piece of a block's bytes, the byte before it and as much
  // again for its last record.
  in_room = 2 * kPieceBytes + 1;
  by_position = records::InSplit(INPUT_FILE_PTR, in_room);
  if (!by_position) in_room = kBlockBytes;
  if (!Prepare(jobs, limit)) {
    StopLine();
    Release();
    return false;
  }
  WriteBlocks();
  StopLine();
  Release();
  return true;
}

}  // namespace qrn
