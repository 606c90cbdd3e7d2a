// Input files in text mode: every carriage return is dropped, a Ctrl-Z byte
// ends the input, and the position counts the bytes as stored.
#pragma once

#include <cstddef>

struct InFile;

// A name holding a NUL cannot be opened (EINVAL). With foldcase, a name that
// does not exist as written falls back to the one entry of its directory
// that matches it ignoring the case of a to z. nullptr and errno on failure.
InFile *InOpen(const char *name, size_t len, bool foldcase);
void InClose(InFile *f);

enum InStatus { IN_LINE, IN_FULL, IN_END, IN_ERROR, IN_INTR };

// Copy the next bytes into dst, up to a line feed (taken, not stored), room
// bytes, or the end of input. IN_FULL is given only when another byte of the
// line follows. IN_INTR: a read was cut short by an interrupt.
size_t InReadLine(InFile *f, unsigned char *dst, size_t room, InStatus *status);

long long InTell(const InFile *f);    // offset of the first byte not yet taken
long long InLength(const InFile *f);  // 0 when not a regular file
bool InError(const InFile *f);        // a read failed; errno is as it left it

// The name names the open file itself: another spelling, a symbolic or a
// hard link (same device and inode). false when it names no file.
bool InIsNamed(const InFile *f, const char *name, size_t len);

// Names equal when the letters a to z match A to Z; every other byte must
// be the same.
bool SameIgnoringCase(const char *a, size_t alen, const char *b, size_t blen);

// Called before each read of the file. For a pipe or a device that has no
// data yet, it is called again after the milliseconds it returns (-1: only
// when data comes) and after any signal. The progress screen hangs on this.
void InSetIdle(InFile *f, int (*idle)(void));
