// dgmenumap: the map of the program's menus (docs/menus.md), read from the menus as the
// program draws them on the default simulated device: every group the main menu opens,
// each row's label, the key that chooses it and the screen it opens.
//   dgmenumap            prints the map
//   dgmenumap --check F  exit 1 when F differs from the map (the docs are not current)
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "device.h"
#include "models/input.h"
#include "models/system_reset.h"
#include "program/hotkeys.h"
#include "session.h"

extern "C" int DgEntry(int argc, char **argv);

namespace {

struct Row {
    char c;
    std::string label;
};

struct Screen {
    std::string title;
    std::vector<Row> rows;
};

// The screen's texts: the title is the inverted text at the top; rows read "C.LABEL".
Screen Read(const sim::Lcd &lcd) {
    std::vector<sim::TextItem> items = lcd.texts();
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return a.x0 / 150 != b.x0 / 150 ? a.x0 / 150 < b.x0 / 150 : a.y0 < b.y0; // columns
    });
    static const std::regex kRow("^([1-9A-EP])\\.(.*[A-Za-z].*\\S)\\s*$"); // "4.12" is a value
    Screen s;
    for (const sim::TextItem &t : items) {
        std::smatch m;
        if (t.inverted && t.y0 < 20 && s.title.empty())
            s.title = t.text;
        else if (std::regex_match(t.text, m, kRow))
            s.rows.push_back({m[1].str()[0], m[2].str()});
    }
    std::sort(s.rows.begin(), s.rows.end(), [](const Row &a, const Row &b) {
        return (a.c <= '9' ? a.c - '0' : a.c - 'A' + 10) <
               (b.c <= '9' ? b.c - '0' : b.c - 'A' + 10);
    });
    if (s.title.empty() && !items.empty()) s.title = items.front().text;
    return s;
}

// The program's function nearest the menu engine (DgMenuRun) on the program thread's stack:
// the row's own code, or the first of its callees with an exported name.
std::string RowFunction() {
    void *frames[128];
    int n = backtrace(frames, 128);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        std::string name;
        if (dladdr(frames[i], &info) && info.dli_sname) {
            int status = 0;
            char *plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            name = status == 0 && plain ? plain : info.dli_sname;
            std::free(plain);
            name = name.substr(0, name.find('('));
        }
        names.push_back(name);
    }
    auto engine = std::find(names.begin(), names.end(), "DgMenuRun");
    // The program's functions are named Dg…; the platform's (PrintfXY) are not its own, and
    // the menus' drawing (DgDrawVerdict, a menu's DrawRows) is no row's.
    for (auto it = std::make_reverse_iterator(engine); it != names.rend(); ++it)
        if (it->rfind("Dg", 0) == 0 && it->rfind("DgMenu", 0) != 0 &&
            it->find("Draw") == std::string::npos)
            return *it;
    return {};
}

char KeyOf(char row) {
    for (auto [r, key] : sim::MenuHotkeys())
        if (r == row) return key;
    return '?';
}

std::string KeyName(char key) {
    return key == '3' ? "3 (the # key)" : std::string(1, key);
}

class Walker {
  public:
    Walker() : session_(device_) {
        session_.start([] {
            static char path[] = "C:\\DIAG\\DIAG.EXE";
            char *args[] = {path, nullptr};
            DgEntry(1, args);
        });
        settle();
    }
    ~Walker() { session_.halt(); }
    Walker(const Walker &) = delete;
    Walker &operator=(const Walker &) = delete;

