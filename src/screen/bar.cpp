/*
 * Redraws the whole bar from its left end, leaving its colour set for the caller to reset.
 */
#include "screen/screen.h"
#include "screen/positions.h"
#include "platform/console.h"

namespace screen {

void UpdateScreen(int pre) {
  int half = pre >> 1;
  if (half <= 0) return;
  plat::textcolor(14);  // yellow
  // 50 gives half 25: columns 15 to 40.
  for (int Print_spot = kInnerLeft; Print_spot <= kInnerLeft + half; ++Print_spot) {
    plat::gotoxy(Print_spot, kBarRow);
    plat::putch(0xDB);
  }
  plat::gotoxy(1, kParkRow);
}

}  // namespace screen
