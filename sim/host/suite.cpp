// Suites of scenario scripts in child processes.
#include "host/suite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "core/host.h"

#ifdef DG_HAVE_JUNIT
#include "script/junit.h"
#endif

namespace sim {

namespace {

namespace fs = std::filesystem;

// One script's run. Its place in the vector also numbers its temporary files and its report
// folder. The status is the child's exit status.
struct Job {
    std::string script;
    std::string log, junit;
    int status = -1;
};

// A file that cannot be opened reads as empty text, so a child that left no log still gets its
// line.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The folder of a script's report inside the suite's report folder.
std::string ReportFolder(const Job &j, size_t index) {
    // Index 2 and boot.dgs make "3-boot". The number keeps scripts of the same name from different
    // folders apart.
    return std::to_string(index + 1) + "-" + fs::path(j.script).stem().string();
}

// The child is the simulator itself, run on a single script. It writes its JUnit part to the work
// folder, and its report, if one is wanted, to its own subfolder of the suite's.
std::vector<std::string> Arguments(const SuiteOptions &o, const Job &j, size_t index) {
    std::vector<std::string> args = {o.program};
    args.insert(args.end(), o.passArgs.begin(), o.passArgs.end());
    args.insert(args.end(), {"--script", j.script, "--junit", j.junit});
    if (!o.report.empty())
        args.insert(args.end(),
                    {"--report", (fs::path(o.report) / ReportFolder(j, index)).string()});
    return args;
}

// The exit statuses a child uses; anything else counts as stopped.
const char *StatusName(int status) {
    switch (status) {
    case 0:
        return "passed";
    case 1:
        return "failed";
    case 2:
        return "bad script";
    case 3:
        return "hung";
    default:
        return "stopped";
    }
}

// Covers both element text and double-quoted attributes, which are the two places WriteIndex puts
// it.
std::string Escape(const std::string &s) {
    std::string out;
    for (char c : s)
        out += c == '<'   ? "&lt;"
               : c == '>' ? "&gt;"
               : c == '&' ? "&amp;"
               : c == '"' ? "&quot;"
                          : std::string(1, c);
    return out;
}

// The suite's page: each script with its outcome and a link to its own report.
void WriteIndex(const SuiteOptions &o, const std::vector<Job> &jobs) {
    std::error_code ec;
    fs::create_directories(o.report, ec);
    std::ofstream out(fs::path(o.report) / "index.html");
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>dgsim suite</title>"
           "</head><body>\n<h1>dgsim suite: "
        << jobs.size() << " scripts</h1>\n<table>\n";
    for (size_t i = 0; i < jobs.size(); ++i)
        out << "<tr><td><a href=\"" << Escape(ReportFolder(jobs[i], i)) << "/index.html\">"
            << Escape(jobs[i].script) << "</a></td><td>" << StatusName(jobs[i].status)
            << "</td></tr>\n";
    out << "</table>\n</body></html>\n";
    // A stream that failed stays failed, so one check at the end covers the opening and all the
    // writes.
    if (!out) std::cerr << "dgsim: cannot write the suite's report in " << o.report << "\n";
}

// The script's line: its summary when it passed, else its status and its messages.
void Report(const Job &j) {
    std::string log = ReadAll(j.log);
    if (j.status == 0) {
        // Cuts out the line that holds the marker. In "start\na.dgs: passed: 3 steps\n" the marker
        // is at 11 and the newline before it at 5, so the line starts at 6. With no newline before
        // it, the line starts at 0; with no marker, a plain "passed" line is made up.
        size_t at = log.find(": passed: ");
        size_t start = at == std::string::npos ? 0 : log.rfind('\n', at);
        start = start == std::string::npos || at == std::string::npos ? 0 : start + 1;
        std::string line = at == std::string::npos ? j.script + ": passed"
                                                   : log.substr(start, log.find('\n', at) - start);
        std::cout << line << std::endl;
        return;
    }
    const char *what = j.status == 1   ? "failed"
                       : j.status == 2 ? "bad script"
                       : j.status == 3 ? "hung"
                                       : "stopped";
    // The status is printed too, since "stopped" stands for many values. The log follows,
    // indented, so its lines are not taken for other scripts' results.
    std::cout << j.script << ": " << what << " (exit " << j.status << ")\n";
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);)
        std::cout << "    " << l << "\n";
    std::cout << std::flush;
}

} // namespace

