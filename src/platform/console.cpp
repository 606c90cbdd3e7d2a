#include "platform/console.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

const int W = 80;
const int MAXH = 25;

struct Cell {
  unsigned char ch, attr;
  bool operator!=(const Cell &o) const { return ch != o.ch || attr != o.attr; }
};

int OUTFD = 1;
bool SMART;
bool UTF8;
bool COLOR = true;
int H = MAXH;

bool MODEL;               // the screen model is in charge
Cell SCREEN[MAXH][W];     // what the console holds
Cell SHOWN[MAXH][W];      // what the terminal was last sent
bool CLEAR_PENDING;       // the terminal has not been cleared yet
unsigned char CLEAR_ATTR;
bool CHANGED;             // SCREEN differs from SHOWN somewhere
int CX = 1, CY = 1;       // model cursor
unsigned char ATTR = DEFAULT_ATTR;

// What the terminal is in, as far as we know.
int TX, TY;               // 0: unknown
int TATTR = -1;
bool HIDDEN;              // we hid the cursor
bool COLOURED;            // the terminal may be in a colour of ours

std::string OUT;
volatile sig_atomic_t REPAINT;  // set after a stop: the terminal's screen is not ours

void Flush() {
  if (OUT.empty() || OUTFD < 0) {
    OUT.clear();
    return;
  }
  WriteFully(OUTFD, OUT.data(), OUT.size());
  OUT.clear();
}

// Code page 437 codes the program draws with, as UTF-8 and as ASCII.
struct Glyph {
  unsigned char code;
  const char *utf8;
  char ascii;
};
const Glyph GLYPHS[] = {
    {0xC9, "\u2554", '+'}, {0xBB, "\u2557", '+'}, {0xC8, "\u255A", '+'},
    {0xBC, "\u255D", '+'}, {0xCD, "\u2550", '='}, {0xBA, "\u2551", '|'},
    {0xCC, "\u2560", '+'}, {0xB9, "\u2563", '+'}, {0xD1, "\u2564", '+'},
    {0xCF, "\u2567", '+'}, {0xDB, "\u2588", '#'},
};

void PutGlyph(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) {
    OUT += (char)c;
    return;
  }
  for (const Glyph &g : GLYPHS) {
    if (g.code == c) {
      if (UTF8)
        OUT += g.utf8;
      else
        OUT += g.ascii;
      return;
    }
  }
  OUT += c == 0 ? ' ' : '?';
}

// PC colour numbers to ANSI ones: blue is 1 on a PC and 4 in ANSI.
const int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void PutAttr(unsigned char a) {
  if (!COLOR || a == DEFAULT_ATTR) {
    if (TATTR != DEFAULT_ATTR) OUT += "\x1b[0m";
    TATTR = DEFAULT_ATTR;
    return;
  }
  if (TATTR == a) return;
  int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  char seq[24];
  int n = snprintf(seq, sizeof seq, "\x1b[0");
  if (fg != 7) n += snprintf(seq + n, sizeof seq - n, ";%d", fg >= 8 ? 90 + ANSI[fg - 8] : 30 + ANSI[fg]);
  if (bg != 0) n += snprintf(seq + n, sizeof seq - n, ";%d", 40 + ANSI[bg]);
  snprintf(seq + n, sizeof seq - n, "m");
  OUT += seq;
  TATTR = a;
  COLOURED = true;
}

void MoveTo(int x, int y) {
  if (TX == x && TY == y) return;
  char seq[24];
  snprintf(seq, sizeof seq, "\x1b[%d;%dH", y, x);
  OUT += seq;
  TX = x;
  TY = y;
}

void Scroll() {
  memmove(&SCREEN[0][0], &SCREEN[1][0], sizeof(Cell) * W * (H - 1));
  for (int x = 0; x < W; ++x) SCREEN[H - 1][x] = {' ', ATTR};
  CY = H;
  CHANGED = true;
}

void Advance() {
  if (++CX > W) {
    CX = 1;
    if (++CY > H) Scroll();
  }
}

void Store(unsigned char c, unsigned char attr) {
  Cell &cell = SCREEN[CY - 1][CX - 1];
  if (cell.ch != c || cell.attr != attr) {
    cell = {c, attr};
    CHANGED = true;
  }
  Advance();
}

void ModelText(const unsigned char *p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if (c == '\n') {
      CX = 1;
      if (++CY > H) Scroll();
    } else if (c == '\r') {
      CX = 1;
    } else {
      // Text through standard output keeps the colours of the cells.
      Store(c, SCREEN[CY - 1][CX - 1].attr);
    }
  }
}

}  // namespace

void ConInit() {
  OUTFD = 1;
  MODEL = false;
  SMART = false;
  const char *term = getenv("TERM");
  struct winsize ws;
  if (isatty(1) && term && *term && strcmp(term, "dumb") != 0 &&
      ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 80 && ws.ws_row >= 21) {
    SMART = true;
    H = ws.ws_row < MAXH ? ws.ws_row : MAXH;
  }
  setlocale(LC_CTYPE, "");
  UTF8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char *nc = getenv("NO_COLOR");
  COLOR = !(nc && *nc);
}

