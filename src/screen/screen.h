// The progress screen: the frame, the bar, the elapsed time and the
// fast-mode summary.
#pragma once

namespace screen {

// Draws the bar on its row for the percentage pre: pre / 2 + 1 blocks from
// the frame's inner left column, nothing below 2 %.
void UpdateScreen(int pre);

// Whole minutes and remaining seconds since the program started; it prints
// nothing, the fast-mode summary does.
void PrintTime(long *In_Min, long *In_Sec);

// Seconds in a tick count, and the split into minutes and seconds.
long long TickSeconds(long long ticks);
void SplitTime(long long seconds, long *min, long *sec);

// A clock reading; "Processor time not available" and abnormal termination
// when there is none.
long long ReadClock();

// The progress screen (progress.cpp).
// keys: standard input is the keyboard, which must then not echo.
void DrawFrame(bool keys);
void ProgressUpdate();
void ProgressUpdateAt(long long spot);  // with the input's position given
void ProgressTick();                    // the screen brought up to date, paced
void ProgressSync();
void FastSummary();

// The summary's lines for the fields that had empty or bad values; under
// --quiet, the one line of bad values let through (summary.cpp).
void TypedSummary();

}  // namespace screen
