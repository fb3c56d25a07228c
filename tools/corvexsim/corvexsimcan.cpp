// Stand-in gateway: CAN port state, CAN command handlers, the bus and the
// traffic generator's start and stop.
#include "corvexsimcan.h"

#include <sys/time.h>

#include <algorithm>

#include "corvexsimframer.h"
#include "corvexsimmemberhandlers.h"
#include "corvexsimrequestlog.h"
#include "ludnew.h"
#include "wirebytes.h"
#include "ludtracesite.h"

namespace
{
// Alias of the device's failure return byte, which handlers put into oReply.m_nReturn to refuse a
// request.
constexpr uint8_t RETURN_FAILED = CCorvexSimDevice::RETURN_FAILED;
// Flags bit that AppendIndication clears from the frame's own flags and sets only when it appends
// the 8 timestamp bytes, so the bit always matches the payload's length.
constexpr uint8_t FLAG_TIMESTAMP = 0x04;
// Longest data part of a CAN frame: OnWrite refuses a longer payload, and AppendIndication cuts
// longer data to this many bytes.
constexpr size_t MAX_CAN_DATA = 8;
// OnSetAlive stops keeping arrivals beyond this many, while still updating the alive time, so a
// client that sends alives for hours cannot grow the list without end.
constexpr size_t KEPT_ALIVES = 100000;

// Wall-clock time since the epoch in microseconds; the gateway clock is this plus
// m_nClockOffsetUs, so it follows any change of the system time.
int64_t SystemMicroseconds()
{
    timeval oNow{};
    gettimeofday(&oNow, nullptr);
    return int64_t(oNow.tv_sec) * 1000000 + oNow.tv_usec;
}

// Floor division, so that times before 1970 split into seconds and 0..999999 µs.
void SplitMicroseconds(int64_t nMicroseconds, int32_t& nSeconds, int32_t& nRest)
{
    // Example: -1500000 µs gives -1 and -500000 here; the fix-up below turns them into -2 s and
    // 500000 µs, which is the same instant.
    int64_t nWhole = nMicroseconds / 1000000;
    int64_t nPart = nMicroseconds % 1000000;
    if (nPart < 0)
    {
        nPart += 1000000;
        --nWhole;
    }
    nSeconds = static_cast<int32_t>(nWhole);
    nRest = static_cast<int32_t>(nPart);
}
}  // namespace

// The handlers entered here are bound to this object, so from here on the sim's serving thread may
// call into it; the CAN table goes in first, then the CANopen one built on the same sim.
CCorvexSimCAN::CCorvexSimCAN(CCorvexSim& oSim) : m_roSim(oSim), m_oCANopen(oSim)
{
    InstallHandlers();
    m_oCANopen.InstallHandlers();
}

CCorvexSimCAN::~CCorvexSimCAN()
{
    // Order matters here. The traffic generator is ended first because it drives this object. The
    // sim is then stopped, and only after that are the handlers removed, so the sim, which
    // outlives this object, keeps no handler bound to it.
    StopTraffic();
    // The serving thread may be inside one of our handlers right now.
    m_roSim.Stop();
    RemoveMemberHandlers(m_roSim, Handlers());
    m_oCANopen.RemoveHandlers();
}

// Each entry is a command word, the payload length the shared member-handler code checks for it,
// and the member to call. The table is static and shared by InstallHandlers and the destructor, so
// both act on the same words.
const std::vector<CCorvexSimCAN::CHandler>& CCorvexSimCAN::Handlers()
{
    // WRITE checks its own length: without confirm-data nothing is answered,
    // not even a refusal.
    static const std::vector<CHandler> s_oHandlers = {
        {WRITE, 0, &CCorvexSimCAN::OnWrite},
        {SET_CONFIG, 2, &CCorvexSimCAN::OnSetConfig},
        {GET_CONFIG, 0, &CCorvexSimCAN::OnGetConfig},
        {SET_GLOBALS, 8, &CCorvexSimCAN::OnSetGlobals},
        {GET_GLOBALS, 0, &CCorvexSimCAN::OnGetGlobals},
        {SET_TIME, 8, &CCorvexSimCAN::OnSetTime},
        {GET_TIME, 0, &CCorvexSimCAN::OnGetTime},
        {SET_ALIVE, 4, &CCorvexSimCAN::OnSetAlive},
        {SET_FILTER, FILTER_COUNT * 8, &CCorvexSimCAN::OnSetFilter},
        {GET_FILTER, 0, &CCorvexSimCAN::OnGetFilter},
        {GET_POWERSTATUS, 0, &CCorvexSimCAN::OnGetPowerStatus},
        {SET_POWERRELAIS, 1, &CCorvexSimCAN::OnSetPowerRelay},
        {SET_POWERACTIVESUPPLIES, 4, &CCorvexSimCAN::OnSetPowerActiveSupplies},
        {SET_TARPA_PI, 5, &CCorvexSimCAN::OnSetTarpa},
        {GET_TARPA_PI, 0, &CCorvexSimCAN::OnGetTarpa},
    };
    return s_oHandlers;
}

