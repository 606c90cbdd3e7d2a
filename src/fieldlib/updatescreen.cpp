/*
 * Draws the bar afresh from its left column, erasing nothing, then parks the cursor.
 */
#include "fieldlib/fieldlib.h"
#include "fieldlib/layout.h"
#include "platform/console.h"

namespace fld {

void UpdateScreen(int pre) {
  int half = pre >> 1;
  if (half <= 0) return;
  plat::textcolor(14);  // yellow
  // A pre of 10 fills columns 15 to 20.
  for (int Print_spot = kInnerLeft; Print_spot <= kInnerLeft + half; ++Print_spot) {
    plat::gotoxy(Print_spot, kBarRow);
    plat::putch(0xDB);
  }
  plat::gotoxy(1, kParkRow);
}

}  // namespace fld
