#include "platform/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

bool RAW;
struct termios SAVED, MINE;
int QUEUED = -1;
bool ENDED;

// 1: a byte can be read, 0: none within ms, -1: interrupted.
int Ready(int ms) {
  for (;;) {
    struct pollfd p = {0, POLLIN, 0};
    int r = poll(&p, 1, ms);
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return 1;  // let the read report it
    if (ProcInterrupted()) return -1;
  }
}

// The next byte, -1 at the end of input, -2 on an interrupt.
int Byte() {
  for (;;) {
    unsigned char b;
    ssize_t n = read(0, &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) {
      if (ProcInterrupted()) return -2;
      continue;
    }
    ENDED = true;
    return -1;
  }
}

// A byte that follows at once, as the rest of an escape sequence does.
int Follow() { return Ready(30) == 1 ? Byte() : -1; }

}  // namespace

void KbdRaw() {
  if (RAW || !isatty(0) || tcgetattr(0, &SAVED) != 0) return;
  struct termios t = SAVED;
  t.c_lflag &= ~(tcflag_t)(ECHO | ICANON);
  t.c_lflag |= ISIG;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed ahead must stay.
  MINE = t;
  if (tcsetattr(0, TCSANOW, &t) == 0) RAW = true;
}

void KbdRestore() {
  if (!RAW) return;
  tcsetattr(0, TCSANOW, &SAVED);
  RAW = false;
}

void KbdRestoreAsync() {
  if (RAW) tcsetattr(0, TCSANOW, &SAVED);
}

void KbdResumeAsync() {
  if (RAW) tcsetattr(0, TCSANOW, &MINE);
}

int KbdWait() {
  if (QUEUED >= 0 || ENDED) return 1;
  return Ready(-1) < 0 ? 0 : 1;
}

int getch() {
  if (QUEUED >= 0) {
    int c = QUEUED;
    QUEUED = -1;
    return c;
  }
  if (ENDED) return -1;
  int c = Byte();
  if (c == -2) return -1;
  if (c != 0x1B) return c;
  int next = Follow();
  if (next < 0) return 0x1B;
  if (next == '[') {
    // CSI: parameters and intermediates, then one final byte.
    int b;
    do b = Follow();
    while (b >= 0x20 && b < 0x40);
    QUEUED = b < 0 ? '[' : b;
    return 0;
  }
  if (next == 'O') {
    int b = Follow();
    QUEUED = b < 0 ? 'O' : b;
    return 0;
  }
  QUEUED = next;  // Alt and a key: the escape, then the key
  return 0x1B;
}
