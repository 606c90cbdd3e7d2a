// Running the built program on jobs in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

class E2E : public ::testing::Test {
 protected:
  // Runs quarnel with args in the scratch directory.
  Ran Quarnel(const std::vector<std::string> &args, const std::string *input = nullptr) {
    std::vector<std::string> argv = {QUARNEL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, s.dir(), input);
  }
  // A bash script in the scratch directory; $Q is the program.
  Ran Sh(const std::string &script, const std::string *input = nullptr) {
    setenv("Q", QUARNEL_BIN, 1);
    return RunProgram({"/bin/bash", "-c", script}, s.dir(), input);
  }
  // A job: control lines for in.txt and out.txt, then the field lines.
  Ran Job(const std::string &fields, const std::string &input, const std::vector<std::string> &opts = {}) {
    s.write("job.ctl", "in.txt\r\nout.txt\r\n" + fields);
    s.write("in.txt", input);
    std::vector<std::string> args = {"job.ctl"};
    args.insert(args.end(), opts.begin(), opts.end());
    return Quarnel(args);
  }
  // What a completed run of n records prints.
  static std::string Done(unsigned long long n) { return TITLE + Summary(n) + CLOSING; }
  // What a refused run prints: the message, then the closing message.
  static std::string Refused(const std::string &msg) { return TITLE + msg + CLOSING; }

  Scratch s;
};

#define EXPECT_RAN(r, status_, out_, err_)      \
  do {                                          \
    EXPECT_EQ((r).status, status_);             \
    EXPECT_EQ(NoTimes((r).out), out_);          \
    EXPECT_EQ((r).err, err_);                   \
  } while (0)
