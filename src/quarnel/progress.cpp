#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fieldlib/fieldlib.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "quarnel/quarnel.h"

// The update after each record changes only the screen model; the texts
// that change with every record (elapsed time, count) are written into it
// when the terminal is about to see it, at most every PACE_MS, and before
// any message or the exit.

namespace {

const int PACE_MS = 50;

bool ACTIVE;
bool STALE;          // a record was done since the texts were last written
bool ESTIMATE_LAST;  // the latest update wrote an estimate: the cursor stays behind it
int EST_X, EST_Y;
int LAST_PCT;
long long LAST_REFRESH;
long long NEXT_SPOT;  // below this position neither the bar nor an estimate can change

const char BLANKS[] = "                                                  ";

// A text from column 15 of the row, blanking what a longer one left up to
// column 64; the cursor stays right behind the text.
__attribute__((format(printf, 2, 3))) void Text(int row, const char *fmt, ...) {
  char s[128];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(s, sizeof s, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (n >= (int)sizeof s) n = (int)sizeof s - 1;
  gotoxy(15, row);
  ConWrite(s, (size_t)n);
  int x = ConCursorX(), y = ConCursorY();
  if (n < 50) ConWrite(BLANKS, (size_t)(50 - n));
  gotoxy(x, y);
}

void Estimate(int factor) {
  long long tused = TickSeconds(ReadClock());
  tused = factor == 19 ? tused * 19 : (long long)((double)tused * 2.0);
  long m, s;
  SplitTime(tused, &m, &s);
  Text(13, "Estimated Time   %ld Min  %ld Sec", m, s);
  ESTIMATE_LAST = true;
  EST_X = ConCursorX();
  EST_Y = ConCursorY();
}

int Idle() {
  if (!STALE && !ConDirty()) return -1;
  long long now = ClockMillis();
  long long wait = LAST_REFRESH + PACE_MS - now;
  if (wait > 0) return (int)wait;
  ProgressSync();
  ConRefresh();
  LAST_REFRESH = now;
  return -1;
}

void Line(const char *s) {
  ConPuts(s);
  ConPuts("\n");
}

// A frame row: 13 blanks, the left end, 50 cells, the right end.
void FrameRow(unsigned char left, unsigned char fill, unsigned char tick, unsigned char right) {
  char row[13 + 52 + 1];
  memset(row, ' ', 13);
  row[13] = (char)left;
  for (int col = 15; col <= 64; ++col) row[col - 1] = (char)(col % 5 == 0 && col >= 20 && col <= 60 ? tick : fill);
  row[64] = (char)right;
  row[65] = 0;
  Line(row);
}

}  // namespace

void DrawFrame() {
  FILE_SIZE = InLength(INPUT_FILE_PTR);
  KbdRaw();  // keys typed during the run must not land on the screen
  clrscr();
  ConPuts("\n");
  ConPuts(TITLE_BLOCK);
  ConPuts("\n\n");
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
  ConPuts("\n\n");

  ACTIVE = true;
  STALE = ESTIMATE_LAST = false;
  LAST_PCT = -1;
  NEXT_SPOT = 0;
  InSetIdle(INPUT_FILE_PTR, Idle);
  ConRefresh();
  LAST_REFRESH = ClockMillis();
}

namespace {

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
  if (!FRIST_FLAG && next > 12.5) next = 12.5;
  if (!TEN_FLAG && next > 65.5 && pct < 65.5) next = 65.5;
  NEXT_SPOT = pct >= 100 ? LLONG_MAX : SpotBefore(next);
}

}  // namespace

void ProgressUpdate() {
  STALE = true;
  ESTIMATE_LAST = false;
  // An input of unknown length (a pipe, a device) has no share to show.
  if (FILE_SIZE <= 0) return;
  // Most records change nothing but the count: one comparison.
  long long spot = InTell(INPUT_FILE_PTR);
  if (spot < NEXT_SPOT) return;
  CURR_SPOT = spot;
  HOLD_SPOT = (float)((double)CURR_SPOT / (double)FILE_SIZE * 100.0);
  // A file that grew while it was read must not push the bar off the frame.
  int pct = HOLD_SPOT >= 100 ? 100 : (int)HOLD_SPOT;
  CURR_SPOT = pct;
  if (pct != LAST_PCT) {
    // The bar only grows and nothing else draws on its row, so drawing it
    // again for the same percentage would change nothing.
    UpdateScreen(pct);
    textattr(Old.attribute);
    LAST_PCT = pct;
  }
  if (HOLD_SPOT >= 12.5 && FRIST_FLAG == 0) {
    Estimate(19);
    FRIST_FLAG = 1;
  }
  if (HOLD_SPOT >= 65.5 && TEN_FLAG == 0) {
    Estimate(2);
    TEN_FLAG = 1;
  }
  PlanNext(pct);
}

void ProgressSync() {
  if (!ACTIVE || !STALE) return;
  STALE = false;
  long m, s;
  SplitTime(TickSeconds(ReadClock()), &m, &s);
  Text(11, "Elapsed Time     %ld Min  %ld Sec", m, s);
  Text(15, "Number of input rec(s)        %llu", NUMBER_OF_INPUT_REC);
  if (ESTIMATE_LAST) gotoxy(EST_X, EST_Y);
}

void FastSummary() {
  ConPrintf("# of Input record(s)         --->  %llu\n", NUMBER_OF_INPUT_REC);
  PrintTime(&Min, &Sec);
  ConPrintf("Elapsed Time                 --->  %ld Minute(s) and %ld Second(s)\n", Min, Sec);
}
