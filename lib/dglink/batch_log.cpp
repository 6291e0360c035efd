// Batch log: CSV with quoted fields or JSON lines; each record reaches the disk before
// the tool goes on, so that a restart never gives a code twice.
#include "dglink/batch_log.h"

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace dglink {

namespace {

// Turns link events into text lines and back. A record is formatted as CSV or JSON, appended, and
// forced to disk before write reports success. On a restart, ReadLog parses the lines into
// records, stopping at the first bad one, and UsedCodes replays them in order to find the codes
// that must not go out again. Both formats share LogRecord and one check of the answer word, and
// write needs a successful open first.
const char *kCsvHeader = "time,code,answer,detail";

std::string CsvField(const std::string &s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// One CSV line into its fields; false when a quote is left open.
bool SplitCsv(const std::string &line, std::vector<std::string> *fields) {
    // Starts with one empty field so that back() is valid; "a,,b" then gives three fields, the
    // middle one empty.
    fields->assign(1, {});
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Must come before the plain quote test, where the pair would toggle quoted twice and
        // vanish: "a""b" in quotes reads back as a"b.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields->back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields->emplace_back();
        } else {
            fields->back() += c;
        }
    }
    return !quoted;
}

bool KnownAnswer(const std::string &a) {
    return a == kSent || a == kOk || a == kNg || a == kLost || a == kFail;
}

std::string ParseLine(const std::string &line, LogFormat format, LogRecord *r) {
    if (format == LogFormat::JsonLines) {
        // With exceptions off, bad text comes back as a discarded value, which the next line turns
        // into an error.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return "not a JSON object";
        for (auto [key, field] : {std::pair{"time", &r->time},
                                  {"code", &r->code},
                                  {"answer", &r->answer},
                                  {"detail", &r->detail}}) {
            // contains goes first because j[key] on a missing key would insert a null.
            if (!j.contains(key) || !j[key].is_string())
                return std::string("no text '") + key + "'";
            *field = j[key].get<std::string>();
        }
    } else {
        std::vector<std::string> f;
        if (!SplitCsv(line, &f) || f.size() != 4) return "not 4 comma-separated fields";
        *r = {f[0], f[1], f[2], f[3]};
    }
    if (!KnownAnswer(r->answer)) return "unknown answer '" + r->answer + "'";
    return {};
}

} // namespace

LogFormat FormatFor(const std::string &path) {
    auto ends = [&](const std::string &s) {
        // The length test keeps the subtraction from wrapping when the path is shorter than the
        // ending.
        return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    return ends(".json") || ends(".jsonl") ? LogFormat::JsonLines : LogFormat::Csv;
}

std::string NowUtc() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

LogContents ReadLog(const std::string &path, LogFormat format) {
    LogContents out;
    std::ifstream in(path);
    if (!in) return out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A header on a later line is parsed as a record, and refused because its third field,
        // "answer", is no known answer.
        if (line.empty() || (format == LogFormat::Csv && number == 1 && line == kCsvHeader))
            continue;
        LogRecord r;
        std::string why = ParseLine(line, format, &r);
        if (!why.empty()) {
            // Records before the bad line stay in the result, so callers must look at error before
            // using them.
            out.error = "line " + std::to_string(number) + ": " + why;
            return out;
        }
        out.records.push_back(std::move(r));
    }
    return out;
}

std::set<std::string> UsedCodes(const std::vector<LogRecord> &records, bool reuseNg) {
    // Each give of a code: SENT, then its answer. A give without an answer may have
    // stored the code, so it counts as given.
    struct Gives {
        bool open = false, stored = false, ng = false;
    };
    std::map<std::string, Gives> codes;
    for (const LogRecord &r : records) {
        if (r.code.empty() || r.answer == kFail) continue;
        Gives &g = codes[r.code];
        // open follows the latest record while stored and ng stick: SENT, NG, SENT leaves the code
        // used even with reuseNg.
        g.open = r.answer == kSent;
        if (r.answer == kOk || r.answer == kLost) g.stored = true;
        if (r.answer == kNg) g.ng = true;
    }
    std::set<std::string> used;
    for (const auto &[code, g] : codes)
        if (g.open || g.stored || (g.ng && !reuseNg)) used.insert(code);
    return used;
}

BatchLog::~BatchLog() {
    if (file_) std::fclose(file_);
}

bool BatchLog::open(const std::string &path, LogFormat format, std::string *why) {
    format_ = format;
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        *why = "cannot open the log " + path + " for appending";
        return false;
    }
    if (format_ == LogFormat::Csv && std::ftell(file_) == 0) {
        std::fprintf(file_, "%s\n", kCsvHeader);
        std::fflush(file_);
    }
    return true;
}

bool BatchLog::write(const std::string &code, const std::string &answer,
                     const std::string &detail) {
    std::string line;
    std::string time = NowUtc();
    if (format_ == LogFormat::JsonLines) {
        nlohmann::json j = {{"time", time}, {"code", code}, {"answer", answer}, {"detail", detail}};
        // An indent of -1 keeps the object on one line, as ReadLog needs; invalid UTF-8 is
        // replaced instead of throwing.
        line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        line =
            CsvField(time) + "," + CsvField(code) + "," + CsvField(answer) + "," + CsvField(detail);
    }
    // fflush must precede fsync, which cannot see bytes still in the stdio buffer.
    if (std::fprintf(file_, "%s\n", line.c_str()) < 0 || std::fflush(file_) != 0) return false;
    return fsync(fileno(file_)) == 0;
}

} // namespace dglink
