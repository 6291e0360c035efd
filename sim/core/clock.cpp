// Virtual time and the real-time clock.
#include "core/clock.h"

#include <chrono>
#include <cstdio>

namespace sim {

namespace chr = std::chrono;

// Converts between civil dates and microseconds since 1970 and keeps the real-time clock on top of
// that. Reads go through rtc(), which takes rtcUs() apart; the setters for date and time text
// start from rtc(), replace their own fields and store the result through setRtc and ToUs, so a
// refused text leaves the clock as it was. ToUs ignores dayOfWeek, which FromUs works out afresh.
int64_t Clock::ToUs(const CivilTime &t) {
    chr::year_month_day ymd{chr::year{t.year}, chr::month{static_cast<unsigned>(t.month)},
                            chr::day{static_cast<unsigned>(t.day)}};
    chr::sys_days days{ymd};
    int64_t secs = static_cast<int64_t>(days.time_since_epoch().count()) * 86400 + t.hour * 3600 +
                   t.minute * 60 + t.second;
    return secs * 1000000 + static_cast<int64_t>(t.millisecond) * 1000;
}

CivilTime Clock::FromUs(int64_t us) {
    // Both divisions round down instead of toward zero, so times before 1970 land in the right
    // day: for us = -1, secs and dayNo are -1 and sod is 86399, giving 1969-12-31 23:59:59.999.
    int64_t secs = us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
    int64_t dayNo = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t sod = secs - dayNo * 86400;
    chr::sys_days days{chr::days{dayNo}};
    chr::year_month_day ymd{days};
    CivilTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(sod / 3600);
    t.minute = static_cast<int>(sod / 60 % 60);
    t.second = static_cast<int>(sod % 60);
    t.millisecond = static_cast<int>((us - secs * 1000000) / 1000);
    t.dayOfWeek = static_cast<int>(chr::weekday{days}.c_encoding());
    return t;
}

// Programs read the clock many times a second: the date is worked out once a day.
CivilTime Clock::rtc() const {
    int64_t us = rtcUs();
    int64_t secs = us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
    int64_t dayNo = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    // The cache is keyed by the day number, so setting the clock needs no reset of it. It is
    // written from a const method: calls on one Clock from several threads need a lock around
    // them.
    if (!dateValid_ || dayNo != dateDay_) {
        date_ = FromUs(dayNo * 86400 * 1000000);
        dateDay_ = dayNo;
        dateValid_ = true;
    }
    int64_t sod = secs - dayNo * 86400;
    CivilTime t = date_;
    t.hour = static_cast<int>(sod / 3600);
    t.minute = static_cast<int>(sod / 60 % 60);
    t.second = static_cast<int>(sod % 60);
    t.millisecond = static_cast<int>((us - secs * 1000000) / 1000);
    return t;
}

void Clock::setRtc(const CivilTime &t) {
    setRtcUs(ToUs(t));
}

std::string Clock::dateText() const {
    CivilTime t = rtc();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

std::string Clock::timeText() const {
    CivilTime t = rtc();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string Clock::setDateText(const std::string &text) {
    CivilTime t = rtc();
    int y, m, d;
    char tail;
    // The extra %c catches text after the day: "2026-01-02x" yields 4 fields and is refused, while
    // "2026-1-2" yields 3 and passes.
    if (std::sscanf(text.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3)
        return "expected a date YYYY-MM-DD, got '" + text + "'";
    chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(m)},
                            chr::day{static_cast<unsigned>(d)}};
    // ok() knows month lengths and leap years: 2026-02-29 is refused, 2028-02-29 passes.
    if (!ymd.ok() || y < 1980 || y > 2099) return "no such date '" + text + "'";
    t.year = y;
    t.month = m;
    t.day = d;
    setRtc(t);
    return {};
}

std::string Clock::setTimeText(const std::string &text) {
    CivilTime t = rtc();
    int h, m, s;
    char tail;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) != 3)
        return "expected a time HH:MM:SS, got '" + text + "'";
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return "no such time of day '" + text + "'";
    t.hour = h;
    t.minute = m;
    t.second = s;
    // The given second starts from its beginning; setDateText keeps the running milliseconds
    // instead.
    t.millisecond = 0;
    setRtc(t);
    return {};
}

} // namespace sim
