// The batch log: one record per event of a device's link, as CSV (time,code,answer,detail)
// or JSON lines, appended and flushed as it happens, and read back to resume a batch.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace dglink {

// What a record says about its code.
constexpr const char *kSent = "SENT"; // the code went to a device; its answer is not known yet
constexpr const char *kOk = "OK";     // the device stored it
constexpr const char *kNg = "NG";     // the device did not store it
constexpr const char *kLost = "LOST"; // sent, but the device went before it answered
constexpr const char *kFail = "FAIL"; // a device's link failed before a code was sent

struct LogRecord {
    std::string time; // UTC, ISO 8601
    std::string code;
    std::string answer;
    std::string detail;
};

enum class LogFormat { Csv, JsonLines };
// JSON lines for names ending .json or .jsonl, else CSV.
[[nodiscard]] LogFormat FormatFor(const std::string &path);

struct LogContents {
    std::vector<LogRecord> records;
    std::string error; // "line N: ..." when the log cannot be read safely
};
// The records of a log's text. CSV fields may hold quoted commas, quotes and line breaks.
[[nodiscard]] LogContents ParseLog(const std::string &text, LogFormat format);

// Codes a batch must not give again: every code that went to a device, except those only
// ever answered NG when the operator allows them again.
[[nodiscard]] std::set<std::string> UsedCodes(const std::vector<LogRecord> &records, bool reuseNg);

class BatchLog {
  public:
    BatchLog() = default;
    ~BatchLog();
    BatchLog(const BatchLog &) = delete;
    BatchLog &operator=(const BatchLog &) = delete;
    // Opens (or creates) the log and locks it for this process: a second dglink on it is
    // refused with the process that holds it. A log that is no regular file, cannot be read
    // or does not parse is refused; a last line without its line end is ended first.
    [[nodiscard]] bool open(const std::string &path, LogFormat format, std::string *why);
    [[nodiscard]] const std::vector<LogRecord> &records() const { return records_; }
    // Appends and syncs to the disk; false when the log could not be written.
    [[nodiscard]] bool write(const std::string &code, const std::string &answer,
                             const std::string &detail);

  private:
    bool readAll(const std::string &path, std::string *text, std::string *why);
    bool append(const std::string &bytes);

    int fd_ = -1;
    LogFormat format_ = LogFormat::Csv;
    std::vector<LogRecord> records_;
};

[[nodiscard]] std::string NowUtc();

} // namespace dglink
