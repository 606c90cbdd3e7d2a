// The text console: an 80x25 screen of character cells (code page 437
// codes) behind a VT terminal.
//
// Until the screen is cleared, text written to standard output goes
// straight out. clrscr() starts a screen model: from then on every write
// changes the model, and ConRefresh() sends the terminal only the cells that
// changed. ConLeave() brings the terminal up to date and goes back to plain
// output; anything that is not the progress screen (a message, standard
// error, the exit) leaves first.
//
// When standard output is not a usable terminal (not a tty, TERM unset or
// dumb, smaller than 80x21) no control sequence is ever written.
#pragma once

#include <cstddef>

struct text_info {
  unsigned char winleft, wintop, winright, winbottom;
  unsigned char attribute, normattr, currmode;
  unsigned char screenheight, screenwidth;
  unsigned char curx, cury;
};

enum { CURSOR_HIDDEN = 0, CURSOR_NORMAL = 2 };

// Light grey on black stands for the terminal's own default colours.
enum { DEFAULT_ATTR = 0x07 };

void ConInit();
bool ConSmart();

void gettextinfo(text_info *r);
void _setcursortype(int type);
void clrscr();
void gotoxy(int x, int y);
void textcolor(int color);
void textattr(int attr);
void putch(int c);

// Standard output, at the cursor.
void ConWrite(const void *p, size_t n);
void ConPuts(const char *s);
void ConPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

bool ConDirty();
void ConRefresh();
void ConLeave();

// Exit: leave, show the cursor, reset the colours.
void ConShutdown();
// The same from a signal handler: only write(2). After a stop the cursor
// is hidden again and the next refresh repaints the whole screen.
void ConRestoreAsync();
void ConResumeAsync();

// For tests: a smart console of rows x 80 whose terminal bytes go to fd
// (-1: nowhere), and a look at the model.
void ConForTest(int fd, int rows, bool utf8, bool color);
unsigned char ConChar(int x, int y);
unsigned char ConAttr(int x, int y);
int ConCursorX();
int ConCursorY();
bool ConModel();
