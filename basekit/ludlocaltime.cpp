// Local time over a UTC time stamp, and the machine's zone offset.
#include "ludlocaltime.h"

#include <atomic>
#include <sstream>

#include "ludtracesite.h"

namespace
{
int64_t WrapAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t WrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Moved by ReloadZone: every thread's kept offset is looked up again.
std::atomic<uint32_t> g_nZoneGeneration{0};

// The offset of the second last asked for on this thread.
struct SZoneOffsetCache
{
    bool m_bValid;
    uint32_t m_nGeneration;
    time_t m_nSecond;
    int32_t m_nZone;
};
thread_local SZoneOffsetCache t_oZoneOffset{};

// Unix seconds of a UTC tick count, rounded down.
time_t UnixSecondsOf(int64_t nUtcTicks)
{
    const int64_t nSince1970 = WrapSub(nUtcTicks, CLudTime::TICKS_1970);
    int64_t nSeconds = nSince1970 / CLudTimeSpan::TICKS_PER_SECOND;
    if (nSince1970 % CLudTimeSpan::TICKS_PER_SECOND < 0)
    {
        --nSeconds;
    }
    return static_cast<time_t>(nSeconds);
}
}  // namespace

CLudLocalTime::CLudLocalTime(uint64_t nLocalMilliseconds, int32_t nZone)
{
    m_bValid = true;
    SetZone(nZone);
    SetMilliseconds(nLocalMilliseconds);
}

CLudLocalTime::CLudLocalTime(int32_t nDay, int32_t nMonth, int32_t nYear, int32_t nHour,
                             int32_t nMinute, int32_t nSecond, int32_t nMillisecond, int32_t nZone)
{
    SetZone(nZone);
    Set(nDay, nMonth, nYear, nHour, nMinute, nSecond, nMillisecond, 0, 0);
    RemoveZoneFromStored();
}

CLudLocalTime::CLudLocalTime(int32_t nDay, int32_t nMonth, int32_t nYear, int32_t nHour,
                             int32_t nMinute, int32_t nSecond, int32_t nMillisecond,
                             int32_t nMicrosecond, int32_t nNanosecond, int32_t nZone)
{
    SetZone(nZone);
    Set(nDay, nMonth, nYear, nHour, nMinute, nSecond, nMillisecond, nMicrosecond, nNanosecond);
    RemoveZoneFromStored();
}

CLudLocalTime::CLudLocalTime(const std::string& strText, int nFormat, int32_t nZone)
    : m_nTimezone(nZone)
{
    std::istringstream oText(strText);
    SetTimeFormat(oText, nFormat);
    Read(oText);
    RemoveZoneFromStored();
}

int64_t CLudLocalTime::ZoneTicks() const
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(m_nTimezone)) *
                                static_cast<uint64_t>(CLudTimeSpan::TICKS_PER_HOUR));
}

void CLudLocalTime::RemoveZoneFromStored()
{
    m_oTicks.Set(WrapSub(m_oTicks.GetTicks(), ZoneTicks()), true);
}

uint64_t CLudLocalTime::GetMilliseconds() const
{
    // The zone is a whole number of milliseconds, so this equals the UTC
    // milliseconds plus the zone's.
    return static_cast<uint64_t>(GetTicks()) / CLudTimeSpan::TICKS_PER_MILLISECOND;
}

int64_t CLudLocalTime::GetTicks() const
{
    return WrapAdd(m_oTicks.GetTicks(), ZoneTicks());
}

void CLudLocalTime::SetMilliseconds(uint64_t nLocalMilliseconds)
{
    const uint64_t nLocalTicks =
        nLocalMilliseconds * static_cast<uint64_t>(CLudTimeSpan::TICKS_PER_MILLISECOND);
    m_oTicks.Set(WrapSub(static_cast<int64_t>(nLocalTicks), ZoneTicks()), true);
}

