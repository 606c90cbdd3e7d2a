// The text console: an 80x25 screen of character cells (code page 437
// codes) behind a VT terminal, and the stream that messages go to.
//
// Messages go to standard output, or to standard error once ConToStderr()
// says that standard output carries records. Until the screen is cleared,
// text goes straight out. clrscr() starts a screen model: from then on every
// write changes the model, and ConRefresh() sends the terminal only the cells
// that changed. ConLeave() brings the terminal up to date and goes back to
// plain output; anything that is not the progress screen (a message,
// standard error, the exit) leaves first.
//
// When the message stream is not a usable terminal (not a tty, TERM unset or
// dumb, smaller than 80x21) no control sequence is ever written.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace plat {

struct text_info {
  unsigned char winleft, wintop, winright, winbottom;
  unsigned char attribute, normattr, currmode;
  unsigned char screenheight, screenwidth;
  unsigned char curx, cury;
};

constexpr int kCursorHidden = 0, kCursorNormal = 2;

// Light grey on black stands for the terminal's own default colours.
constexpr unsigned char kDefaultAttr = 0x07;

void ConInit();
bool ConSmart();

// Text waits until it is known where messages go: ConToStderr(),
// ConRelease() or any ConLeave().
void ConHold();
void ConRelease();
// Messages, and the screen when standard error is a terminal and standard
// output is not, go to standard error from now on.
void ConToStderr();
// Messages are for standard error, as ConToStderr() says, but what is held
// waits still: standard output is to carry records, while standard error is
// yet to be checked against the job's files.
void ConHoldForStderr();
// Messages go to standard output after all: standard error is one of the
// job's files.
void ConToStdout();
// The same where standard error is the file the records go to: messages
// wait, and go out only at ConUnshare(), once the records are out and the
// run fails; ConSilence() drops them and says nothing more.
void ConShare();
void ConUnshare();
bool ConShared();
void ConSilence();

void gettextinfo(text_info *r);
void _setcursortype(int type);
void clrscr();
void gotoxy(int x, int y);
void textcolor(int color);
void textattr(int attr);
void putch(int c);

// Text at the cursor.
void ConWrite(const void *p, size_t n);
void ConPuts(const char *s);
// Outside text (a file name, a control line, an argument): written as it is,
// except on a terminal, where every byte of a control character, of an
// invisible or direction-changing one, or of what is not valid text in the
// locale is shown as '?'.
void ConWriteOutside(const void *p, size_t n);
// The errno of the first write to standard input, output or error (fd 0 to
// 2) that failed; 0 while none has.
int ConWriteError(int fd);
// Of the text p[0..len), the bytes of the whole characters of the locale
// that fit in max bytes.
size_t ConWholeText(const void *p, size_t len, size_t max);
// printf for messages: numbers as printf formats them (d, u, ld, lu, lld,
// llu, zu), every string argument outside text; %.*s writes exactly that many
// bytes, NULs included.
void ConPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ConVPrintf(const char *fmt, va_list ap);
// ConPrintf to standard error, wherever messages go; where standard error
// is the records' file, it waits with the messages held there.
void ConErrPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A perror-style line on standard error: prefix, ": ", the text of errno.
// Anything waiting for the console reaches it first.
void SysError(const char *prefix);

bool ConDirty();
void ConRefresh();
void ConLeave();

// Exit: leave, show the cursor, reset the colours.
void ConShutdown();
// The same from a signal handler: only write(2). After a stop the cursor is
// hidden again and the next refresh repaints the whole screen; after a resize
// it is painted again once the terminal is large enough, and not at all
// while it is smaller.
void ConRestoreAsync();
void ConResumeAsync();
void ConResizedAsync();

// For tests: a smart console of rows x 80 whose terminal bytes go to fd
// (-1: nowhere), and a look at the model.
void ConForTest(int fd, int rows, bool utf8, bool color);
unsigned char ConChar(int x, int y);
unsigned char ConAttr(int x, int y);
int ConCursorX();
int ConCursorY();
bool ConModel();

}  // namespace plat