void CCorvexSimCAN::InstallHandlers()
{
    InstallMemberHandlers(m_roSim, *this, Handlers());
}

// Linear lookup over the CAN and CANopen words; an unknown word yields an empty name, never null,
// so callers may print the result directly.
const char* CCorvexSimCAN::CommandName(uint16_t nWord)
{
    static const struct
    {
        uint16_t nWord;
        const char* pszName;
    } kNames[] = {
        {WRITE, "WRITE"},
        {SET_CONFIG, "SET_CONFIG"},
        {GET_CONFIG, "GET_CONFIG"},
        {SET_GLOBALS, "SET_GLOBALS"},
        {GET_GLOBALS, "GET_GLOBALS"},
        {SET_TIME, "SET_TIME"},
        {SET_ALIVE, "SET_ALIVE"},
        {GET_TIME, "GET_TIME"},
        {SET_FILTER, "SET_FILTER"},
        {GET_FILTER, "GET_FILTER"},
        {GET_POWERSTATUS, "GET_POWERSTATUS"},
        {SET_POWERRELAIS, "SET_POWERRELAIS"},
        {SET_POWERACTIVESUPPLIES, "SET_POWERACTIVESUPPLIES"},
        {SET_TARPA_PI, "SET_TARPA_PI"},
        {GET_TARPA_PI, "GET_TARPA_PI"},
        {CCorvexSimCANopen::SET_CONFIG, "CANOPEN_SET_CONFIG"},
        {CCorvexSimCANopen::GET_CONFIG, "CANOPEN_GET_CONFIG"},
        {CCorvexSimCANopen::SYNC_MODE, "CANOPEN_SYNC_MODE"},
        {CCorvexSimCANopen::NMT, "CANOPEN_NMT"},
        {CCorvexSimCANopen::SYNC, "CANOPEN_SYNC"},
        {CCorvexSimCANopen::TIME, "CANOPEN_TIME"},
        {CCorvexSimCANopen::PDO, "CANOPEN_PDO"},
        {CCorvexSimCANopen::SDO_READ, "CANOPEN_SDO_READ"},
        {CCorvexSimCANopen::SDO_WRITE, "CANOPEN_SDO_WRITE"},
        {CCorvexSimCANopen::SDO_READ_BLOCK, "CANOPEN_SDO_READ_BLOCK"},
        {CCorvexSimCANopen::SDO_WRITE_BLOCK, "CANOPEN_SDO_WRITE_BLOCK"},
    };
    for (const auto& oName : kNames)
    {
        if (oName.nWord == nWord)
        {
            return oName.pszName;
        }
    }
    return "";
}

// ---------------------------------------------------------------------------
// State

bool CCorvexSimCAN::GetConfirmData() const
{
    // All CAN state is guarded by m_oMutex because the handlers run on the serving thread while
    // tests read and set it from their own.
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_bConfirmData;
}

void CCorvexSimCAN::SetConfirmData(bool bOn)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_bConfirmData = bOn;
}

bool CCorvexSimCAN::GetMonitor() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_bMonitor;
}

void CCorvexSimCAN::SetMonitor(bool bOn)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_bMonitor = bOn;
}

CCorvexSimCANGlobals CCorvexSimCAN::GetGlobals() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oGlobals;
}

void CCorvexSimCAN::SetGlobals(const CCorvexSimCANGlobals& oGlobals)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oGlobals = oGlobals;
}

CCorvexSimCAN::CFilterTable CCorvexSimCAN::GetFilters() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oFilters;
}

CCorvexSimCANPower CCorvexSimCAN::GetPower() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oPower;
}

void CCorvexSimCAN::SetPower(const CCorvexSimCANPower& oPower)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oPower = oPower;
}

