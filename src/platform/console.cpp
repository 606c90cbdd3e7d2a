#include "platform/console.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/calls.h"
#include "platform/keyboard.h"

namespace plat {

namespace {

constexpr int kWidth = 80;
constexpr int kMaxRows = 25;
constexpr int kMinRows = 21;  // the frame, and the rows below it that the end uses

struct Cell {
  unsigned char ch, attr;
  bool operator!=(const Cell &o) const { return ch != o.ch || attr != o.attr; }
};

// Everything the console knows, in one place, so that a test can start it
// afresh.
struct Console {
  int msgfd = 1;
  bool is_tty[3] = {};
  bool stuck[3] = {};  // a stream that took nothing for long after an interrupt
  int failed[3] = {};  // the errno of a stream's first failed write
  bool smart = false;
  bool utf8 = false;
  bool color = true;
  int rows = kMaxRows;       // of the model
  int term_rows = kMaxRows;  // of the terminal now
  bool holding = false;
  bool shared = false;  // standard error is where the records go: held until a failure
  std::string held;

  bool model = false;             // the screen model is in charge
  Cell screen[kMaxRows][kWidth];  // what the console holds
  Cell shown[kMaxRows][kWidth];   // what the terminal was last sent
  bool clear_pending = false;     // the terminal has not been cleared yet
  unsigned char clear_attr = kDefaultAttr;
  bool changed = false;           // screen differs from shown somewhere
  int cx = 1, cy = 1;             // model cursor
  unsigned char attr = kDefaultAttr;
  bool too_small = false;         // the terminal is smaller than the screen now

  // What the terminal is in, as far as we know.
  int tx = 0, ty = 0;  // 0: unknown
  int tattr = -1;
  bool hidden = false;    // we hid the cursor
  bool coloured = false;  // the terminal may be in a colour of ours

  std::string out;
  volatile sig_atomic_t repaint = 0;  // the terminal's screen is not ours: send it all again
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t away = 0;  // put in the background: the terminal is the shell's
};
Console con;

// A stream that cannot take messages loses them, not the job; one that
// took nothing for the time after an interrupt gets no more.
void Send(int fd, const char *p, size_t n) {
  if (fd < 0 || n == 0 || (fd <= 2 && con.stuck[fd])) return;
  Wrote w = WriteOut(fd, p, n, MayBlock(fd));
  if (w == Wrote::kDropped && fd <= 2) con.stuck[fd] = true;
  if (w == Wrote::kFailed && fd <= 2 && !con.failed[fd]) con.failed[fd] = errno ? errno : EIO;
}

void Flush() {
  // In the background nothing of the screen goes out; a return by fg
  // repaints it all.
  if (con.away) con.out.clear();
  if (!con.out.empty()) Send(con.msgfd, con.out.data(), con.out.size());
  con.out.clear();
}

bool Usable(int fd) {
  const char *term = getenv("TERM");
  struct winsize ws;
  if (fd > 2 || !con.is_tty[fd] || !term || !*term || strcmp(term, "dumb") == 0) return false;
  if (!InForeground(fd)) return false;  // started in the background: the shell's screen
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col < kWidth || ws.ws_row < kMinRows) return false;
  con.rows = ws.ws_row < kMaxRows ? ws.ws_row : kMaxRows;
  con.term_rows = ws.ws_row;
  return true;
}

// Code page 437 codes the program draws with, as UTF-8 and as ASCII.
struct Glyph {
  unsigned char code;
  const char *utf8;
  char ascii;
};
const Glyph kGlyphs[] = {
    {0xC9, "\u2554", '+'}, {0xBB, "\u2557", '+'}, {0xC8, "\u255A", '+'},
    {0xBC, "\u255D", '+'}, {0xCD, "\u2550", '='}, {0xBA, "\u2551", '|'},
    {0xCC, "\u2560", '+'}, {0xB9, "\u2563", '+'}, {0xD1, "\u2564", '+'},
    {0xCF, "\u2567", '+'}, {0xDB, "\u2588", '#'},
};

void PutGlyph(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) {
    con.out += (char)c;
    return;
  }
  for (const Glyph &g : kGlyphs) {
    if (g.code == c) {
      if (con.utf8)
        con.out += g.utf8;
      else
        con.out += g.ascii;
      return;
    }
  }
  con.out += c == 0 ? ' ' : '?';
}

// PC colour numbers to ANSI ones: blue is 1 on a PC and 4 in ANSI.
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void PutAttr(unsigned char a) {
  if (!con.color || a == kDefaultAttr) {
    if (con.tattr != kDefaultAttr) con.out += "\x1b[0m";
    con.tattr = kDefaultAttr;
    return;
  }
  if (con.tattr == a) return;
  int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  char seq[24];
  int n = snprintf(seq, sizeof seq, "\x1b[0");
  if (fg != 7) n += snprintf(seq + n, sizeof seq - n, ";%d", fg >= 8 ? 90 + kAnsi[fg - 8] : 30 + kAnsi[fg]);
  if (bg != 0) n += snprintf(seq + n, sizeof seq - n, ";%d", 40 + kAnsi[bg]);
  snprintf(seq + n, sizeof seq - n, "m");
  con.out += seq;
  con.tattr = a;
  con.coloured = true;
}

