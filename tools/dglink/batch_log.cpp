// Batch log: CSV with quoted fields or JSON lines; each record reaches the disk before
// the tool goes on, so that a restart never gives a code twice.
#include "batch_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace dglink {

namespace {

// Keeps a batch's history in a file that one process locks, and works out from it which codes are
// already spent. BatchLog::open locks the file, reads it whole and parses it through ParseLog
// before adding a byte; write formats a record, has append bring it to the disk and only then adds
// it to records_. The CSV writer and the splitter mirror each other, so a quoted field comes back
// as one field. UsedCodes needs only the parsed records.
const char *kCsvHeader = "time,code,answer,detail";

std::string CsvField(const std::string &s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Splits CSV text into records of fields (RFC 4180: a quoted field may hold commas, quotes
// doubled and line breaks). Each record keeps the line it starts on; false when a quote is
// left open at the end.
struct CsvRecord {
    int line = 0;
    std::vector<std::string> fields;
};

// Walks the text once with a flag for being inside quotes. For a,"b""c" the doubled quote adds one
// quote and stays inside, and the last quote leaves, so the fields are a and b"c. A line that is
// empty or holds only a carriage return gives no record, since any stays false.
bool SplitCsv(const std::string &text, std::vector<CsvRecord> *out, int *openAt) {
    CsvRecord r{1, {std::string()}};
    bool quoted = false, any = false;
    int line = 1;
    auto end = [&] {
        if (!r.fields.back().empty() && r.fields.back().back() == '\r' && !quoted)
            r.fields.back().pop_back();
        if (any) out->push_back(std::move(r));
        r = CsvRecord{line, {std::string()}};
        any = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') ++line;
        // This test comes before the plain quote test; otherwise a doubled quote would close and
        // reopen the field, and the quote itself would be lost.
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            r.fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ',' && !quoted) {
            r.fields.emplace_back();
            any = true;
        } else if (c == '\n' && !quoted) {
            end();
        } else {
            r.fields.back() += c;
            any = any || c != '\r';
        }
    }
    *openAt = r.line;
    if (quoted) return false;
    end();
    return true;
}

bool KnownAnswer(const std::string &a) {
    return a == kSent || a == kOk || a == kNg || a == kLost || a == kFail;
}

// Parses without exceptions, so bad syntax arrives as a discarded value; an empty result means
// success. On an error *r may be partly filled, and ParseLog drops it.
std::string ParseJson(const std::string &line, LogRecord *r) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return "not a JSON object";
    for (auto [key, field] : {std::pair{"time", &r->time},
                              {"code", &r->code},
                              {"answer", &r->answer},
                              {"detail", &r->detail}}) {
        // contains comes first because operator[] would insert a missing key, and get would throw
        // on a value that is not text.
        if (!j.contains(key) || !j[key].is_string()) return std::string("no text '") + key + "'";
        *field = j[key].get<std::string>();
    }
    return {};
}

std::string CheckRecord(const LogRecord &r) {
    return KnownAnswer(r.answer) ? std::string() : "unknown answer '" + r.answer + "'";
}

// Stops at the first bad record. Those before it stay in the result, so error has to be looked at
// before records.
LogContents ParseCsv(const std::string &text) {
    LogContents out;
    std::vector<CsvRecord> records;
    int openAt = 0;
    if (!SplitCsv(text, &records, &openAt)) {
        out.error = "line " + std::to_string(openAt) + ": a quote is left open";
        return out;
    }
    for (const CsvRecord &c : records) {
        if (c.line == 1 && c.fields == std::vector<std::string>{"time", "code", "answer", "detail"})
            continue;
        std::string why = c.fields.size() == 4 ? std::string() : "not 4 comma-separated fields";
        LogRecord r;
        if (why.empty()) r = {c.fields[0], c.fields[1], c.fields[2], c.fields[3]};
        if (why.empty()) why = CheckRecord(r);
        if (!why.empty()) {
            out.error = "line " + std::to_string(c.line) + ": " + why;
            return out;
        }
        out.records.push_back(std::move(r));
    }
    return out;
}

} // namespace