void CCorvexSimCAN::GetTarpa(uint8_t& nInterval, uint16_t& nIDStart, uint16_t& nIDEnd) const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    nInterval = m_nTarpaInterval;
    nIDStart = m_nTarpaIDStart;
    nIDEnd = m_nTarpaIDEnd;
}

void CCorvexSimCAN::ReadClock(int32_t& nSeconds, int32_t& nMicroseconds) const
{
    // Reads m_nClockOffsetUs without locking, so the caller must already hold m_oMutex; GetClock
    // and the handlers do.
    SplitMicroseconds(SystemMicroseconds() + m_nClockOffsetUs, nSeconds, nMicroseconds);
}

void CCorvexSimCAN::GetClock(int32_t& nSeconds, int32_t& nMicroseconds) const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    ReadClock(nSeconds, nMicroseconds);
}

void CCorvexSimCAN::SetClock(int32_t nSeconds, int32_t nMicroseconds)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // Stores only the difference to the system clock, so the gateway time keeps running. Example:
    // SetClock(100, 0) at system time 1000 s stores an offset of -900000000 µs, and a read 2 s
    // later gives 102 s.
    m_nClockOffsetUs = int64_t(nSeconds) * 1000000 + nMicroseconds - SystemMicroseconds();
    m_bClockSet = true;
}

bool CCorvexSimCAN::IsClockSet() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_bClockSet;
}

uint32_t CCorvexSimCAN::GetAliveTime() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nAliveTime;
}

std::vector<CCorvexSimAlive> CCorvexSimCAN::GetAliveArrivals() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oAliveArrivals;
}

bool CCorvexSimCAN::WaitForAliveCount(size_t nCount, uint32_t nMilliseconds) const
{
    // Woken by OnSetAlive; returns false if the count is not reached in time. Since arrivals stop
    // at KEPT_ALIVES, a larger nCount can only time out.
    std::unique_lock<std::mutex> oGuard(m_oMutex);
    return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds),
                               [&] { return m_oAliveArrivals.size() >= nCount; });
}

std::vector<CCorvexSimCANFrame> CCorvexSimCAN::GetWrittenFrames() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // m_oWritten holds only the newest WRITTEN_CAPACITY frames, while m_nWrittenCount counts every
    // write, so wait on the count rather than on this list's size.
    return std::vector<CCorvexSimCANFrame>(m_oWritten.begin(), m_oWritten.end());
}

uint64_t CCorvexSimCAN::GetWrittenCount() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nWrittenCount;
}

bool CCorvexSimCAN::WaitForWrittenCount(uint64_t nCount, uint32_t nMilliseconds) const
{
    std::unique_lock<std::mutex> oGuard(m_oMutex);
    return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds),
                               [&] { return m_nWrittenCount >= nCount; });
}

// Both values are read under one lock, so a bus send sees a matching pair even while SET_CONFIG or
// SET_GLOBALS changes them.
void CCorvexSimCAN::GetBusSettings(bool& bMonitor, bool& bTimestamp) const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    bMonitor = m_bMonitor;
    bTimestamp = m_oGlobals.m_bTimestampOn;
}

// ---------------------------------------------------------------------------
// Bus

void CCorvexSimCAN::AppendIndication(std::string& strOut, uint16_t nCommand, const CCorvexSimCANFrame& oFrame,
                                     bool bTimestamp)
{
    // Built in place: the payload is at most 4 + 1 + 8 + 8 bytes.
    char acPayload[4 + 1 + MAX_CAN_DATA + 8];
    // The identifier goes out least significant byte first: 0x123 becomes 23 01 00 00.
    size_t nLength = 0;
    for (int i = 0; i < 4; ++i)
    {
        acPayload[nLength++] = static_cast<char>((oFrame.m_nIdentifier >> (8 * i)) & 0xFF);
    }
    uint8_t nFlags = static_cast<uint8_t>(oFrame.m_nFlags & ~FLAG_TIMESTAMP);
    if (bTimestamp)
    {
        nFlags |= FLAG_TIMESTAMP;
    }
    acPayload[nLength++] = static_cast<char>(nFlags);
    const size_t nData = std::min(oFrame.m_strData.size(), MAX_CAN_DATA);
    oFrame.m_strData.copy(acPayload + nLength, nData);
    nLength += nData;
    if (bTimestamp)
    {
        int32_t nSeconds = 0, nMicroseconds = 0;
        // GetClock takes m_oMutex, so AppendIndication and the bus sends built on it must never be
        // called while that mutex is held.
        GetClock(nSeconds, nMicroseconds);
        for (const int32_t nValue : {nSeconds, nMicroseconds})
        {
            for (int i = 0; i < 4; ++i)
            {
                acPayload[nLength++] = static_cast<char>((static_cast<uint32_t>(nValue) >> (8 * i)) & 0xFF);
            }
        }
    }
    // The payload length ranges from 5 bytes (no data, no timestamp) to 21 (8 data bytes and a
    // timestamp).
    CCorvexSimFramer::AppendTelegram(strOut, nCommand, NextIndicationNumber(), acPayload, nLength);
}

