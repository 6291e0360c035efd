// HTML report writing.
#include "script/report.h"

#include <filesystem>
#include <fstream>

#include "device.h"

namespace sim {

namespace {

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

std::string Base64(const std::vector<uint8_t> &data) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < data.size()) n |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < data.size()) n |= data[i + 2];
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < data.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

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
    }
    return "?";
}

const char *kStyle = R"(<style>
body { font-family: sans-serif; margin: 1em; }
h1.passed { color: #176317; } h1.failed { color: #a01010; }
table { border-collapse: collapse; }
td, th { border: 1px solid #ccc; padding: 2px 6px; vertical-align: top; text-align: left; }
tr.failed td, tr.hung td, tr.bad td { background: #fde0e0; }
td.line { text-align: right; color: #666; }
code, pre { font-family: monospace; }
pre { margin: 0; white-space: pre-wrap; }
img { image-rendering: pixelated; border: 1px solid #888; }
</style>
)";

void Steps(std::ostream &out, const RunRecord &r) {
    out << "<h2>Script</h2>\n<table>\n<tr><th>Line</th><th>Command</th><th>Outcome</th>"
           "<th>Time (s)</th><th>Screen</th></tr>\n";
    for (const StepRecord &s : r.steps) {
        std::string outcome = OutcomeName(s.outcome);
        out << "<tr class=\"" << (outcome == "bad line" ? "bad" : outcome)
            << "\"><td class=\"line\">" << s.line << "</td><td><code>" << Escape(s.text)
            << "</code>";
        if (!s.message.empty()) out << "<pre>" << Escape(s.message) << "</pre>";
        char at[32];
        std::snprintf(at, sizeof at, "%.3f", s.seconds);
        out << "</td><td>" << outcome << "</td><td>" << at << "</td><td>";
        if (!s.png.empty())
            out << "<img alt=\"screen after line " << s.line << "\" src=\"data:image/png;base64,"
                << Base64(s.png) << "\">";
        out << "</td></tr>\n";
    }
    out << "</table>\n";
}

void TraceAndState(std::ostream &out, const Device &d) {
    out << "<h2>Trace</h2>\n<pre class=\"trace\">";
    for (const std::string &line : d.trace)
        out << Escape(line) << "\n";
    if (d.trace.empty()) out << "(no lines)\n";
    out << "</pre>\n<h2>Device state at the end</h2>\n<table>\n";
    for (const std::string &k : d.registry.names()) {
        auto v = d.registry.get(k);
        out << "<tr><td><code>" << Escape(k) << "</code></td><td><code>" << Escape(v ? *v : "-")
            << "</code></td></tr>\n";
    }
    out << "</table>\n";
}

} // namespace

std::string WriteHtmlReport(const std::string &dir, const std::string &scriptName,
                            const RunRecord &record, const Device &device) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "cannot create the report folder " + dir + ": " + ec.message();
    std::string path = (std::filesystem::path(dir) / "index.html").string();
    std::ofstream out(path);
    if (!out) return "cannot write the report " + path;
    bool passed = record.result == kScriptPassed;
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << Escape(scriptName)
        << " - dgsim report</title>\n"
        << kStyle << "</head><body>\n<h1 class=\"" << (passed ? "passed" : "failed") << "\">"
        << Escape(scriptName) << ": " << (passed ? "passed" : "failed") << "</h1>\n<p>"
        << record.steps.size() << " lines run, " << record.expectationsHeld
        << " expectations held, ";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", record.seconds);
    out << seconds << " s of virtual time";
    if (record.instructions)
        out << ", " << record.instructions << " instructions executed by the emulated ARM926";
    out << ".</p>\n";
    Steps(out, record);
    TraceAndState(out, device);
    out << "</body></html>\n";
    if (!out) return "cannot write the report " + path;
    return {};
}

} // namespace sim
