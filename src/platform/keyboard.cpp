#include "platform/keyboard.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/calls.h"

namespace plat {

namespace {

bool raw;                        // saved holds the modes found, mine ours
volatile sig_atomic_t applied;   // our modes are on the terminal now
struct termios saved, mine;
int queued = -1;
bool ended;

// 1: a byte can be read, 0: none within ms (or another signal came), -1:
// interrupted.
int Ready(int ms) {
  for (;;) {
    Woke w = Wait(0, POLLIN, ms);
    if (w == Woke::kReady) return 1;
    if (w == Woke::kInterrupt) return -1;
    if (ms >= 0) return 0;
  }
}

// The next byte, -1 at the end of input, -2 on an interrupt.
int Byte() {
  unsigned char b;
  for (;;) {
    if (Ready(-1) < 0) return -2;
    ssize_t n = Retry([&] { return read(0, &b, 1); });
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) return -2;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;  // left non-blocking
    ended = true;
    return -1;
  }
}

// A byte that follows at once, as the rest of an escape sequence does.
int Follow() { return Ready(30) == 1 ? Byte() : -1; }

// The bytes that follow a UTF-8 lead byte.
int Continuations(int lead) { return lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1; }

}  // namespace

void KbdRaw() {
  // A job in the background leaves the terminal's modes to the shell.
  if (raw || !isatty(0) || !InForeground(0) || tcgetattr(0, &saved) != 0) return;
  struct termios t = saved;
  t.c_lflag &= ~(tcflag_t)(ECHO | ICANON);
  t.c_lflag |= ISIG;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed ahead must stay.
  mine = t;
  if (tcsetattr(0, TCSANOW, &t) != 0) return;
  raw = true;
  applied = true;
}

void KbdRestore() {
  KbdRestoreAsync();
  raw = false;
}

// Only while ours are in force, and never from the background: there the
// shell has its own, and changing them would stop the job.
void KbdRestoreAsync() {
  if (applied && InForeground(0) && tcsetattr(0, TCSANOW, &saved) == 0) applied = false;
}

void KbdResumeAsync() {
  if (raw && !applied && InForeground(0) && tcsetattr(0, TCSANOW, &mine) == 0) applied = true;
}

int KbdWait() {
  if (queued >= 0 || ended) return 1;
  return Ready(-1) < 0 ? 0 : 1;
}

int getch() {
  if (queued >= 0) {
    int c = queued;
    queued = -1;
    return c;
  }
  if (ended) return -1;
  int c = Byte();
  if (c == -2) return -1;
  if (c >= 0xC2 && c <= 0xF4) {
    // One letter, however many bytes it takes.
    for (int i = Continuations(c); i > 0; --i) {
      int b = Follow();
      if (b < 0) break;
      if (b < 0x80 || b > 0xBF) {  // not part of it after all: the next key
        queued = b;
        break;
      }
    }
    return c;
  }
  if (c != 0x1B) return c;
  int next = Follow();
  if (next < 0) return 0x1B;
  if (next == '[') {
    // CSI: parameters and intermediates, then one final byte.
    int b;
    do b = Follow();
    while (b >= 0x20 && b < 0x40);
    queued = b < 0 ? '[' : b;
    return 0;
  }
  if (next == 'O') {
    int b = Follow();
    queued = b < 0 ? 'O' : b;
    return 0;
  }
  queued = next;  // Alt and a key: the escape, then the key
  return 0x1B;
}

}  // namespace plat