// Looks at this folder only, not those below it. *err is written only on a failure, and the list
// may then hold the scripts found so far.
std::vector<std::string> ScriptsIn(const std::string &dir, std::string *err) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".dgs" && it->is_regular_file(ec))
            out.push_back(it->path().string());
    if (ec) *err = "cannot read the folder " + dir + ": " + ec.message();
    // A folder's entries come in no fixed order; sorting makes runs and report numbers repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

int RunSuite(const SuiteOptions &o) {
    const char *tmpdir = getenv("TMPDIR");
    std::string templ = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/dgsim-suite.XXXXXX";
    Host &host = CurrentHost();
    if (FileResult r = host.files().makeTempFolder(&templ); !r.ok()) {
        std::cerr << "dgsim: cannot make a folder for the suite: " << std::strerror(r.error)
                  << "\n";
        // The same value as for a bad script, though no script has run.
        return 2;
    }
    fs::path work = templ;
    // Full size from the start, so references into it stay valid while children finish.
    std::vector<Job> jobs(o.scripts.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].script = o.scripts[i];
        jobs[i].log = (work / (std::to_string(i) + ".log")).string();
        jobs[i].junit = (work / (std::to_string(i) + ".xml")).string();
    }
    // Process id to index in jobs: children finish in any order, and this finds the script a
    // finished one belongs to.
    std::map<long, size_t> running;
    size_t next = 0;
    int worst = 0;
    std::map<int, int> counts;
    while (next < jobs.size() || !running.empty()) {
        // Fills the free places, then the code below waits for one child. With 5 scripts and 2
        // jobs, two start, and each one that ends lets the next begin. The max turns 0 or less
        // into one at a time, as otherwise nothing would start.
        while (next < jobs.size() && static_cast<int>(running.size()) < std::max(1, o.jobs)) {
            int error = 0;
            long pid = host.startProcess(Arguments(o, jobs[next], next), jobs[next].log, &error);
            if (pid < 0) {
                // The reason goes into the script's log, so Report shows it as it shows a child's
                // own messages.
                std::ofstream(jobs[next].log) << "dgsim: cannot start " << o.program << "\n";
                jobs[next].status = 2;
                Report(jobs[next]);
                worst = std::max(worst, 2);
                ++counts[2];
            } else {
                running[pid] = next;
            }
            ++next;
        }
        // Reached when the last scripts could not be started: there is no child to wait for.
        if (running.empty()) continue;
        int status = 0;
        long pid = host.waitProcess(&status);
        auto it = running.find(pid);
        // A process this suite did not start is passed over.
        if (it == running.end()) continue;
        Job &j = jobs[it->second];
        running.erase(it);
        j.status = status;
        // The suite's own result is the highest status seen, so it is 0 only when no script ended
        // above that.
        worst = std::max(worst, j.status);
        ++counts[j.status];
        Report(j);
    }
    std::cout << jobs.size() << " scripts: " << counts[0] << " passed, " << counts[1] << " failed, "
              << counts[2] << " bad, " << counts[3] << " hung";
    // What the four named outcomes leave over: 10 scripts with 7 passed and 2 failed leave 1
    // stopped.
    int other = static_cast<int>(jobs.size()) - counts[0] - counts[1] - counts[2] - counts[3];
    if (other > 0) std::cout << ", " << other << " stopped";
    std::cout << std::endl;
    if (!o.junit.empty()) {
#ifdef DG_HAVE_JUNIT
        std::vector<std::string> parts;
        // Taken in script order, not in the order the children finished.
        for (const Job &j : jobs)
            parts.push_back(j.junit);
        if (std::string e = MergeJunit(o.junit, parts); !e.empty())
            std::cerr << "dgsim: " << e << "\n";
#else
        std::cerr << "dgsim: this build has no JUnit output (built without tinyxml2)\n";
#endif
    }
    if (!o.report.empty()) WriteIndex(o, jobs);
    std::error_code ec;
    // Comes last, because the logs and JUnit parts read above are in this folder. With ec a failed
    // removal does not throw, and the suite's result stands.
    fs::remove_all(work, ec);
    return worst;
}

} // namespace sim