void MoveTo(int x, int y) {
  if (con.tx == x && con.ty == y) return;
  char seq[24];
  snprintf(seq, sizeof seq, "\x1b[%d;%dH", y, x);
  con.out += seq;
  con.tx = x;
  con.ty = y;
}

void Scroll() {
  memmove(&con.screen[0][0], &con.screen[1][0], sizeof(Cell) * kWidth * (con.rows - 1));
  for (int x = 0; x < kWidth; ++x) con.screen[con.rows - 1][x] = {' ', con.attr};
  con.cy = con.rows;
  con.changed = true;
}

void Advance() {
  if (++con.cx > kWidth) {
    con.cx = 1;
    if (++con.cy > con.rows) Scroll();
  }
}

void Store(unsigned char c, unsigned char a) {
  Cell &cell = con.screen[con.cy - 1][con.cx - 1];
  if (cell.ch != c || cell.attr != a) {
    cell = {c, a};
    con.changed = true;
  }
  Advance();
}

void ModelText(const unsigned char *p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if (c == '\n') {
      con.cx = 1;
      if (++con.cy > con.rows) Scroll();
    } else if (c == '\r') {
      con.cx = 1;
    } else {
      // Text through standard output keeps the colours of the cells.
      Store(c, con.screen[con.cy - 1][con.cx - 1].attr);
    }
  }
}

// Characters that show nothing or turn the direction of what follows: a
// name holding them reads as another name.
bool Invisible(wchar_t wc) {
  return (wc >= 0x200B && wc <= 0x200F) || (wc >= 0x202A && wc <= 0x202E) || (wc >= 0x2066 && wc <= 0x2069) ||
         wc == 0xFEFF;
}

// Outside text as a terminal may be sent it.
std::string Safe(const unsigned char *p, size_t n) {
  std::string s;
  mbstate_t st{};
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      s += p[i] < 0x20 || p[i] == 0x7F ? '?' : (char)p[i];
      ++i;
      continue;
    }
    wchar_t wc;
    size_t k = mbrtowc(&wc, (const char *)p + i, n - i, &st);
    if (k == (size_t)-1 || k == (size_t)-2 || k == 0) {
      s += '?';
      st = mbstate_t{};
      ++i;
      continue;
    }
    bool control = iswcntrl((wint_t)wc) || (wc >= 0x80 && wc < 0xA0) || Invisible(wc);
    if (control)
      s.append(k, '?');
    else
      s.append((const char *)p + i, k);
    i += k;
  }
  return s;
}

void CheckSize() {
  con.resized = 0;
  struct winsize ws;
  if (ioctl(con.msgfd, TIOCGWINSZ, &ws) != 0) return;
  con.too_small = ws.ws_col < kWidth || ws.ws_row < kMinRows;
  con.term_rows = ws.ws_row;
  if (!con.too_small) con.repaint = 1;
}

}  // namespace

void ConInit() {
  con = Console();
  for (int fd = 0; fd <= 2; ++fd) con.is_tty[fd] = isatty(fd);
  setlocale(LC_CTYPE, "");
  con.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char *nc = getenv("NO_COLOR");
  con.color = !(nc && *nc);
  con.smart = Usable(1);
}

void ConForTest(int fd, int nrows, bool u, bool c) {
  con = Console();
  con.msgfd = fd;
  con.smart = true;
  con.rows = con.term_rows = nrows < kMaxRows ? nrows : kMaxRows;
  con.utf8 = u;
  con.color = c;
}

bool ConSmart() { return con.smart; }

void ConHold() {
  if (con.msgfd == 1) con.holding = true;
}

void ConRelease() {
  if (!con.holding || con.shared) return;
  con.holding = false;
  Send(con.msgfd, con.held.data(), con.held.size());
  con.held.clear();
}

namespace {

// Messages to fd from now on; the screen only where standard output, should
// it carry records, is no terminal.
void MessagesTo(int fd) {
  if (con.msgfd == fd) return;
  bool hide = con.hidden;
  if (con.hidden) {
    // Standard output's terminal gets its cursor back before any record.
    con.out += "\x1b[?25h";
    Flush();
    con.hidden = false;
  }
  con.msgfd = fd;
  con.smart = fd == 2 ? !con.is_tty[1] && Usable(2) : Usable(1);
  if (hide) _setcursortype(kCursorHidden);
}

}  // namespace

