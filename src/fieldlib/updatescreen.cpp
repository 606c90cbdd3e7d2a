#include "fieldlib/fieldlib.h"
#include "platform/console.h"

void UpdateScreen(int pre) {
  int half = pre >> 1;
  if (half <= 0) return;
  textcolor(14);
  for (int Print_spot = 15; Print_spot <= 15 + half; ++Print_spot) {
    gotoxy(Print_spot, 9);
    putch(0xDB);
  }
  gotoxy(1, 21);
}
