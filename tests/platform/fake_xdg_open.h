// A fake xdg-open for the tests of opening addresses: a script in a folder of
// the test's own that writes its argument count and arguments to a file, its
// environment to another, and adds a line to a log of every start. Put its
// folder first on PATH (here, or in a started program's environment) and read
// back what each start was given.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace fenzo_test {

class FakeXdgOpen {
 public:
  // Writes the script into `dir` (which must exist); 0 when it cannot.
  bool Install(const std::string& dir) {
    dir_ = dir;
    out_ = dir + "/xdg-open-args.txt";
    const std::string script = dir + "/xdg-open";
    FILE* f = std::fopen(script.c_str(), "wb");
    if (!f) return false;
    std::fputs(
        "#!/bin/sh\n"
        "printf '%s|%s\\n' \"$#\" \"$1\" >> \"$FAKE_XDG_OUT.log\"\n"
        "env > \"$FAKE_XDG_OUT.env\"\n"
        "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$FAKE_XDG_OUT.tmp\"\n"
        "mv \"$FAKE_XDG_OUT.tmp\" \"$FAKE_XDG_OUT\"\n",
        f);
    std::fclose(f);
    return chmod(script.c_str(), 0755) == 0;
  }

  // PATH with the fake first, and where the fake writes: the environment a
  // program needs to start it.
  std::string Path(const std::string& oldPath) const { return dir_ + ":" + oldPath; }
  const std::string& OutputFile() const { return out_; }

  // Every start since the last ClearLog, one line each: "COUNT|FIRST ARGUMENT".
  std::string Log() const { return ReadAll(out_ + ".log"); }
  void ClearLog() const { std::remove((out_ + ".log").c_str()); }

  // The environment of the last start, one NAME=VALUE a line (read once
  // Received has seen that start).
  std::string Environment() const { return ReadAll(out_ + ".env"); }

  // What the last start was given ("COUNT\nARG\n..."), waiting for it to
  // finish; "" when it never ran. The record is removed, so the next call
  // sees only a later start.
  std::string Received(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      if (FILE* f = std::fopen(out_.c_str(), "rb")) {
        std::string got;
        for (int c; (c = std::fgetc(f)) != EOF;) got += static_cast<char>(c);
        std::fclose(f);
        std::remove(out_.c_str());
        return got;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
  }

 private:
  static std::string ReadAll(const std::string& path) {
    std::string got;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      for (int c; (c = std::fgetc(f)) != EOF;) got += static_cast<char>(c);
      std::fclose(f);
    }
    return got;
  }

  std::string dir_, out_;
};

}  // namespace fenzo_test
