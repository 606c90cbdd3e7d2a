// Helpers shared by the tests: scratch directories, files, running the
// program in a child process.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Ran {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// A fresh directory, removed with everything in it when the object goes.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::string &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  void write(const std::string &name, const std::string &bytes) const;
  std::string read(const std::string &name) const;
  bool exists(const std::string &name) const;

 private:
  std::string dir_;
};

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &bytes);

// Runs argv in dir with stdin fed from input (or /dev/null when none).
Ran RunProgram(const std::vector<std::string> &argv, const std::string &dir,
               const std::string *input = nullptr);

// In a child between fork and exec: every signal as a new process from a
// shell has it, whatever the tests set for themselves.
void DefaultSignals();

// A program started in the background; Finish reads its output to the end
// and waits for it.
struct Child {
  int pid = -1, out = -1, err = -1, in = -1;
};
// With keep_stdin, standard input is a pipe that stays open, and empty,
// until Finish.
Child StartProgram(const std::vector<std::string> &argv, const std::string &dir, bool keep_stdin = false);
Ran Finish(Child &c);

// Runs fn in a child process whose standard output and error are captured;
// fn ends the process itself or returns its status.
Ran RunInChild(const std::function<int()> &fn);

// The program's fixed texts.
extern const std::string TITLE;    // title block and "PLEASE WAIT"
extern const std::string CLOSING;  // closing message
std::string Summary(unsigned long long records);  // fast-mode lines, 0 seconds

// Elapsed times in the summary lines made 0, so timing cannot fail a test.
std::string NoTimes(std::string s);