    Screen now() const { return Read(device_.lcd); }
    void press(uint16_t code) {
        device_.input.push(sim::Input::KeyPress(code));
        settle();
    }
    // Back to the main menu: Esc until its title shows again.
    bool back(const std::string &mainTitle) {
        for (int i = 0; i < 4 && now().title != mainTitle; ++i)
            press(1);
        return now().title == mainTitle;
    }
    // What a group's row runs: from the main menu, opens the group, marks the row and runs
    // it; the first text the row's code draws names it (the program's function nearest the
    // menu engine on the stack), and the device is reset there, back to the main menu.
    std::string runs(char groupKey, char rowKey, const std::string &mainTitle) {
        press(static_cast<unsigned char>(groupKey));
        press(static_cast<unsigned char>(rowKey));
        std::string found;
        bool armed = true;
        device_.lcd.onText = [&](const sim::TextItem &) {
            if (!armed) return;
            found = RowFunction();
            if (found.empty()) return; // the menu engine's own drawing
            armed = false;
            sim::ResetDevice(device_.reset, device_.scheduler); // does not return
        };
        press(13);
        // A row that waits before it draws (the LCD's colour screens) gets keys until it
        // draws or ends.
        for (int i = 0; i < 24 && armed && now().title != mainTitle; ++i)
            press(i % 2 ? 13 : 1);
        device_.lcd.onText = nullptr;
        back(mainTitle);
        return found;
    }

  private:
    sim::Device device_;
    sim::Session session_;
    void settle() {
        sim::Wake w;
        w.deadlineUs = device_.clock.uptimeUs() + 60000000; // a minute of virtual time
        session_.resume(w);
    }
};

std::string Cell(const std::string &s) {
    std::string out;
    for (char c : s)
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string Map() {
    sim::UseProgramHotkeys();
    Walker w;
    Screen main = w.now();
    std::ostringstream out;
    out << "# The program's menus\n\n"
           "Made by `dgmenumap` from the menus as the program draws them on the default "
           "simulated device; do not edit by hand. After a change of the menus run\n"
           "`build/bin/dgmenumap > docs/menus.md` (the debug build: an optimised one inlines "
           "some of the functions named below); the test `docs.menus_current` fails while "
           "this page is not current.\n\n"
           "A row is chosen by its key (in scripts `row C` presses it, in the window the digit "
           "or letter of the row). In the main menu the key opens the row at once; in a group "
           "it marks the row, and Enter (`key ENTER`) runs the marked rows. \"Runs\" names "
           "the program's function a group's row calls (the one nearest the menu engine with "
           "an exported name, found as the row first draws; - where none is found).\n\n"
        << "## Main menu: " << Cell(main.title) << "\n\n"
        << "| Row | Label | Key | Opens |\n|---|---|---|---|\n";
    std::vector<std::pair<Row, Screen>> groups;
    for (const Row &r : main.rows) {
        w.press(static_cast<unsigned char>(KeyOf(r.c)));
        Screen opened = w.now();
        out << "| " << r.c << " | " << Cell(r.label) << " | " << KeyName(KeyOf(r.c)) << " | "
            << (opened.title == main.title ? "(runs at once; the main menu again after it)"
                                           : Cell(opened.title))
            << " |\n";
        if (!opened.rows.empty() && opened.title != main.title) groups.emplace_back(r, opened);
        if (!w.back(main.title)) break;
    }
    for (const auto &[r, g] : groups) {
        out << "\n## " << r.c << ". " << Cell(r.label) << ": " << Cell(g.title) << "\n\n"
            << "| Row | Label | Key | Runs |\n|---|---|---|---|\n";
        for (const Row &row : g.rows) {
            // P marks every row (the menus' preset): its run is the group's first row's.
            std::string runs = row.c == 'P' ? "" : w.runs(KeyOf(r.c), KeyOf(row.c), main.title);
            out << "| " << row.c << " | " << Cell(row.label) << " | " << KeyName(KeyOf(row.c))
                << " | "
                << (row.c == 'P'   ? "(marks every row)"
                    : runs.empty() ? "-"
                                   : "`" + Cell(runs) + "`")
                << " |\n";
        }
    }
    return out.str();
}

} // namespace

int main(int argc, char **argv) {
    std::string map = Map();
    if (argc == 3 && std::string(argv[1]) == "--check") {
        std::ifstream in(argv[2]);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str() == map) return 0;
        std::cerr << "dgmenumap: " << argv[2]
                  << " is not current; write it again with: build/bin/dgmenumap > " << argv[2]
                  << "\n";
        return 1;
    }
    if (argc != 1) {
        std::cerr << "usage: dgmenumap [--check FILE]\n";
        return 2;
    }
    std::cout << map;
    return 0;
}