void ConToStderr() {
  MessagesTo(2);
  ConRelease();
}

void ConHoldForStderr() { MessagesTo(2); }

void ConToStdout() {
  MessagesTo(1);
  ConRelease();
}

int ConWriteError(int fd) { return fd >= 0 && fd <= 2 ? con.failed[fd] : 0; }

size_t ConWholeText(const void *p, size_t len, size_t max) {
  const unsigned char *s = (const unsigned char *)p;
  if (max >= len) return len;
  mbstate_t st{};
  size_t at = 0;
  while (at < max) {
    size_t k = s[at] < 0x80 ? 1 : mbrtowc(nullptr, (const char *)s + at, len - at, &st);
    if (k == (size_t)-1 || k == (size_t)-2 || k == 0) {
      st = mbstate_t{};
      k = 1;  // a byte that is no text is a piece of its own
    }
    if (at + k > max) break;
    at += k;
  }
  return at;
}

void ConShare() {
  con.shared = true;
  ConToStderr();
  con.holding = true;
  con.held.reserve(4096);  // the summary and the closing lines need no allocation
}

void ConUnshare() {
  if (!con.shared) return;
  con.shared = false;
  ConRelease();
}

bool ConShared() { return con.shared; }

void ConSilence() {
  con.shared = con.holding = false;
  con.held.clear();
  con.msgfd = -1;
  con.smart = false;
}

void gettextinfo(text_info *r) {
  memset(r, 0, sizeof *r);
  r->winleft = r->wintop = 1;
  r->winright = kWidth;
  r->winbottom = (unsigned char)con.rows;
  r->attribute = r->normattr = con.attr;
  r->currmode = 3;  // 80 column colour text
  r->screenheight = (unsigned char)con.rows;
  r->screenwidth = kWidth;
  r->curx = (unsigned char)con.cx;
  r->cury = (unsigned char)con.cy;
}

void _setcursortype(int type) {
  if (!con.smart) return;
  bool hide = type == kCursorHidden;
  if (hide == con.hidden) return;
  con.hidden = hide;
  con.out += hide ? "\x1b[?25l" : "\x1b[?25h";
  if (!con.model) Flush();
}

void clrscr() {
  if (!con.smart) return;
  con.model = true;
  for (int y = 0; y < con.rows; ++y)
    for (int x = 0; x < kWidth; ++x) con.screen[y][x] = {' ', con.attr};
  con.clear_pending = true;
  con.clear_attr = con.attr;
  con.changed = true;
  con.cx = con.cy = 1;
}

void gotoxy(int x, int y) {
  if (x < 1 || x > kWidth || y < 1 || y > con.rows) return;
  con.cx = x;
  con.cy = y;
}

void textcolor(int c) { con.attr = (unsigned char)((con.attr & 0xF0) | (c & 0x0F)); }

void textattr(int a) { con.attr = (unsigned char)a; }

void putch(int c) {
  if (con.model) {
    Store((unsigned char)c, con.attr);
    return;
  }
  char b = (char)c;
  ConWrite(&b, 1);
}

void ConWrite(const void *p, size_t n) {
  if (con.model) {
    ModelText((const unsigned char *)p, n);
  } else if (con.holding) {
    con.held.append((const char *)p, n);
  } else {
    Flush();
    Send(con.msgfd, (const char *)p, n);
  }
}

void ConPuts(const char *s) { ConWrite(s, strlen(s)); }

void ConWriteOutside(const void *p, size_t n) {
  if (!con.model && con.msgfd >= 0 && con.msgfd <= 2 && con.is_tty[con.msgfd]) {
    std::string s = Safe((const unsigned char *)p, n);
    ConWrite(s.data(), s.size());
  } else {
    ConWrite(p, n);
  }
}

void ConPrintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  ConVPrintf(fmt, ap);
  va_end(ap);
}

void ConErrPrintf(const char *fmt, ...) {
  ConLeave();
  int was = con.msgfd;
  if (!con.shared && was >= 0) con.msgfd = 2;
  va_list ap;
  va_start(ap, fmt);
  ConVPrintf(fmt, ap);
  va_end(ap);
  con.msgfd = was;
}

