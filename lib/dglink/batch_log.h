// The batch log: one record per event of a device's link, as CSV (time,code,answer,detail)
// or JSON lines, appended and flushed as it happens, and read back to resume a batch.
#pragma once

#include <cstdio>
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
// A missing file is an empty log.
[[nodiscard]] LogContents ReadLog(const std::string &path, LogFormat format);

// Codes a batch must not give again: every code that went to a device, except those only
// ever answered NG when the operator allows them again.
[[nodiscard]] std::set<std::string> UsedCodes(const std::vector<LogRecord> &records, bool reuseNg);

class BatchLog {
  public:
    BatchLog() = default;
    ~BatchLog();
    BatchLog(const BatchLog &) = delete;
    BatchLog &operator=(const BatchLog &) = delete;
    [[nodiscard]] bool open(const std::string &path, LogFormat format, std::string *why);
    // Appends and flushes to the disk; false when the log could not be written.
    [[nodiscard]] bool write(const std::string &code, const std::string &answer,
                             const std::string &detail);

  private:
    std::FILE *file_ = nullptr;
    LogFormat format_ = LogFormat::Csv;
};

[[nodiscard]] std::string NowUtc();

} // namespace dglink