void CLudLocalTime::SetZone(int32_t nZone)
{
    if (nZone < -12 || nZone > 12)
    {
        LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR,
                  "CLudLocalTime: Timezone im ungültigen Bereich: " << nZone);
    }
    m_nTimezone = nZone;
}

void CLudLocalTime::ChangeZone(int32_t nZone)
{
    // The whole tick reading is kept, not only its milliseconds.
    const int64_t nLocalTicks = GetTicks();
    SetZone(nZone);
    m_oTicks.Set(WrapSub(nLocalTicks, ZoneTicks()), true);
}

void CLudLocalTime::SetLocalZone()
{
    m_nTimezone = GetZoneOffset(UnixSecondsOf(m_oTicks.GetTicks()));
}

int32_t CLudLocalTime::GetZoneOffset()
{
    return GetZoneOffset(time(nullptr));
}

int32_t CLudLocalTime::GetZoneOffset(time_t nUnixSeconds)
{
    // The C library reads TZ once, here under the guard of a static; a
    // program that changes TZ later calls tzset itself. Calling it on every
    // query would free and re-read the zone while other threads use it.
    static const bool s_bZoneRead = (tzset(), true);
    static_cast<void>(s_bZoneRead);
    const uint32_t nGeneration = g_nZoneGeneration.load(std::memory_order_acquire);
    SZoneOffsetCache& oCache = t_oZoneOffset;
    if (oCache.m_bValid && oCache.m_nSecond == nUnixSeconds && oCache.m_nGeneration == nGeneration)
    {
        return oCache.m_nZone;
    }
    tm oLocal{};
    if (localtime_r(&nUnixSeconds, &oLocal) == nullptr)
    {
        return 0;
    }
    const int32_t nZone = static_cast<int32_t>(oLocal.tm_gmtoff / 3600);
    oCache = SZoneOffsetCache{true, nGeneration, nUnixSeconds, nZone};
    return nZone;
}

void CLudLocalTime::ReloadZone()
{
    tzset();
    g_nZoneGeneration.fetch_add(1, std::memory_order_release);
}

CLudLocalTime CLudLocalTime::Now()
{
    const CLudTime oNow = CLudTime::Now();
    const int64_t nTicks = oNow.CLudTime::GetTicks();
    // The UTC calendar fields down to the millisecond, taken apart and put
    // together again, give the tick count cut to whole milliseconds; fields
    // read from the clock are always in range, so the time is valid.
    CLudLocalTime oLocal;
    oLocal.m_oTicks.Set(nTicks - nTicks % CLudTimeSpan::TICKS_PER_MILLISECOND, true);
    oLocal.m_bValid = true;
    // Stored without the range check, as SetLocalZone does: the machine's zone
    // is real even when it lies beyond +12 (+13, +14 in the Pacific), and
    // every trace entry takes the time through here, so a trace from this
    // point would recurse.
    oLocal.m_nTimezone = GetZoneOffset(UnixSecondsOf(nTicks));
    return oLocal;
}

CLudLocalTime CLudLocalTime::operator+(const CLudTimeSpan& oSpan) const
{
    CLudLocalTime oResult(*this);
    oResult += oSpan;
    oResult.m_bValid = false;
    return oResult;
}

CLudLocalTime CLudLocalTime::operator-(const CLudTimeSpan& oSpan) const
{
    CLudLocalTime oResult(*this);
    oResult -= oSpan;
    oResult.m_bValid = false;
    return oResult;
}

CLudLocalTime& CLudLocalTime::operator+=(const CLudTimeSpan& oSpan)
{
    SetMilliseconds(GetMilliseconds() + static_cast<uint64_t>(oSpan.GetMilliseconds()));
    return *this;
}

CLudLocalTime& CLudLocalTime::operator-=(const CLudTimeSpan& oSpan)
{
    SetMilliseconds(GetMilliseconds() - static_cast<uint64_t>(oSpan.GetMilliseconds()));
    return *this;
}