size_t CCorvexSimCAN::PutOnBus(const CCorvexSimCANFrame& oFrame, uint32_t nConnection)
{
    return PutOnBus(std::vector<CCorvexSimCANFrame>{oFrame}, nConnection);
}

size_t CCorvexSimCAN::PutOnBus(const std::vector<CCorvexSimCANFrame>& oFrames, uint32_t nConnection)
{
    bool bMonitor = false, bTimestamp = false;
    GetBusSettings(bMonitor, bTimestamp);
    // With monitoring off, nothing is sent and 0 connections are reported, just as the gateway
    // drops bus traffic for an unmonitoring client.
    if (!bMonitor || oFrames.empty())
    {
        return 0;
    }
    std::string strBytes;
    for (const CCorvexSimCANFrame& oFrame : oFrames)
    {
        AppendIndication(strBytes, WRITE, oFrame, bTimestamp);
    }
    // All frames go into one buffer and are queued as a single block. The frame count is passed so
    // that a full queue counts each lost frame as a dropped telegram.
    return m_roSim.SendRaw(nConnection, strBytes.data(), strBytes.size(), oFrames.size());
}

// Unlike PutOnBus, this ignores the monitor setting and always queues; only the timestamp setting
// is used.
size_t CCorvexSimCAN::SendUndefinedIndication(const CCorvexSimCANFrame& oFrame, uint32_t nConnection)
{
    bool bMonitor = false, bTimestamp = false;
    GetBusSettings(bMonitor, bTimestamp);
    std::string strBytes;
    AppendIndication(strBytes, UNDEFINED_INDICATION, oFrame, bTimestamp);
    return m_roSim.SendRaw(nConnection, strBytes.data(), strBytes.size(), 1);
}

bool CCorvexSimCAN::StartTraffic(const CCorvexSimCANTraffic& oTraffic)
{
    // The lock serializes start and stop, and any earlier generator is destroyed before a new one
    // is made, so at most one exists. If Start fails, the pointer is cleared so StopTraffic finds
    // nothing.
    std::lock_guard<std::mutex> oGuard(m_oTrafficMutex);
    m_poTraffic.reset();
    m_poTraffic.reset(LUD_NEW CCorvexSimCANTrafficThread(*this, oTraffic));
    if (!m_poTraffic->Start())
    {
        m_poTraffic.reset();
        return false;
    }
    return true;
}

void CCorvexSimCAN::StopTraffic()
{
    std::lock_guard<std::mutex> oGuard(m_oTrafficMutex);
    m_poTraffic.reset();
}

// ---------------------------------------------------------------------------
// Handlers

void CCorvexSimCAN::OnWrite(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    // Both settings are copied under the lock and the lock is released, because the loop-back path
    // below calls PutOnBus, which locks m_oMutex again.
    const std::string& strPayload = oRequest.m_strPayload;
    bool bConfirm = false;
    bool bLoopBack = false;
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        bConfirm = m_bConfirmData;
        bLoopBack = m_oGlobals.m_nMode == 1;
    }
    // Going quiet does not end the handler: the frame is still checked, recorded and looped back
    // as usual.
    if (!bConfirm)
    {
        // Without confirm-data the gateway answers nothing, not even a failure.
        oReply.m_bSend = false;
    }
    // A valid payload is identifier (4) plus flags (1) plus 0 to 8 data bytes, which is 5 to 13
    // bytes; anything else is refused and nothing is recorded.
    if (strPayload.size() < 5 || strPayload.size() > 5 + MAX_CAN_DATA)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = WireBytes::GetU32(strPayload, 0);
    oFrame.m_nFlags = WireBytes::GetU8(strPayload, 4);
    oFrame.m_strData = strPayload.substr(5);
    oFrame.m_nConnection = oRequest.m_nConnection;
    int32_t nSeconds = 0, nMicroseconds = 0;
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        // The clock is read in the same locked section that records the frame, so the answered
        // time belongs to this write's place in the recorded order.
        ReadClock(nSeconds, nMicroseconds);
        m_oWritten.push_back(oFrame);
        if (m_oWritten.size() > WRITTEN_CAPACITY)
        {
            m_oWritten.pop_front();
        }
        ++m_nWrittenCount;
    }
    // Notified after the lock is released, so WaitForWrittenCount can wake and take the mutex at
    // once.
    m_oChanged.notify_all();
    // The answer data is the gateway time of the write as two 32-bit values, seconds then
    // microseconds.
    WireBytes::AppendU32(oReply.m_strData, static_cast<uint32_t>(nSeconds));
    WireBytes::AppendU32(oReply.m_strData, static_cast<uint32_t>(nMicroseconds));
    // Mode 1 echoes the written frame as a WRITE indication; PutOnBus still sends nothing unless
    // monitoring is on.
    if (bLoopBack)
    {
        PutOnBus(oFrame);
    }
}

