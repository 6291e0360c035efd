// A headless run without a script: the program runs in wall time, the screen's texts are
// printed whenever they change, and script commands typed on standard input act at once.
#pragma once

#include <atomic>
#include <string>

namespace sim {

class Device;
class Session;

// Runs until `stop` becomes true, standard input ends with `quit`, or the program ends;
// virtual time runs `speed` times as fast as the wall clock.
int RunLive(Session &session, std::atomic<bool> &stop, bool readStdin, double speed = 1.0);

// Lines from a handle of the host's files without blocking. It reads the handle itself, never
// through a buffered stream: lines held in a stream's buffer are invisible to a poll, and the
// second of two lines that came together would wait there for the next input.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    // One line if a whole one is there (or the last one without its newline once the input
    // has ended); false when none is ready, with *eof set once the input has ended.
    bool next(std::string *line, bool *eof);

  private:
    int fd_;
    std::string pending_;
    bool ended_ = false;
};

// Reads one line from standard input if one is ready; false when none is.
bool ReadyLine(std::string *line, bool *eof);
// Carries out one script command typed during a live run (input, set, screenshot, expect-…
// answered with "yes" or "no: why", get KEY, help, quit) and answers on standard output.
// `replayable` (if given) tells whether the line changes the device as a script line would
// replay it (input and set), so that a recording can keep it.
void ExecuteLiveCommand(Device &d, const std::string &line, bool *quit, bool *replayable = nullptr);
// The prompt shown before each typed line when standard input is a terminal.
void ShowPrompt();

} // namespace sim
