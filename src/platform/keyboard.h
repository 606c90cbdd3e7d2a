// The keyboard: key codes from standard input, without echo.
#pragma once

namespace plat {

// While standard input is a terminal: no echo, no line buffering, Ctrl-C
// still interrupts. KbdRestore puts back what KbdRaw found.
void KbdRaw();
void KbdRestore();
void KbdRestoreAsync();
void KbdResumeAsync();  // after a stop: the mode of KbdRaw again

// Block until a key code is waiting or standard input has ended (1), or an
// interrupt came (0). Never spins.
int KbdWait();

// One code, without echo. A key that arrives as an escape sequence (a cursor
// or function key) gives two codes: 0, then its last byte; a letter of
// several bytes (UTF-8) gives one. -1 at the end of input.
int getch();

}  // namespace plat