void CCorvexSimCAN::OnSetConfig(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // The table ensures at least 2 bytes: byte 0 switches confirm-data, and byte 1 switches
    // monitoring.
    m_bConfirmData = WireBytes::GetU8(oRequest.m_strPayload, 0) != 0;
    m_bMonitor = WireBytes::GetU8(oRequest.m_strPayload, 1) != 0;
}

void CCorvexSimCAN::OnGetConfig(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    oReply.m_strData.push_back(m_bConfirmData ? 1 : 0);
    oReply.m_strData.push_back(m_bMonitor ? 1 : 0);
}

void CCorvexSimCAN::SetRefusedBaudrates(const std::vector<uint32_t>& oBaudrates)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oRefusedBaudrates = oBaudrates;
}

void CCorvexSimCAN::OnSetGlobals(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    const std::string& strPayload = oRequest.m_strPayload;
    // The 8-byte layout is mode (byte 0), baud rate (bytes 1 to 4), then the terminated,
    // high-speed and timestamp bytes. A refused baud rate leaves every global unchanged.
    const uint32_t nBaudrate = WireBytes::GetU32(strPayload, 1);
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    if (std::find(m_oRefusedBaudrates.begin(), m_oRefusedBaudrates.end(), nBaudrate) != m_oRefusedBaudrates.end())
    {
        oReply.m_nReturn = RETURN_INVALID_BAUDRATE;
        return;
    }
    m_oGlobals.m_nMode = WireBytes::GetU8(strPayload, 0);
    m_oGlobals.m_nBaudrate = nBaudrate;
    m_oGlobals.m_bTerminated = WireBytes::GetU8(strPayload, 5) != 0;
    m_oGlobals.m_bHighSpeed = WireBytes::GetU8(strPayload, 6) != 0;
    m_oGlobals.m_bTimestampOn = WireBytes::GetU8(strPayload, 7) != 0;
}

void CCorvexSimCAN::OnGetGlobals(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // Written in the same layout SET_GLOBALS reads, so a get returns exactly what was last set.
    oReply.m_strData.push_back(static_cast<char>(m_oGlobals.m_nMode));
    WireBytes::AppendU32(oReply.m_strData, m_oGlobals.m_nBaudrate);
    oReply.m_strData.push_back(m_oGlobals.m_bTerminated ? 1 : 0);
    oReply.m_strData.push_back(m_oGlobals.m_bHighSpeed ? 1 : 0);
    oReply.m_strData.push_back(m_oGlobals.m_bTimestampOn ? 1 : 0);
}

void CCorvexSimCAN::OnSetTime(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    // Both 32-bit fields are taken as signed, so seconds before 1970 can be set; SplitMicroseconds
    // keeps the reads normalized.
    SetClock(static_cast<int32_t>(WireBytes::GetU32(oRequest.m_strPayload, 0)), static_cast<int32_t>(WireBytes::GetU32(oRequest.m_strPayload, 4)));
}

void CCorvexSimCAN::OnGetTime(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    int32_t nSeconds = 0, nMicroseconds = 0;
    ReadClock(nSeconds, nMicroseconds);
    // The first byte tells whether any client has set the clock since construction; the time that
    // follows is sent either way.
    oReply.m_strData.push_back(m_bClockSet ? 1 : 0);
    WireBytes::AppendU32(oReply.m_strData, static_cast<uint32_t>(nSeconds));
    WireBytes::AppendU32(oReply.m_strData, static_cast<uint32_t>(nMicroseconds));
}