void ConForTest(int fd, int rows, bool utf8, bool color) {
  OUTFD = fd;
  SMART = true;
  H = rows < MAXH ? rows : MAXH;
  UTF8 = utf8;
  COLOR = color;
  MODEL = false;
  HIDDEN = COLOURED = false;
  ATTR = DEFAULT_ATTR;
  CX = CY = 1;
  TATTR = -1;
  OUT.clear();
}

bool ConSmart() { return SMART; }

void gettextinfo(text_info *r) {
  memset(r, 0, sizeof *r);
  r->winleft = r->wintop = 1;
  r->winright = W;
  r->winbottom = (unsigned char)H;
  r->attribute = r->normattr = ATTR;
  r->currmode = 3;  // 80 column colour text
  r->screenheight = (unsigned char)H;
  r->screenwidth = W;
  r->curx = (unsigned char)CX;
  r->cury = (unsigned char)CY;
}

void _setcursortype(int type) {
  if (!SMART) return;
  bool hide = type == CURSOR_HIDDEN;
  if (hide == HIDDEN) return;
  HIDDEN = hide;
  OUT += hide ? "\x1b[?25l" : "\x1b[?25h";
  if (!MODEL) Flush();
}

void clrscr() {
  if (!SMART) return;
  MODEL = true;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) SCREEN[y][x] = {' ', ATTR};
  CLEAR_PENDING = true;
  CLEAR_ATTR = ATTR;
  CHANGED = true;
  CX = CY = 1;
}

void gotoxy(int x, int y) {
  if (x < 1 || x > W || y < 1 || y > H) return;
  CX = x;
  CY = y;
}

void textcolor(int color) { ATTR = (unsigned char)((ATTR & 0xF0) | (color & 0x0F)); }

void textattr(int attr) { ATTR = (unsigned char)attr; }

void putch(int c) {
  if (MODEL) {
    Store((unsigned char)c, ATTR);
    return;
  }
  char b = (char)c;
  ConWrite(&b, 1);
}

void ConWrite(const void *p, size_t n) {
  if (MODEL) {
    ModelText((const unsigned char *)p, n);
    return;
  }
  Flush();
  if (OUTFD >= 0) WriteFully(OUTFD, p, n);
}

void ConPuts(const char *s) { ConWrite(s, strlen(s)); }

void ConPrintf(const char *fmt, ...) {
  char small[256];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if ((size_t)n < sizeof small) {
    ConWrite(small, (size_t)n);
    return;
  }
  std::string big((size_t)n + 1, '\0');
  va_start(ap, fmt);
  vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  ConWrite(big.data(), (size_t)n);
}

bool ConDirty() { return MODEL && (CHANGED || REPAINT || TX != CX || TY != CY); }

void ConRefresh() {
  if (!MODEL) return;
  if (REPAINT) {
    REPAINT = 0;
    // Clear and send every cell; its attribute stands for what was there.
    CLEAR_PENDING = true;
    CLEAR_ATTR = DEFAULT_ATTR;
    CHANGED = true;
    TX = TY = 0;
    TATTR = -1;
  }
  if (CLEAR_PENDING) {
    TATTR = -1;
    PutAttr(CLEAR_ATTR);
    OUT += "\x1b[H\x1b[2J";
    TX = TY = 1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) SHOWN[y][x] = {' ', CLEAR_ATTR};
    CLEAR_PENDING = false;
  }
  if (CHANGED) {
    for (int y = 0; y < H; ++y) {
      if (memcmp(SCREEN[y], SHOWN[y], sizeof SCREEN[y]) == 0) continue;
      for (int x = 0; x < W; ++x) {
        const Cell &c = SCREEN[y][x];
        if (!(c != SHOWN[y][x])) continue;
        MoveTo(x + 1, y + 1);
        PutAttr(c.attr);
        PutGlyph(c.ch);
        SHOWN[y][x] = c;
        // Past the last column the terminal's cursor is in no sure place.
        if (++TX > W) TX = 0;
      }
    }
    CHANGED = false;
  }
  MoveTo(CX, CY);
  Flush();
}

void ConLeave() {
  if (!MODEL) return;
  ConRefresh();
  PutAttr(DEFAULT_ATTR);
  Flush();
  MODEL = false;
}

void ConShutdown() {
  ConLeave();
  if (!SMART) return;
  if (HIDDEN) OUT += "\x1b[?25h";
  if (COLOURED) OUT += "\x1b[0m";
  HIDDEN = COLOURED = false;
  Flush();
}

void ConRestoreAsync() {
  if (!SMART || OUTFD < 0) return;
  static const char seq[] = "\x1b[0m\x1b[?25h";
  (void)!write(OUTFD, seq, sizeof seq - 1);
}

void ConResumeAsync() {
  if (!SMART || OUTFD < 0) return;
  if (HIDDEN) (void)!write(OUTFD, "\x1b[?25l", 6);
  REPAINT = 1;
}

unsigned char ConChar(int x, int y) { return SCREEN[y - 1][x - 1].ch; }
unsigned char ConAttr(int x, int y) { return SCREEN[y - 1][x - 1].attr; }
int ConCursorX() { return CX; }
int ConCursorY() { return CY; }
bool ConModel() { return MODEL; }
