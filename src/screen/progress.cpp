#include <climits>
#include <cstdarg>
#include <cstring>

#include "screen/screen.h"
#include "screen/positions.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "quarnel/quarnel.h"

// The update after each record changes only the screen model; the texts
// that change with every record (elapsed time, count) are written into it
// when the terminal is about to see it, at most every kPaceMs, and before
// any message or the exit.

namespace screen {

namespace {

constexpr int kPaceMs = 50;
constexpr double kFirstDue = 12.5;   // per cent read when the first estimate is due
constexpr double kSecondDue = 65.5;  // and the second

plat::text_info Old;  // the console's state when the frame was drawn
long long FILE_SIZE;  // of the input, when the frame was drawn; 0 when unknown
float HOLD_SPOT;      // the share read, in per cent
long Min, Sec;        // the fast-mode summary's elapsed time

bool active;
bool stale;          // a record was done since the texts were last written
bool shown;          // the texts are on the screen
bool estimate_last;  // the latest update wrote an estimate: the cursor stays behind it
int est_x, est_y;
int last_pct;
long long last_refresh;
long long next_spot;  // below this position neither the bar nor an estimate can change

// A text from the frame's inner left column, blanking what a longer one
// left up to its inner right column; the cursor stays right behind the text.
__attribute__((format(printf, 2, 3))) void FrameText(int row, const char *fmt, ...) {
  plat::gotoxy(screen::kInnerLeft, row);
  va_list ap;
  va_start(ap, fmt);
  plat::ConVPrintf(fmt, ap);
  va_end(ap);
  int x = plat::ConCursorX(), y = plat::ConCursorY();
  for (int col = x; y == row && col <= screen::kInnerRight; ++col) plat::ConWrite(" ", 1);
  plat::gotoxy(x, y);
}

void Estimate(int factor) {
  long long tused = screen::TickSeconds(screen::ReadClock());
  tused = factor == 19 ? tused * 19 : (long long)((double)tused * 2.0);
  long m, s;
  screen::SplitTime(tused, &m, &s);
  FrameText(screen::kEstimateRow, "Estimated Time   %ld Min  %ld Sec", m, s);
  estimate_last = true;
  est_x = plat::ConCursorX();
  est_y = plat::ConCursorY();
}

void WriteTexts() {
  long m, s;
  screen::SplitTime(screen::TickSeconds(screen::ReadClock()), &m, &s);
  FrameText(screen::kElapsedRow, "Elapsed Time     %ld Min  %ld Sec", m, s);
  FrameText(screen::kCountRow, "Number of input rec(s)        %llu", qrn::NUMBER_OF_INPUT_REC);
  if (estimate_last) plat::gotoxy(est_x, est_y);
}

int Idle() {
  if (!stale && !shown && !plat::ConDirty()) return -1;
  long long now = plat::ClockMillis();
  long long wait = last_refresh + kPaceMs - now;
  if (wait > 0) return (int)wait;
  if (stale)
    ProgressSync();
  else if (shown)
    WriteTexts();  // the time goes on while a long line is read
  plat::ConRefresh();
  last_refresh = now;
  return shown ? kPaceMs : -1;
}

void Line(const char *s) {
  plat::ConPuts(s);
  plat::ConPuts("\n");
}

// A frame row: blanks up to the frame, its left end, the inner cells, its
// right end.
void FrameRow(unsigned char left, unsigned char fill, unsigned char tick, unsigned char right) {
  char row[screen::kFrameRight + 1];
  memset(row, ' ', screen::kFrameLeft - 1);
  row[screen::kFrameLeft - 1] = (char)left;
  for (int col = screen::kInnerLeft; col <= screen::kInnerRight; ++col)
    row[col - 1] = (char)(col % 5 == 0 && col >= 20 && col <= 60 ? tick : fill);
  row[screen::kFrameRight - 1] = (char)right;
  row[screen::kFrameRight] = 0;
  Line(row);
}

// The first position at which the share could reach pct, a little early:
// the share is rounded to a float, whose error at 100 % is some 1e-6 % of
// the length.
long long SpotBefore(double pct) {
  double spot = (double)FILE_SIZE * pct / 100.0 - (double)FILE_SIZE / 1e6 - 2;
  return spot < 0 ? 0 : (long long)spot;
}

// The next position worth the exact computation: the next whole percentage
// or the next estimate's threshold, whichever comes first.
void PlanNext(int pct) {
  double next = pct + 1;
  if (!qrn::FRIST_FLAG && next > kFirstDue) next = kFirstDue;
  if (!qrn::TEN_FLAG && next > kSecondDue && pct < kSecondDue) next = kSecondDue;
  next_spot = pct >= 100 ? LLONG_MAX : SpotBefore(next);
}

}  // namespace

void DrawFrame(bool keys) {
  plat::gettextinfo(&Old);  // nothing has changed the colours since the start
  FILE_SIZE = plat::InLength(qrn::INPUT_FILE_PTR);
  if (keys) plat::KbdRaw();  // keys typed during the run must not land on the screen
  plat::clrscr();
  plat::ConPuts("\n");
  plat::ConPuts(qrn::kTitleBlock);
  plat::ConPuts("\n\n");
  Line("PLEASE WAIT........");
  Line("             0%                                              100%");
  FrameRow(0xC9, 0xCD, 0xD1, 0xBB);
  FrameRow(0xBA, ' ', ' ', 0xBA);
  FrameRow(0xCC, 0xCD, 0xCF, 0xB9);
  FrameRow(0xBA, ' ', ' ', 0xBA);
  FrameRow(0xCC, 0xCD, 0xCD, 0xB9);
  FrameRow(0xBA, ' ', ' ', 0xBA);
  FrameRow(0xCC, 0xCD, 0xCD, 0xB9);
  for (int row = 15; row <= 17; ++row) FrameRow(0xBA, ' ', ' ', 0xBA);
  FrameRow(0xC8, 0xCD, 0xCD, 0xBC);
  plat::ConPuts("\n\n");

  active = true;
  stale = shown = estimate_last = false;
  last_pct = -1;
  next_spot = 0;
  HOLD_SPOT = 0;
  plat::InSetIdle(qrn::INPUT_FILE_PTR, Idle);
  plat::ConRefresh();
  last_refresh = plat::ClockMillis();
}

void ProgressUpdate() {
  // An input of unknown length (a pipe, a device) has no share to show.
  ProgressUpdateAt(FILE_SIZE > 0 ? plat::InTell(qrn::INPUT_FILE_PTR) : 0);
}

void ProgressUpdateAt(long long spot) {
  stale = true;
  estimate_last = false;
  if (FILE_SIZE <= 0) return;
  // Most records change nothing but the count: one comparison.
  if (spot < next_spot) return;
  HOLD_SPOT = (float)((double)spot / (double)FILE_SIZE * 100.0);
  // A file that grew while it was read must not push the bar off the frame.
  int pct = HOLD_SPOT >= 100 ? 100 : (int)HOLD_SPOT;
  if (pct != last_pct) {
    // The bar only grows and nothing else draws on its row, so drawing it
    // again for the same percentage would change nothing.
    screen::UpdateScreen(pct);
    plat::textattr(Old.attribute);
    last_pct = pct;
  }
  if (HOLD_SPOT >= kFirstDue && qrn::FRIST_FLAG == 0) {
    Estimate(19);
    qrn::FRIST_FLAG = 1;
  }
  if (HOLD_SPOT >= kSecondDue && qrn::TEN_FLAG == 0) {
    Estimate(2);
    qrn::TEN_FLAG = 1;
  }
  PlanNext(pct);
}

void ProgressTick() {
  if (active) Idle();
}

void ProgressSync() {
  if (!active || !stale) return;
  stale = false;
  shown = true;
  WriteTexts();
}

void FastSummary() {
  plat::ConPrintf("# of Input record(s)         --->  %llu\n", qrn::NUMBER_OF_INPUT_REC);
  screen::PrintTime(&Min, &Sec);
  plat::ConPrintf("Elapsed Time                 --->  %ld Minute(s) and %ld Second(s)\n", Min, Sec);
}

}  // namespace screen
