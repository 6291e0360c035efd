// HTML report writing.
#include "script/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "device.h"

namespace sim {

namespace {

// The result fits both element text and double-quoted attributes. A single quote passes through
// unchanged, so an attribute built from it has to use double quotes. Each input character is
// looked at once, so the ampersands this adds are not escaped again: a<b&c becomes a&lt;b&amp;c.
std::string Escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits. A lone last
// byte 0x4D gives n = 0x4D0000, digits 19 and 16, then padding: "TQ==". Empty data gives an empty
// string.
std::string Base64(const std::vector<uint8_t> &data) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(data[i]) << 16;
        // Bytes past the end stay zero in n, so the last digit before the padding has defined low
        // bits.
        if (i + 1 < data.size()) n |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < data.size()) n |= data[i + 2];
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < data.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Steps uses these words both as the visible outcome and as the row's CSS class, so a changed word
// needs the matching rule in kStyle changed too. With no default case, a compiler that warns about
// switches can point out an outcome added later.
const char *OutcomeName(StepRecord::Outcome o) {
    switch (o) {
    case StepRecord::Outcome::Passed:
        return "passed";
    case StepRecord::Outcome::Failed:
        return "failed";
    case StepRecord::Outcome::Bad:
        return "bad line";
    case StepRecord::Outcome::Hung:
        return "hung";
    case StepRecord::Outcome::Setup:
        return "setup";
    }
    return "?";
}

// The selectors have to match the class names that Summary, Steps and WriteHtmlReport write.
const char *kStyle = R"(<style>
body { font-family: sans-serif; margin: 1em; }
h1.passed { color: #176317; } h1.failed { color: #a01010; }
.summary { border: 2px solid #a01010; background: #fff4f4; padding: 0.5em 1em; margin-bottom: 1em; }
.summary.passed { border-color: #176317; background: #f2fbf2; }
table { border-collapse: collapse; }
td, th { border: 1px solid #ccc; padding: 2px 6px; vertical-align: top; text-align: left; }
tr.failed td, tr.hung td, tr.bad td { background: #fde0e0; }
tr.setup td { color: #555; background: #f4f4f4; }
td.line { text-align: right; color: #666; }
code, pre { font-family: monospace; }
pre { margin: 0; white-space: pre-wrap; }
img { image-rendering: pixelated; border: 1px solid #888; }
figure { display: inline-block; margin: 0.3em; } figcaption { font-size: small; }
</style>
)";

// The picture goes into the page as a data URI, so the report needs no image files beside it.
// Base64 digits need no escaping inside the attribute.
std::string Img(const std::vector<uint8_t> &png, const std::string &alt) {
    return "<img alt=\"" + Escape(alt) + "\" src=\"data:image/png;base64," + Base64(png) + "\">";
}

// Writes nothing for most steps: the runner fills images only when an expect-screen fails.
void Figures(std::ostream &out, const StepRecord &s) {
    for (const StepImage &i : s.images)
        out << "<figure>" << Img(i.png, i.label) << "<figcaption>" << Escape(i.label)
            << "</figcaption></figure>";
}

void Seen(std::ostream &out, const StepRecord &s) {
    // With a single screen nothing changed during the wait, and a wait that held leaves the count
    // at 0, so neither gets a list.
    if (s.seenCount < 2) return;
    // The runner counts every distinct screen but keeps only the latest six: after nine, this says
    // 9 distinct screens and adds "(the last 6)".
    out << "<details open><summary>" << s.seenCount << " distinct screens seen during the wait"
        << (s.seenCount > s.seen.size() ? " (the last " + std::to_string(s.seen.size()) + ")" : "")
        << "</summary>";
    for (const SeenScreen &sc : s.seen) {
        char at[32];
        std::snprintf(at, sizeof at, "%.3f", sc.seconds);
        out << "<pre class=\"seen\">at " << at << " s:\n" << Escape(sc.texts) << "</pre>";
    }
    out << "</details>";
}

// Verdict, the failing line, its message and the screen at the failure, before all else.
void Summary(std::ostream &out, const RunRecord &r) {
    bool passed = r.result == kScriptPassed;
    out << "<div class=\"summary" << (passed ? " passed" : "") << "\"><p><b>"
        << (passed ? "Passed" : "Failed") << "</b>: ";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
    // The line count includes setup lines, unlike the one-line summary the runner makes for the
    // log.
    out << r.steps.size() << " lines, " << r.expectationsHeld << " expectations held, " << seconds
        << " s of virtual time";
    if (r.instructions)
        out << ", " << r.instructions << " instructions executed by the emulated ARM926";
    out << ".</p>\n";
    // Null after a passed run, and also when a setup value was refused, since Setup steps do not
    // count as failed; the verdict then stands alone.
    if (const StepRecord *f = FailedStep(r)) {
        out << "<p>Failing line: <code>" << Escape(f->where) << ": " << Escape(f->text)
            << "</code></p>\n<pre class=\"message\">" << Escape(f->message) << "</pre>\n";
        if (!f->png.empty()) out << "<p>" << Img(f->png, "the screen at the failure") << "</p>\n";
        Figures(out, *f);
    }
    out << "</div>\n";
}

void Steps(std::ostream &out, const RunRecord &r) {
    out << "<h2>Script</h2>\n<table>\n<tr><th>Line</th><th>Command</th><th>Outcome</th>"
           "<th>Time (s)</th><th>Screen</th></tr>\n";
    for (const StepRecord &s : r.steps) {
        std::string outcome = OutcomeName(s.outcome);
        // "bad line" would be read as two classes because of its space, so the row gets the "bad"
        // that the style sheet knows.
        out << "<tr class=\"" << (outcome == "bad line" ? "bad" : outcome)
            << "\"><td class=\"line\">"
            << Escape(s.where.empty() ? std::to_string(s.line) : s.where) << "</td><td><code>"
            << Escape(s.text) << "</code>";
        if (!s.message.empty()) out << "<pre>" << Escape(s.message) << "</pre>";
        Seen(out, s);
        Figures(out, s);
        char at[32];
        std::snprintf(at, sizeof at, "%.3f", s.seconds);
        // Setup lines are recorded without a time, so the cell stays empty rather than showing
        // 0.000.
        out << "</td><td>" << outcome << "</td><td>"
            << (s.outcome == StepRecord::Outcome::Setup ? "" : at) << "</td><td>";
        if (!s.png.empty()) out << Img(s.png, "screen after line " + std::to_string(s.line));
        out << "</td></tr>\n";
    }
    out << "</table>\n";
}

// The start list is searched only when withStart is set; otherwise an empty one will do.
void StateRows(std::ostream &out, const StateList &rows, bool withStart, const StateList &start) {
    out << "<table>\n<tr><th>Key</th>" << (withStart ? "<th>At the start</th>" : "")
        << "<th>At the end</th></tr>\n";
    for (const auto &row : rows) {
        const std::string &k = row.first, &v = row.second;
        out << "<tr><td><code>" << Escape(k) << "</code></td>";
        if (withStart) {
            auto it = std::find_if(start.begin(), start.end(),
                                   [&](const auto &kv) { return kv.first == k; });
            // A dash marks a key missing from the start list; StateOf also writes one for a key
            // that had no value.
            out << "<td><code>" << Escape(it == start.end() ? "-" : it->second) << "</code></td>";
        }
        out << "<td><code>" << Escape(v) << "</code></td></tr>\n";
    }
    out << "</table>\n";
}

// The keys that changed since the program started, the others folded away.
void TraceAndState(std::ostream &out, const RunRecord &r, const Device &d) {
    out << "<h2>Trace</h2>\n<pre class=\"trace\">";
    for (const std::string &line : d.trace)
        out << Escape(line) << "\n";
    if (d.trace.empty()) out << "(no lines)\n";
    out << "</pre>\n<h2>Device state at the end</h2>\n";
    StateList changed, same;
    for (const auto &kv : StateOf(d)) {
        // Compares key and value together, so a key with a new value and a key absent at the start
        // both count as changed. If the run kept no start state, every key lands in changed with a
        // dash as its start value.
        auto it = std::find(r.startState.begin(), r.startState.end(), kv);
        (it == r.startState.end() ? changed : same).push_back(kv);
    }
    out << "<p>" << changed.size() << " keys changed since the start:</p>\n";
    StateRows(out, changed, true, r.startState);
    out << "<details><summary>" << same.size() << " keys unchanged</summary>\n";
    StateRows(out, same, false, {});
    out << "</details>\n";
}

} // namespace

std::string WriteHtmlReport(const std::string &dir, const std::string &scriptName,
                            const RunRecord &record, const Device *device) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The error code is tested because create_directories also returns false when the folder
    // already exists, which is no error. Passing it in also turns a failure into a returned
    // message instead of an exception.
    if (ec) return "cannot create the report folder " + dir + ": " + ec.message();
    std::string path = (std::filesystem::path(dir) / "index.html").string();
    std::ofstream out(path);
    if (!out) return "cannot write the report " + path;
    // A RunRecord begins as kScriptPassed, so a caller reporting a script that never ran has to
    // set the result first, or the page says passed.
    bool passed = record.result == kScriptPassed;
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << Escape(scriptName)
        << " - dgsim report</title>\n"
        << kStyle << "</head><body>\n<h1 class=\"" << (passed ? "passed" : "failed") << "\">"
        << Escape(scriptName) << ": " << (passed ? "passed" : "failed") << "</h1>\n";
    Summary(out, record);
    Steps(out, record);
    if (device) TraceAndState(out, record, *device);
    out << "</body></html>\n";
    if (!out) return "cannot write the report " + path;
    return {};
}

} // namespace sim