void ConVPrintf(const char *fmt, va_list ap) {
  const char *lit = fmt;
  const char *p = fmt;
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    ConWrite(lit, (size_t)(p - lit));
    ++p;
    bool star = p[0] == '.' && p[1] == '*';
    if (star) p += 2;
    int longs = 0;
    while (*p == 'l') ++longs, ++p;
    bool size = *p == 'z';
    if (size) ++p;
    char conv = *p ? *p++ : '%';
    lit = p;
    char num[32];
    if (conv == 's') {
      size_t n = star ? (size_t)va_arg(ap, int) : 0;
      const char *s = va_arg(ap, const char *);
      ConWriteOutside(s, star ? n : strlen(s));
    } else if (conv == 'd') {
      long long v = longs >= 2 ? va_arg(ap, long long) : longs == 1 ? va_arg(ap, long) : va_arg(ap, int);
      ConWrite(num, (size_t)snprintf(num, sizeof num, "%lld", v));
    } else if (conv == 'u') {
      unsigned long long v = size        ? va_arg(ap, size_t)
                             : longs >= 2 ? va_arg(ap, unsigned long long)
                             : longs == 1 ? va_arg(ap, unsigned long)
                                          : va_arg(ap, unsigned);
      ConWrite(num, (size_t)snprintf(num, sizeof num, "%llu", v));
    } else {
      ConWrite("%", 1);
    }
  }
  ConWrite(lit, (size_t)(p - lit));
}

void SysError(const char *prefix) {
  int err = errno;
  ConLeave();
  // No allocation: this may be the report of memory running out.
  const char *text = strerror(err);
  Send(2, prefix, strlen(prefix));
  Send(2, ": ", 2);
  Send(2, text, strlen(text));
  Send(2, "\n", 1);
  errno = err;
}

namespace {

// The terminal is ours again: the cursor as we had it, the whole screen
// sent anew at the next refresh, the keys without echo again.
void ComeBack() {
  con.away = 0;
  KbdResumeAsync();
  if (con.hidden) (void)!write(con.msgfd, "\x1b[?25l", 6);
  con.repaint = 1;
  con.resized = 1;  // it may have changed while we were stopped
}

}  // namespace

bool ConDirty() { return con.model && (con.changed || con.repaint || con.resized || con.tx != con.cx || con.ty != con.cy); }

void ConRefresh() {
  if (!con.model) return;
  if (con.away) {
    if (!InForeground(con.msgfd)) return;  // still in the background
    ComeBack();
  }
  if (con.resized) CheckSize();
  if (con.too_small) return;  // nothing drawn until it is large enough again
  if (con.repaint) {
    con.repaint = 0;
    // Clear and send every cell; its attribute stands for what was there.
    con.clear_pending = true;
    con.clear_attr = kDefaultAttr;
    con.changed = true;
    con.tx = con.ty = 0;
    con.tattr = -1;
  }
  if (con.clear_pending) {
    con.tattr = -1;
    PutAttr(con.clear_attr);
    con.out += "\x1b[H\x1b[2J";
    con.tx = con.ty = 1;
    for (int y = 0; y < con.rows; ++y)
      for (int x = 0; x < kWidth; ++x) con.shown[y][x] = {' ', con.clear_attr};
    con.clear_pending = false;
  }
  int visible = con.rows < con.term_rows ? con.rows : con.term_rows;
  if (con.changed) {
    for (int y = 0; y < visible; ++y) {
      if (memcmp(con.screen[y], con.shown[y], sizeof con.screen[y]) == 0) continue;
      for (int x = 0; x < kWidth; ++x) {
        const Cell &c = con.screen[y][x];
        if (!(c != con.shown[y][x])) continue;
        MoveTo(x + 1, y + 1);
        PutAttr(c.attr);
        PutGlyph(c.ch);
        con.shown[y][x] = c;
        // Past the last column the terminal's cursor is in no sure place.
        if (++con.tx > kWidth) con.tx = 0;
      }
    }
    con.changed = false;
  }
  if (con.cy <= con.term_rows) MoveTo(con.cx, con.cy);
  Flush();
}

void ConLeave() {
  if (con.model) {
    ConRefresh();
    PutAttr(kDefaultAttr);
    Flush();
    con.model = false;
  }
  ConRelease();
}

void ConShutdown() {
  ConLeave();
  if (!con.smart) return;
  if (con.hidden) con.out += "\x1b[?25h";
  if (con.coloured) con.out += "\x1b[0m";
  con.hidden = con.coloured = false;
  Flush();
}

void ConRestoreAsync() {
  if (!con.smart || con.msgfd < 0 || con.away || !InForeground(con.msgfd)) return;
  static const char seq[] = "\x1b[0m\x1b[?25h";
  (void)!write(con.msgfd, seq, sizeof seq - 1);
}

// After a stop the terminal is ours only once we are in its foreground:
// by fg at once, by bg at a later fg, which sends no signal and is seen
// at the next refresh.
void ConResumeAsync() {
  if (!con.smart || con.msgfd < 0) return;
  con.away = 1;
  if (InForeground(con.msgfd)) ComeBack();
}

void ConResizedAsync() { con.resized = 1; }

unsigned char ConChar(int x, int y) { return con.screen[y - 1][x - 1].ch; }
unsigned char ConAttr(int x, int y) { return con.screen[y - 1][x - 1].attr; }
int ConCursorX() { return con.cx; }
int ConCursorY() { return con.cy; }
bool ConModel() { return con.model; }

}  // namespace plat