LogFormat FormatFor(const std::string &path) {
    auto ends = [&](const std::string &s) {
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

LogContents ParseLog(const std::string &text, LogFormat format) {
    if (format == LogFormat::Csv) return ParseCsv(text);
    LogContents out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so the number in an error matches the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        LogRecord r;
        std::string why = ParseJson(line, &r);
        if (why.empty()) why = CheckRecord(r);
        if (!why.empty()) {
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
        // The newest record alone decides open, while stored and ng stay set once seen. SENT, OK,
        // SENT, NG ends with stored true, so the code is used even with reuseNg; after SENT, NG
        // alone, reuseNg frees it.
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
    if (fd_ >= 0) close(fd_); // the lock goes with it
}

bool BatchLog::readAll(const std::string &path, std::string *text, std::string *why) {
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = pread(fd_, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = "cannot read the log " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        text->append(buf, static_cast<size_t>(n));
        at += n;
    }
}

// The order matters: check the file kind, lock, read, parse, then write. Reading under the lock
// keeps another dglink from appending in between, and parsing before writing leaves a log that
// does not parse unaltered. After a failure fd_ may stay open until the destructor closes it.
bool BatchLog::open(const std::string &path, LogFormat format, std::string *why) {
    format_ = format;
    // O_NONBLOCK keeps the open from waiting on a device before the file kind is checked, and
    // O_APPEND puts each write at the end whatever the file position.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        *why = "cannot open the log " + path + " to read and append: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "the log " + path + " is not a regular file";
        return false;
    }
    // The zeroed start and length cover the whole file, however far it grows. The lock belongs to
    // the process and is dropped when the process closes any descriptor of this file, so the log
    // must not be opened and closed elsewhere meanwhile.
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd_, F_SETLK, &lock) != 0) {
        flock holder = lock;
        std::string who = fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK
                              ? "process " + std::to_string(holder.l_pid)
                              : std::string("another process");
        *why = "the log " + path + " is in use: " + who +
               " holds its lock (another dglink?); give each station its own log, or a "
               "shared --ledger";
        return false;
    }
    std::string text;
    if (!readAll(path, &text, why)) return false;
    LogContents log = ParseLog(text, format);
    if (!log.error.empty()) {
        *why = "the log " + path + " cannot be read safely (" + log.error +
               "); mend it or give another log";
        return false;
    }
    records_ = std::move(log.records);
    // Without this line end the next record would be joined to the last one.
    if (!text.empty() && text.back() != '\n' && !append("\n")) {
        *why = "cannot write the log " + path + ": " + std::strerror(errno);
        return false;
    }
    if (format_ == LogFormat::Csv && text.empty() && !append(std::string(kCsvHeader) + "\n")) {
        *why = "cannot write the log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Loops because write may take only part of the bytes, and counts zero as a failure so that it
// cannot spin. True comes only after fsync.
bool BatchLog::append(const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return fsync(fd_) == 0;
}

bool BatchLog::write(const std::string &code, const std::string &answer,
                     const std::string &detail) {
    std::string line;
    std::string time = NowUtc();
    if (format_ == LogFormat::JsonLines) {
        nlohmann::json j = {{"time", time}, {"code", code}, {"answer", answer}, {"detail", detail}};
        // No indentation keeps the record on one line, as ParseLog needs; replace swaps invalid
        // UTF-8 for a replacement character where the default would throw.
        line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        line =
            CsvField(time) + "," + CsvField(code) + "," + CsvField(answer) + "," + CsvField(detail);
    }
    if (fd_ < 0 || !append(line + "\n")) return false;
    records_.push_back({time, code, answer, detail});
    return true;
}

} // namespace dglink
