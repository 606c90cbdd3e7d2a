/*
 * Checks the progress screen by reading small input files and then comparing the cells and cursor
 * of a test console with expected rows. The Progress fixture holds the setup: Start or Open makes
 * the input current and draws the frame, FAKE_TICKS sets the time, and Record reads one record and
 * updates the screen. The tests look at the bar and the estimate flags straight after a record,
 * but call ProgressSync before they compare texts. The run's state is global, so SetUp resets it
 * and TearDown releases the file and buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/getline.h"
#include "screen/screen.h"
#include "screen/positions.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "quarnel/quarnel.h"
#include "support.h"
#include "unit.h"

using namespace plat;
using namespace records;
using namespace screen;
using namespace qrn;

namespace {

// A row as it shows on a UTF-8 terminal.
std::string Shown(int y) {
  // The console cells hold code page 437 bytes for the box characters; a byte with no entry here
  // passes through unchanged.
  static const struct {
    unsigned char code;
    const char *utf8;
  } glyphs[] = {{0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"}, {0xCD, "═"}, {0xBA, "║"},
                {0xCC, "╠"}, {0xB9, "╣"}, {0xD1, "╤"}, {0xCF, "╧"}, {0xDB, "█"}};
  std::string out;
  for (unsigned char c : Row(y)) {
    std::string one(1, (char)c);
    for (auto &g : glyphs)
      if (g.code == c) one = g.utf8;
    out += one;
  }
  return out;
}

// Columns 15 to 64 of a frame row, without trailing blanks.
std::string Inside(int y) {
  // Column 15 is index 14. The row must be at least 14 characters long, as substr throws when it
  // starts past the end.
  std::string s = Row(y).substr(14, 50);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

const std::string kSide = "             ║                                                  ║";

// A frame row holding a text.
std::string WithText(const std::string &text) {
  // The padding is unsigned and counts bytes, so the text must be ASCII and at most 50 long; a
  // longer one would wrap to a huge count.
  return "             ║" + text + std::string(50 - text.size(), ' ') + "║";
}

// The progress screen of a run over an input file, on a console that
// nobody sees, with a clock the test sets.
class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ConForTest(-1, 25, true, true);
    CLOCK_SOURCE = FakeClock;
    FAKE_TICKS = 0;
  }
  void TearDown() override {
    if (INPUT_FILE_PTR) InClose(INPUT_FILE_PTR);
    INPUT_FILE_PTR = nullptr;
    free(INPUT_REC);
    INPUT_REC = nullptr;
    // CLOCK_SOURCE outlives the fixture, so a later test would otherwise still read the fake
    // clock.
    CLOCK_SOURCE = MonotonicTicks;
  }
  void Open(const std::string &path) {
    INPUT_FILE_PTR = OpenIn(path);
    ASSERT_NE(INPUT_FILE_PTR, nullptr);
    INPUT_REC_SIZE = 2;
    // Comes from malloc because TearDown frees it. Longer records need more room, which is why
    // Record stores the pointer that getline returns.
    INPUT_REC = (unsigned char *)malloc(3);
    DrawFrame(true);
  }
  void Start(const std::string &bytes) {
    scratch.write("in", bytes);
    Open(scratch.path("in"));
  }
  // Reads and updates like the record loop; false at the end of input.
  bool Record() {
    Got got;
    INPUT_REC = records::getline(INPUT_REC, &INPUT_REC_SIZE, INPUT_FILE_PTR, SIZE_MAX, &INPUT_REC_LEN, &got);
    if (got != Got::kLine) return false;
    // Counted before the update, so that the count row already includes this record.
    ++NUMBER_OF_INPUT_REC;
    ProgressUpdate();
    return true;
  }
  void All() {
    while (Record()) {
    }
    ProgressSync();
  }
  // Looks at all 80 columns, so a block drawn outside the frame is counted too.
  int Blocks() {
    int n = 0;
    for (int x = 1; x <= 80; ++x) n += ConChar(x, kBarRow) == 0xDB;
    return n;
  }
  Scratch scratch;
};

TEST_F(Progress, FrameLayout) {
  Start("");
  const std::string rule = "             ╠══════════════════════════════════════════════════╣";
  std::string want[] = {
      "",
      "QUARNEL 2.0",
      "DATE LAST REVISED: Sep 14 1993",
      "",
      "",
      "PLEASE WAIT........",
      "             0%                                              100%",
      "             ╔═════╤════╤════╤════╤════╤════╤════╤════╤════╤════╗",
      kSide,
      "             ╠═════╧════╧════╧════╧════╧════╧════╧════╧════╧════╣",
      kSide,
      rule,
      kSide,
      rule,
      kSide,
      kSide,
      kSide,
      "             ╚══════════════════════════════════════════════════╝",
      "",
      "",
      "",
  };
  for (int y = 1; y <= 21; ++y) EXPECT_EQ(Shown(y), want[y - 1]) << "row " << y;
  EXPECT_EQ(ConCursorX(), 1);
  EXPECT_EQ(ConCursorY(), kParkRow);
  // An input without a record leaves the frame empty.
  All();
  EXPECT_EQ(Shown(kElapsedRow), kSide);
  EXPECT_EQ(Shown(kCountRow), kSide);
}

TEST_F(Progress, BarLengths) {
  Start("");
  // The bar has pct / 2 + 1 blocks, and none while pct / 2 is 0: 11 % gives 5 + 1 = 6. At 100 %
  // that is 51, one more than the 50 columns inside the frame.
  struct {
    int pct, blocks;
  } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 3}, {10, 6}, {11, 6}, {50, 26}, {51, 26}, {98, 50}, {99, 50}, {100, 51}};
  for (auto &c : cases) {
    // Without clearing, blocks from the case before could hide a bar that was drawn too short.
    clrscr();
    UpdateScreen(c.pct);
    EXPECT_EQ(Blocks(), c.blocks) << c.pct << "%";
    for (int x = kInnerLeft; x < kInnerLeft + c.blocks; ++x) EXPECT_EQ(ConChar(x, kBarRow), 0xDB) << c.pct << "% col " << x;
    if (c.blocks) {
      EXPECT_EQ(ConAttr(kInnerLeft, kBarRow) & 0x0F, 14);
    }
  }
}

TEST_F(Progress, TextsAfterEachRecordAndEstimatesWhenDue) {
  // Eight records of eight bytes: the first ends at exactly 12.5 %.
  std::string in;
  for (int i = 0; i < 8; ++i) in += "ABCDEF\r\n";
  Start(in);
  FAKE_TICKS = 1820;  // 100 seconds
  ASSERT_TRUE(Record());
  ProgressSync();
  EXPECT_EQ(Shown(kElapsedRow), WithText("Elapsed Time     1 Min  40 Sec"));
  // The first estimate is 19 times the elapsed time: 19 * 100 s = 1900 s, or 31 min 40 s.
  EXPECT_EQ(Inside(kEstimateRow), "Estimated Time   31 Min  40 Sec");
  EXPECT_EQ(Inside(kCountRow), "Number of input rec(s)        1");
  EXPECT_EQ(Blocks(), 7);  // 12 %: the bar has 7 blocks
  EXPECT_EQ(FRIST_FLAG, 1);
  EXPECT_EQ(TEN_FLAG, 0);
  // The cursor stays behind the estimate, the last text of that update.
  EXPECT_EQ(ConCursorY(), kEstimateRow);
  EXPECT_EQ(ConCursorX(), kInnerLeft + 31);

  FAKE_TICKS = 1092;
  // Five records are 62.5 %, still below the 65.5 % of the second estimate; the sixth passes it.
  // That estimate is twice the elapsed time, 2 * 60 s.
  for (int i = 2; i <= 6; ++i) ASSERT_TRUE(Record());  // 75 %
  ProgressSync();
  // The second estimate is shorter and leaves nothing of the first.
  EXPECT_EQ(Shown(kEstimateRow), WithText("Estimated Time   2 Min  0 Sec"));
  EXPECT_EQ(Inside(kElapsedRow), "Elapsed Time     1 Min  0 Sec");
  All();
  EXPECT_EQ(Blocks(), 51);
  EXPECT_EQ(Inside(kCountRow), "Number of input rec(s)        8");
  EXPECT_EQ(ConCursorY(), kCountRow);
}

// The update skips the exact computation where nothing can change; after
// every record the bar and the estimates must still be what it gives.
TEST_F(Progress, BarAndEstimatesFollowEveryRecord) {
  std::string in;
  // Records of 1 to 13 characters, every third ended by a bare line feed. The file has about 26000
  // bytes, so one record moves the share by less than 0.1 % and each limit is approached closely.
  for (int i = 0; i < 3000; ++i) in += std::string(1 + (i * 7919) % 13, 'x') + (i % 3 ? "\r\n" : "\n");
  Start(in);
  double size = (double)in.size();
  bool first = false, second = false;
  while (Record()) {
    // The share is narrowed to float before it is cut to a whole percentage or compared with the
    // limits.
    float share = (float)((double)InTell(INPUT_FILE_PTR) / size * 100.0);
    int pct = (int)share;
    int blocks = pct / 2 >= 1 ? pct / 2 + 1 : 0;
    ASSERT_EQ(Blocks(), blocks) << NUMBER_OF_INPUT_REC;
    // Once due, an estimate stays marked, so these only ever go from false to true.
    first = first || share >= 12.5;
    second = second || share >= 65.5;
    ASSERT_EQ(FRIST_FLAG, first ? 1 : 0) << NUMBER_OF_INPUT_REC;
    ASSERT_EQ(TEN_FLAG, second ? 1 : 0) << NUMBER_OF_INPUT_REC;
  }
  EXPECT_EQ(Blocks(), 51);
}

TEST_F(Progress, FirstEstimateNotDueBelowAnEighth) {
  // 12.4999 %, then 12.5001 %.
  std::string in(124998, 'x');
  in += "\nx\n";
  in += std::string(1000000 - in.size() - 1, 'y') + "\n";
  // Both shares cut to 12 %, so a check on the whole percentage could not tell the two records
  // apart.
  Start(in);
  FAKE_TICKS = 182;
  ASSERT_TRUE(Record());
  EXPECT_EQ(FRIST_FLAG, 0);
  ASSERT_TRUE(Record());
  EXPECT_EQ(FRIST_FLAG, 1);
}

// The only record takes the share from 0 to 100 %, past both limits in one update. The second
// estimate, 2 * 100 s, is the one left on the row.
TEST_F(Progress, OneRecordGivesBothEstimatesAtOnce) {
  Start("ABCDEFGHIJKLM\r\n");
  FAKE_TICKS = 1820;
  All();
  EXPECT_EQ(FRIST_FLAG, 1);
  EXPECT_EQ(TEN_FLAG, 1);
  EXPECT_EQ(Shown(kEstimateRow), WithText("Estimated Time   3 Min  20 Sec"));
  EXPECT_EQ(Blocks(), 51);
  EXPECT_EQ(ConChar(kFrameRight, kBarRow), 0xDB);  // the last block on the frame's side
}

TEST_F(Progress, LongTimesDoNotWrap) {
  Start("ABCDEFGHIJKLM\r\n");
  FAKE_TICKS = 72800;  // 4000 s: 19 times that is past 65535
  All();
  EXPECT_EQ(Inside(kElapsedRow), "Elapsed Time     66 Min  40 Sec");
  // The first estimate (1266 Min 40 Sec) is overwritten at once by the second.
  EXPECT_EQ(Inside(kEstimateRow), "Estimated Time   133 Min  20 Sec");
}

TEST_F(Progress, FirstEstimatePastSixteenBits) {
  // The share lies between 12.5 and 65.5 %, so the first estimate, 19 * 4000 s = 76000 s, stays
  // visible.
  std::string in = "ABCDEFG\n" + std::string(30, 'x') + "\n";  // 8 of 39 bytes: 20 %
  Start(in);
  FAKE_TICKS = 72800;
  ASSERT_TRUE(Record());
  ProgressSync();
  EXPECT_EQ(Inside(kEstimateRow), "Estimated Time   1266 Min  40 Sec");
}

TEST_F(Progress, NoStaleCharactersWhenATextShrinks) {
  Start("A\nB\nC\n");
  FAKE_TICKS = 1074;  // 59 s
  ASSERT_TRUE(Record());
  ProgressSync();
  EXPECT_EQ(Inside(kElapsedRow), "Elapsed Time     0 Min  59 Sec");
  FAKE_TICKS = 1092;
  ASSERT_TRUE(Record());
  ProgressSync();
  // This text is one character shorter than the last, so without blanking a second "c" would
  // remain at its end. Shown compares the whole row, blanks included.
  EXPECT_EQ(Shown(kElapsedRow), WithText("Elapsed Time     1 Min  0 Sec"));
}

TEST_F(Progress, UnknownLengthShowsNoShare) {
  std::string fifo = scratch.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a fifo normally blocks until the other end is opened, so the writer has to be another
  // process.
  pid_t writer = fork();
  if (writer == 0) {
    WriteFile(fifo, "ABC\nDEF\n");
    // Leaves without running the exit handlers or flushing the output buffers inherited from the
    // test program.
    _exit(0);
  }
  Open(fifo);
  FAKE_TICKS = 1820;
  All();
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(Blocks(), 0);
  EXPECT_EQ(FRIST_FLAG + TEN_FLAG, 0);
  EXPECT_EQ(Shown(kEstimateRow), kSide);
  EXPECT_EQ(Inside(kElapsedRow), "Elapsed Time     1 Min  40 Sec");
  EXPECT_EQ(Inside(kCountRow), "Number of input rec(s)        2");
}

TEST_F(Progress, FileThatGrowsKeepsTheBarInTheFrame) {
  Start("ABC\n");
  // The file grows from 4 to 28 bytes after it was opened. Measured against the old length that is
  // 700 %, which would give 351 blocks if the share were not limited.
  WriteFile(scratch.path("in"), "ABC\nDEFGHIJKLMNOPQRSTUVWXYZ\n");
  All();
  EXPECT_EQ(Blocks(), 51);
  for (int y = 1; y <= 25; ++y)
    for (int x = 66; x <= 80; ++x) EXPECT_EQ(ConChar(x, y), ' ') << x << "," << y;
}

TEST_F(Progress, NoClockEndsAbnormally) {
  Start("ABC\n");
  Ran r = RunInChild([this] {
    // Descriptor 1 in place of -1, so that the screen output reaches r.out.
    ConForTest(1, 25, true, true);
    clrscr();
    FAKE_TICKS = -1;
    // Registered so that the missing "Questions" below shows that the abnormal end skips the
    // closing message.
    ProcAtExit(Good_bye);
    Record();
    ProgressSync();
    return 0;
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("Processor time not available ! \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Questions"), std::string::npos);
  EXPECT_EQ(r.err, "Abnormal program termination\n");
}

}  // namespace
