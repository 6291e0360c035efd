// The input given in the window, written as scenario script lines as it comes, so that a
// session can be replayed headless (dgsim --script FILE) or turned into a scenario test.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "models/input.h"

namespace sim::window {

// "key Y", "key ENTER", "key 0xD1": the script word that gives this code back.
std::string KeyLine(uint16_t code);
// "pen down 10 20", "pen up 10 20 1" (the contact only when it is not 0).
std::string PenLine(const PenPoint &p);
// "run 1.3" for the virtual time between two inputs, to a tenth of a second; empty below that.
std::string RunLine(uint64_t gapUs);

class Recorder {
  public:
    std::string open(const std::string &path); // empty, or why the file cannot be written
    [[nodiscard]] bool active() const { return out_.is_open(); }
    void key(uint16_t code, uint64_t uptimeUs) { line(KeyLine(code), uptimeUs); }
    // A key as the second entry kind ("keyevent other:SPACE") or as a single key event
    // ("single key ESC").
    void otherKey(uint16_t code, uint64_t uptimeUs) {
        line("keyevent other:" + KeyLine(code).substr(4), uptimeUs);
    }
    void singleKey(uint16_t code, uint64_t uptimeUs) {
        line("single key " + KeyLine(code).substr(4), uptimeUs);
    }
    void pen(const PenPoint &p, uint64_t uptimeUs) { line(PenLine(p), uptimeUs); }
    void power(uint64_t uptimeUs) { line("power", uptimeUs); }
    // A script line typed on standard input (input, set), kept as typed.
    void typed(const std::string &text, uint64_t uptimeUs);
    void command(const std::string &text, uint64_t uptimeUs) { line(text, uptimeUs); }

  private:
    std::ofstream out_;
    std::optional<uint64_t> lastUs_;
    void line(const std::string &text, uint64_t uptimeUs);
};

} // namespace sim::window
