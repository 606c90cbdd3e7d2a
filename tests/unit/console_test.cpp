/*
 * Checks the console's screen model and the bytes it sends to the terminal. A Terminal gives the
 * console the write end of a pipe; the tests then print and move the cursor, look at the model
 * through Row, ConChar and ConAttr, and take what was sent with Sent. Output goes straight out
 * until clrscr starts the model, after which changes wait for ConRefresh or for leaving. The
 * console's state is global, so one Terminal may exist at a time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/console.h"
#include "unit.h"

using namespace plat;

namespace {

// A console whose terminal bytes can be read back.
class Terminal {
 public:
  explicit Terminal(bool utf8 = true, bool color = true, int rows = 25) {
    EXPECT_EQ(pipe(fd_), 0);
    // The write end stays open, so a blocking read would hang once the pipe is empty; this way it
    // fails and ends the loop in Sent.
    fcntl(fd_[0], F_SETFL, O_NONBLOCK);
    ConForTest(fd_[1], rows, utf8, color);
  }
  ~Terminal() {
    // Takes the pipe away from the console before its descriptors are closed.
    ConForTest(-1, 25, true, true);
    close(fd_[0]);
    close(fd_[1]);
  }
  // Empties the pipe, so each call gives only what was sent since the last one.
  std::string Sent() {
    std::string s;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd_[0], buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
    return s;
  }

 private:
  int fd_[2];
};

TEST(Console, PlainOutputUntilTheScreenIsCleared) {
  Terminal t;
  ConPuts("hello\n");
  EXPECT_EQ(t.Sent(), "hello\n");
  EXPECT_FALSE(ConModel());
}

TEST(Console, TextLandsAtTheCursor) {
  Terminal t;
  clrscr();
  gotoxy(5, 3);
  ConPuts("abc");
  gotoxy(81, 3);  // off the screen: ignored
  gotoxy(0, 1);
  gotoxy(2, 26);
  // The three moves above left the cursor in column 8, right after "abc".
  ConPuts("d");
  EXPECT_EQ(Row(3), "    abcd");
  EXPECT_EQ(ConCursorX(), 9);
  ConPuts("\nx");
  EXPECT_EQ(Row(4), "x");
}

TEST(Console, WrapsAtTheLastColumnAndScrollsAtTheBottom) {
  Terminal t;
  clrscr();
  gotoxy(79, 25);
  ConPuts("ABC");
  // A and B fill columns 79 and 80. C wraps below the last row, so the screen scrolls and their
  // row becomes 24.
  EXPECT_EQ(Row(24), std::string(78, ' ') + "AB");
  EXPECT_EQ(Row(25), "C");
  EXPECT_EQ(ConCursorY(), 25);
}

TEST(Console, OnlyTheBarCarriesAColour) {
  Terminal t;
  clrscr();
  textcolor(14);
  gotoxy(1, 1);
  putch(0xDB);
  gotoxy(1, 1);
  textattr(kDefaultAttr);
  ConPuts("x");  // standard output keeps the cell's colours
  EXPECT_EQ(ConChar(1, 1), 'x');
  EXPECT_EQ(ConAttr(1, 1), 0x0E);
}

TEST(Console, RefreshSendsOnlyWhatChanged) {
  Terminal t;
  clrscr();
  gotoxy(10, 5);
  ConPuts("12345");
  ConRefresh();
  std::string first = t.Sent();
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("\x1b[5;10H12345"), std::string::npos);

  gotoxy(10, 5);
  ConPuts("12399");
  ConRefresh();
  // Columns 10 to 12 still hold "123", so sending starts at column 13.
  EXPECT_EQ(t.Sent(), "\x1b[5;13H99");
  ConRefresh();
  EXPECT_EQ(t.Sent(), "");
}

TEST(Console, GlyphsFollowTheCharacterSet) {
  for (bool utf8 : {true, false}) {
    Terminal t(utf8);
    clrscr();
    // The casts are needed because these codes do not fit a signed char, and braces allow no
    // narrowing.
    const char frame[] = {(char)0xC9, (char)0xCD, (char)0xBA, 0};
    ConPuts(frame);
    textcolor(14);
    putch(0xDB);
    ConLeave();
    std::string sent = t.Sent();
    if (utf8)
      EXPECT_NE(sent.find("\u2554\u2550\u2551\x1b[0;93m\u2588"), std::string::npos) << sent;
    else
      EXPECT_NE(sent.find("+=|\x1b[0;93m#"), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b[0m");
  }
}

TEST(Console, NoColourMeansNoColourSequences) {
  Terminal t(true, false);
  clrscr();
  textcolor(14);
  putch(0xDB);
  ConLeave();
  EXPECT_EQ(t.Sent().find("93m"), std::string::npos);
}

TEST(Console, CursorAndColoursAreRestored) {
  Terminal t;
  _setcursortype(kCursorHidden);
  // Hiding the cursor is sent at once, with no refresh.
  EXPECT_EQ(t.Sent(), "\x1b[?25l");
  clrscr();
  textcolor(14);
  putch(0xDB);
  ConShutdown();
  std::string sent = t.Sent();
  EXPECT_NE(sent.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b[0m");
  EXPECT_FALSE(ConModel());
}

}  // namespace
