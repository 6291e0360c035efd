// Live headless runs.
#include "host/live.h"

#include <cerrno>
#include <iostream>

#include "core/host.h"
#include "device.h"
#include "script/commands.h"
#include "script/runner.h"
#include "script/script.h"
#include "session.h"

namespace sim {

// Runs a device in turns: RunLive resumes the session, prints the screen if its text changed, then
// carries out the typed lines that are ready. Those lines come from a LineReader, which cuts them
// out of pending_ and reads the handle only when no whole line is held and the host reports input.
// ExecuteLiveCommand parses each line and answers on standard output. An unfinished last line is
// still handed out, and *eof follows on the next call: the input "help\nquit" without a final
// newline gives "help", then "quit", then false with *eof set.
bool LineReader::next(std::string *line, bool *eof) {
    for (;;) {
        if (size_t nl = pending_.find('\n'); nl != std::string::npos) {
            line->assign(pending_, 0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        if (ended_) {
            if (pending_.empty()) {
                *eof = true;
                return false;
            }
            *line = std::move(pending_);
            pending_.clear();
            return true;
        }
        Host &host = CurrentHost();
        if (!host.inputWaiting(fd_)) return false;
        char buf[4096];
        FileResult n = host.files().read(fd_, buf, sizeof buf);
        if (!n.ok() && n.error == EAGAIN) return false;
        if (n.value <= 0)
            ended_ = true;
        else
            pending_.append(buf, static_cast<size_t>(n.value));
    }
}

namespace {

bool StandardInputIsTerminal() {
    Host &host = CurrentHost();
    return host.isTerminal(host.standardInput());
}

} // namespace

bool ReadyLine(std::string *line, bool *eof) {
    // One reader serves the whole process, because text read past the first newline stays in its
    // pending_ for the next call. The handle is taken at the first call and kept.
    static LineReader in(CurrentHost().standardInput());
    return in.next(line, eof);
}

namespace {

void Get(Device &d, const std::vector<std::string> &words) {
    if (words.size() != 2) {
        std::cout << "? usage: get KEY" << std::endl;
        return;
    }
    if (auto v = d.registry.get(words[1]))
        std::cout << words[1] << " = " << *v << std::endl;
    else
        std::cout << "? unknown device state key '" << words[1] << "'" << std::endl;
}

} // namespace

void ShowPrompt() {
    if (StandardInputIsTerminal()) std::cout << "dgsim> " << std::flush;
}

// *quit is only ever set to true here, so the caller must start it at false. replayable may be
// null and is cleared first, so the early returns for refused lines leave it false.
void ExecuteLiveCommand(Device &d, const std::string &line, bool *quit, bool *replayable) {
    if (replayable) *replayable = false;
    std::vector<std::string> words;
    std::string err;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return;
    if (!SplitWords(line, &words, &err)) {
        std::cout << "? " << err << std::endl;
        return;
    }
    if (words[0] == "help") {
        std::cout << LiveHelp() << std::flush;
        return;
    }
    if (words[0] == "get") return Get(d, words);
    Command c;
    c.name = words[0];
    c.args.assign(words.begin() + 1, words.end());
    c.text = line;
    if (std::string e = CheckCommand(c, d.registry); !e.empty()) {
        std::cout << "? " << e << std::endl;
        return;
    }
    // c.entry is read only after CheckCommand has accepted the command.
    if (!c.entry->live) {
        std::cout << "? " << c.name << " has no meaning in a live run" << std::endl;
        return;
    }
    switch (c.entry->kind) {
    case CommandKind::Quit:
        *quit = true;
        break;
    case CommandKind::Input:
        PushInput(d, c);
        if (replayable) *replayable = true;
        break;
    case CommandKind::Immediate: {
        std::string e = ApplyImmediate(d, c);
        if (!e.empty()) std::cout << "? " << e << std::endl;
        // Of the immediate commands only a set that succeeded counts as replayable; a failed set
        // or a screenshot does not.
        if (replayable) *replayable = e.empty() && c.name == "set";
        break;
    }
    case CommandKind::Expect: {
        std::string why = CheckExpectation(d, c);
        std::cout << (why.empty() ? "yes" : "no: " + why) << std::endl;
        break;
    }
    default:
        std::cout << "? " << c.name << " has no meaning in a live run" << std::endl;
    }
}

int RunLive(Session &s, std::atomic<bool> &stop, bool readStdin, double speed) {
    Device &d = s.device();
    d.setRealtime(true, speed);
    s.slice = std::chrono::milliseconds(50);
    std::string shown;
    bool quit = false, eof = !readStdin;
    if (readStdin) {
        std::cout << "dgsim: headless; type script commands (key Y, tap X Y, help, quit)"
                  << std::endl;
        ShowPrompt();
    }
    // Without readStdin, eof is true from the start, so it may end the loop only when input was
    // asked for. Otherwise such a run would stop before its first resume.
    while (!stop && !quit && !(readStdin && eof)) {
        Wake w;
        w.atIdle = false;
        Stop r = s.resume(w);
        if (r == Stop::Finished || r == Stop::Hung) {
            std::cerr << "dgsim: the program " << (r == Stop::Hung ? "hung" : "ended")
                      << " (last call " << s.lastCall() << ")" << std::endl;
            return r == Stop::Hung ? kScriptHung : 1;
        }
        std::string now = d.lcd.describe();
        if (now != shown) {
            std::cout << (StandardInputIsTerminal() ? "\n" : "") << "---- screen ----\n"
                      << now << std::flush;
            shown = now;
            if (readStdin && !eof) ShowPrompt(); // the screen was printed over it
        }
        std::string line;
        // Testing eof first keeps standard input untouched when it is not read or has already
        // ended.
        while (!eof && ReadyLine(&line, &eof)) {
            ExecuteLiveCommand(d, line, &quit);
            if (!quit) ShowPrompt();
        }
    }
    return 0;
}

} // namespace sim