void CCorvexSimCAN::OnSetAlive(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    CCorvexSimAlive oAlive;
    // Taken from the steady clock and before locking, so tests can measure the intervals between
    // alives without system-time jumps or lock waits.
    oAlive.m_tArrival = std::chrono::steady_clock::now();
    oAlive.m_nAliveTime = WireBytes::GetU32(oRequest.m_strPayload, 0);
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_nAliveTime = oAlive.m_nAliveTime;
        if (m_oAliveArrivals.size() < KEPT_ALIVES)
        {
            m_oAliveArrivals.push_back(oAlive);
        }
    }
    m_oChanged.notify_all();
}

void CCorvexSimCAN::OnSetFilter(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    const std::string& strPayload = oRequest.m_strPayload;
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    for (size_t i = 0; i < FILTER_COUNT; ++i)
    {
        // Each filter is two 32-bit values, 8 bytes apart, which is why the table requires
        // FILTER_COUNT * 8 bytes.
        m_oFilters[i][0] = WireBytes::GetU32(strPayload, 8 * i);
        m_oFilters[i][1] = WireBytes::GetU32(strPayload, 8 * i + 4);
    }
}

void CCorvexSimCAN::OnGetFilter(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    for (const auto& oPair : m_oFilters)
    {
        WireBytes::AppendU32(oReply.m_strData, oPair[0]);
        WireBytes::AppendU32(oReply.m_strData, oPair[1]);
    }
}

void CCorvexSimCAN::OnGetPowerStatus(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // A count byte cannot say more than 255.
    const size_t nSupplies = std::min<size_t>(m_oPower.m_oSupplies.size(), 255);
    const size_t nRelays = std::min<size_t>(m_oPower.m_oRelays.size(), 255);
    const size_t nFans = std::min<size_t>(m_oPower.m_oFans.size(), 255);
    // Layout: three count bytes, then temperature, voltage and current as 16-bit values, then the
    // port relay byte, then the lists trimmed to their counts. Example: 2 supplies, 1 relay and no
    // fans give 3 + 6 + 1 + 4 + 1 = 15 bytes.
    std::string& strData = oReply.m_strData;
    strData.push_back(static_cast<char>(nSupplies));
    strData.push_back(static_cast<char>(nRelays));
    strData.push_back(static_cast<char>(nFans));
    WireBytes::AppendU16(strData, static_cast<uint16_t>(m_oPower.m_nTemperature));
    WireBytes::AppendU16(strData, static_cast<uint16_t>(m_oPower.m_nOutputVoltage));
    WireBytes::AppendU16(strData, static_cast<uint16_t>(m_oPower.m_nOutputCurrent));
    strData.push_back(m_oPower.m_bPortRelay ? 1 : 0);
    for (size_t i = 0; i < nSupplies; ++i)
    {
        WireBytes::AppendU16(strData, m_oPower.m_oSupplies[i]);
    }
    for (size_t i = 0; i < nRelays; ++i)
    {
        strData.push_back(static_cast<char>(m_oPower.m_oRelays[i]));
    }
    for (size_t i = 0; i < nFans; ++i)
    {
        WireBytes::AppendU16(strData, m_oPower.m_oFans[i][0]);
        WireBytes::AppendU16(strData, m_oPower.m_oFans[i][1]);
    }
}

void CCorvexSimCAN::OnSetPowerRelay(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oPower.m_bPortRelay = WireBytes::GetU8(oRequest.m_strPayload, 0) != 0;
}

void CCorvexSimCAN::OnSetPowerActiveSupplies(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oPower.m_nActiveSupplies = WireBytes::GetU32(oRequest.m_strPayload, 0);
}

void CCorvexSimCAN::OnSetTarpa(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // 5 bytes: the interval byte, then the first and last identifier as 16-bit values at offsets 1
    // and 3.
    m_nTarpaInterval = WireBytes::GetU8(oRequest.m_strPayload, 0);
    m_nTarpaIDStart = WireBytes::GetU16(oRequest.m_strPayload, 1);
    m_nTarpaIDEnd = WireBytes::GetU16(oRequest.m_strPayload, 3);
}

void CCorvexSimCAN::OnGetTarpa(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    oReply.m_strData.push_back(static_cast<char>(m_nTarpaInterval));
    WireBytes::AppendU16(oReply.m_strData, m_nTarpaIDStart);
    WireBytes::AppendU16(oReply.m_strData, m_nTarpaIDEnd);
}
