// Virtual time: a monotonic uptime that only moves when the device spends time (waits,
// polls, sleeps), and the real-time clock, a civil date-time kept as an offset from it.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct CivilTime {
    int year = 2026, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 0; // 0 = Sunday; filled by Clock::rtc()
};

class Clock {
  public:
    [[nodiscard]] uint64_t uptimeUs() const { return uptimeUs_; }
    void advance(uint64_t us) { uptimeUs_ += us; }

    [[nodiscard]] CivilTime rtc() const;
    void setRtc(const CivilTime &t);
    // Microseconds since 1970 of the real-time clock now.
    [[nodiscard]] int64_t rtcUs() const { return rtcOffsetUs_ + static_cast<int64_t>(uptimeUs_); }
    void setRtcUs(int64_t us) { rtcOffsetUs_ = us - static_cast<int64_t>(uptimeUs_); }

    // "YYYY-MM-DD" and "HH:MM:SS" as the profile keys hold them.
    [[nodiscard]] std::string dateText() const;
    [[nodiscard]] std::string timeText() const;
    [[nodiscard]] std::string setDateText(const std::string &text); // empty or error
    [[nodiscard]] std::string setTimeText(const std::string &text);

    static int64_t ToUs(const CivilTime &t);
    static CivilTime FromUs(int64_t us);

  private:
    uint64_t uptimeUs_ = 0;
    int64_t rtcOffsetUs_ = ToUs(CivilTime{});
    // The date of the day rtc() looked at last.
    mutable bool dateValid_ = false;
    mutable int64_t dateDay_ = 0;
    mutable CivilTime date_;
};

} // namespace sim
