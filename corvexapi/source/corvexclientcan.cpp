// CAN gateway client: WRITE, configuration, globals, filters, clock, power
// status and relays, and the periodic-interval commands.
#include "corvexclientcan.h"

#include <string>

#include "ludtracesite.h"
#include "wirebytes.h"

using namespace WireBytes;

// Hands the CAN device kind and the timeout to the base; nothing is sent to the gateway until
// Open, OpenAndConfigure or one of the commands below is called.
CCorvexClientCAN::CCorvexClientCAN(int32_t nTimeout) : CCorvexClient(DEVICE_CAN, nTimeout)
{
}

// The alive thread object is released first, and only then is the connection shut down, while this
// object's overrides still exist.
CCorvexClientCAN::~CCorvexClientCAN()
{
    m_poAliveThread.reset();
    // The read thread must not reach OnIndication of a part already gone.
    GetTCPIPConnection().Shutdown();
}

// Names this class's trace as well as the base's, so both trace sources carry the same name.
void CCorvexClientCAN::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    CCorvexClient::SetName(pszName);
}

// The result is Open's alone: a failing SetConfig does not change it, and m_bConfirmData then
// keeps whatever value it had before.
int32_t CCorvexClientCAN::OpenAndConfigure(uint8_t bConfirmData, uint8_t bMonitor)
{
    const int32_t nResult = Open();
    if (nResult == 0)
    {
        SetConfig(bConfirmData, bMonitor);
    }
    return nResult;
}

// m_bConfirmData picks the path. When it is nonzero, the call waits for the gateway's confirmation
// and the time pointers receive the gateway's stamp. When it is zero, the telegram is sent without
// waiting and the pointers receive the local clock.
int32_t CCorvexClientCAN::Write(uint32_t nIdentifier, const void* pData, uint32_t nLength, int32_t nFlags,
                                int32_t* pnSeconds, int32_t* pnMicroseconds)
{
    return WriteRequest(m_bConfirmData.load() != 0, nIdentifier, pData, nLength, nFlags, pnSeconds, pnMicroseconds);
}

// Builds the request payload as a header of DATA_HEADER_SIZE bytes followed by the data. Bytes 0-3
// of the header hold nIdentifier, byte 4 holds the low byte of nFlags, and any further header
// bytes stay zero.
int32_t CCorvexClientCAN::WriteRequest(bool bWait, uint32_t nIdentifier, const void* pData, uint32_t nLength,
                                       int32_t nFlags, int32_t* pnSeconds, int32_t* pnMicroseconds)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "WRITE requested to " << GetAddressText() << ",nIdentifier=0x" << std::hex << nIdentifier
                                    << LUD_FILE_LINE);
    // A null pointer is allowed only when the length is zero. The length is capped so that header
    // plus data still fit in one telegram payload. The check is written as a subtraction, so
    // nLength is never added to the header size.
    if ((pData == nullptr && nLength != 0) || nLength > CGatewayTelegram::MAX_PAYLOAD_SIZE - DATA_HEADER_SIZE)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    std::string strPayload(DATA_HEADER_SIZE, '\0');
    PutU32(reinterpret_cast<uint8_t*>(&strPayload[0]), nIdentifier);
    strPayload[4] = static_cast<char>(nFlags & 0xFF);
    if (nLength != 0)
    {
        strPayload.append(static_cast<const char*>(pData), nLength);
    }
    // Wait path: RunRequest sends the telegram and waits for the confirmation. nResult is returned
    // whatever happened to the stamp.
    if (bWait)
    {
        std::unique_ptr<CGatewayTelegram> poConfirmation;
        bool bArrived = false;
        const int32_t nResult =
            RunRequest(CAN_WRITE, strPayload.data(), strPayload.size(), poConfirmation, nullptr, &bArrived);
        // Only a sound confirmation of this request is read: one with a wrong
        // check byte or command word carries no time stamp worth believing.
        if (bArrived && poConfirmation->GetPayload().size() > 8)
        {
            // In the confirmation, byte 0 comes first, then seconds in bytes 1-4 and microseconds
            // in bytes 5-8, hence the need for at least 9 bytes. With a shorter reply, or none at
            // all, the outputs are left untouched. The stamp is read even when nResult is nonzero,
            // as long as a confirmation arrived.
            const std::string& strReply = poConfirmation->GetPayload();
            if (pnSeconds != nullptr)
            {
                *pnSeconds = static_cast<int32_t>(GetU32(strReply, 1));
            }
            if (pnMicroseconds != nullptr)
            {
                *pnMicroseconds = static_cast<int32_t>(GetU32(strReply, 5));
            }
        }
        return nResult;
    }

    // No-wait path: a telegram number is taken and the telegram is sent directly, so no
    // confirmation is awaited and none is matched to this request.
    const uint16_t nNumber = TakeTelegramNumberNoWait();
    const CGatewayTelegram oRequest(CAN_WRITE, static_cast<int16_t>(nNumber), strPayload.data(), strPayload.size());
    const int32_t nResult = SendTelegram(oRequest);
    // The local stamp is taken after SendTelegram returns and is written whatever its result.
    // tv_sec and tv_usec are cut down to 32 bits.
    if (pnSeconds != nullptr || pnMicroseconds != nullptr)
    {
        // UTC, like the gateway's own time stamps.
        timeval oNow{};
        CLudTime::Now().GetTimeval(oNow);
        if (pnSeconds != nullptr)
        {
            *pnSeconds = static_cast<int32_t>(oNow.tv_sec);
        }
        if (pnMicroseconds != nullptr)
        {
            *pnMicroseconds = static_cast<int32_t>(oNow.tv_usec);
        }
    }
    return nResult;
}

// Without confirmation no time pointers are passed, so the frame's time stays as it was.
int32_t CCorvexClientCAN::WriteMessage(CCANFrame& oFrame)
{
    if (m_bConfirmData.load() == 0)
    {
        return Write(static_cast<uint32_t>(oFrame.GetIdentifier()), oFrame.GetData(),
                     static_cast<uint32_t>(oFrame.GetLength()), oFrame.GetFlags());
    }
    int32_t nSeconds = 0;
    int32_t nMicroseconds = 0;
    const int32_t nResult = Write(static_cast<uint32_t>(oFrame.GetIdentifier()), oFrame.GetData(),
                                  static_cast<uint32_t>(oFrame.GetLength()), oFrame.GetFlags(), &nSeconds,
                                  &nMicroseconds);
    // The frame's time is set only when both parts are nonzero. For example, a stamp of 1000 s and
    // 0 µs is dropped, and so is a failed write that left both at 0.
    if (nSeconds != 0 && nMicroseconds != 0)
    {
        oFrame.SetTime(nSeconds, nMicroseconds);
    }
    return nResult;
}

// Always takes the no-wait path whatever m_bConfirmData says, and produces no time stamp.
int32_t CCorvexClientCAN::WriteMessageNoWait(const CCANFrame& oFrame)
{
    return WriteRequest(false, static_cast<uint32_t>(oFrame.GetIdentifier()), oFrame.GetData(),
                        static_cast<uint32_t>(oFrame.GetLength()), oFrame.GetFlags(), nullptr, nullptr);
}

// Any nonzero argument is sent as 1.
int32_t CCorvexClientCAN::SetConfig(uint8_t bConfirmData, uint8_t bMonitor)
{
    const uint8_t aPayload[2] = {static_cast<uint8_t>(bConfirmData != 0 ? 1 : 0),
                                 static_cast<uint8_t>(bMonitor != 0 ? 1 : 0)};
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "SET_CONFIG requested to " << GetAddressText() << ", ConfirmData=" << unsigned(aPayload[0])
                                         << ", Monitor=" << unsigned(aPayload[1]));
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CAN_SET_CONFIG, aPayload, sizeof(aPayload), poConfirmation);
    if (nResult == 0)
    {
        // The confirm flag is cached only after the gateway accepts it, so after a failure Write
        // keeps its earlier wait/no-wait choice.
        m_bConfirmData.store(aPayload[0]);
    }
    return nResult;
}

// The reply carries ConfirmData in byte 1 and Monitor in byte 2. Only the exact value 1 counts as
// on; a byte of 2 reads as 0.
int32_t CCorvexClientCAN::GetConfig(uint8_t& bConfirmData, uint8_t& bMonitor)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "GET_CONFIG requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CAN_GET_CONFIG, nullptr, 0, poConfirmation);
    if (nResult == 0 && poConfirmation->GetPayload().size() > 2)
    {
        const std::string& strReply = poConfirmation->GetPayload();
        bConfirmData = GetU8(strReply, 1) == 1 ? 1 : 0;
        bMonitor = GetU8(strReply, 2) == 1 ? 1 : 0;
        // The cache follows the gateway's reported setting, so later Write calls wait or not
        // exactly as the gateway confirms.
        m_bConfirmData.store(bConfirmData);
    }
    return nResult;
}

// paFilter must point to at least CCANFilterEntry::COUNT entries. Each entry takes 8 bytes:
// m_nFirst at 8*i and m_nSecond at 8*i+4, with no leading byte in the request.
int32_t CCorvexClientCAN::SetFilter(const CCANFilterEntry* paFilter)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "SET_FILTER requested to " << GetAddressText());
    if (paFilter == nullptr)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    uint8_t aPayload[CCANFilterEntry::WIRE_SIZE];
    for (int i = 0; i < CCANFilterEntry::COUNT; ++i)
    {
        PutU32(aPayload + 8 * i, paFilter[i].m_nFirst);
        PutU32(aPayload + 8 * i + 4, paFilter[i].m_nSecond);
    }
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CAN_SET_FILTER, aPayload, sizeof(aPayload), poConfirmation);
}

// A null paFilter still sends the request and returns its result, but copies nothing.
int32_t CCorvexClientCAN::GetFilter(CCANFilterEntry* paFilter)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "GET_FILTER requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CAN_GET_FILTER, nullptr, 0, poConfirmation);
    // The reply has one byte before the filter block, so it must be longer than WIRE_SIZE. Entry i
    // is therefore read at 1+8*i and 5+8*i, one byte further along than in SetFilter.
    if (nResult == 0 && paFilter != nullptr &&
        poConfirmation->GetPayload().size() > static_cast<size_t>(CCANFilterEntry::WIRE_SIZE))
    {
        const std::string& strReply = poConfirmation->GetPayload();
        for (int i = 0; i < CCANFilterEntry::COUNT; ++i)
        {
            paFilter[i].m_nFirst = GetU32(strReply, 1 + 8 * static_cast<size_t>(i));
            paFilter[i].m_nSecond = GetU32(strReply, 5 + 8 * static_cast<size_t>(i));
        }
    }
    return nResult;
}

// Request layout: mode in byte 0, baud rate in bytes 1-4, and the termination, high-speed and
// timestamp flags in bytes 5, 6 and 7, each sent as 0 or 1.
int32_t CCorvexClientCAN::SetGlobals(uint32_t nBaudrate, uint8_t nMode, uint8_t bTerminated, uint8_t bHighSpeed,
                                     uint8_t bTimestampOn)
{
    uint8_t aPayload[8];
    aPayload[0] = nMode;
    PutU32(aPayload + 1, nBaudrate);
    aPayload[5] = bTerminated != 0 ? 1 : 0;
    aPayload[6] = bHighSpeed != 0 ? 1 : 0;
    aPayload[7] = bTimestampOn != 0 ? 1 : 0;
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "SET_GLOBALS requested to " << GetAddressText() << ", Operating mode=" << unsigned(nMode)
                                          << ", Baudrate=" << nBaudrate << ", Termination=" << unsigned(aPayload[5])
                                          << ", HighSpeed=" << unsigned(aPayload[6])
                                          << ", TimestampOn=" << unsigned(aPayload[7]));
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CAN_SET_GLOBALS, aPayload, sizeof(aPayload), poConfirmation);
}

// The reply needs at least 6 bytes: byte 0, the mode in byte 1 and the baud rate in bytes 2-5.
int32_t CCorvexClientCAN::GetGlobals(uint32_t& nBaudrate, uint8_t& nMode, uint8_t& bTerminated, uint8_t& bHighSpeed,
                                     uint8_t& bTimestampOn)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "GET_GLOBALS requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CAN_GET_GLOBALS, nullptr, 0, poConfirmation);
    if (nResult == 0 && poConfirmation->GetPayload().size() > 5)
    {
        const std::string& strReply = poConfirmation->GetPayload();
        // The three flags are optional in the reply. Each is read only if its byte is present and
        // otherwise reports 0. For example, a 7-byte reply yields termination, but high-speed and
        // timestamp read as 0. On failure all the outputs are left untouched.
        bTerminated = 0;
        bHighSpeed = 0;
        bTimestampOn = 0;
        nMode = GetU8(strReply, 1);
        nBaudrate = GetU32(strReply, 2);
        if (strReply.size() > 6)
        {
            bTerminated = GetU8(strReply, 6) == 1 ? 1 : 0;
        }
        if (strReply.size() > 7)
        {
            bHighSpeed = GetU8(strReply, 7) == 1 ? 1 : 0;
        }
        if (strReply.size() > 8)
        {
            bTimestampOn = GetU8(strReply, 8) == 1 ? 1 : 0;
        }
    }
    return nResult;
}

// Both fields are cut down to 32 bits. Seconds go in bytes 0-3 and microseconds in bytes 4-7.
int32_t CCorvexClientCAN::SetTime(const timeval& oTime)
{
    const int32_t nSeconds = static_cast<int32_t>(oTime.tv_sec);
    const int32_t nMicroseconds = static_cast<int32_t>(oTime.tv_usec);
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "SET_TIME requested to " << GetAddressText() << ", oTime.tv_sec=" << nSeconds
                                       << ", oTime.tv_usec=" << nMicroseconds);
    uint8_t aPayload[8];
    PutU32(aPayload, static_cast<uint32_t>(nSeconds));
    PutU32(aPayload + 4, static_cast<uint32_t>(nMicroseconds));
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CAN_SET_TIME, aPayload, sizeof(aPayload), poConfirmation);
}

// The reply holds the flag in byte 1, where any nonzero value becomes 1, seconds in bytes 2-5 and
// microseconds in bytes 6-9. That is why it needs at least 10 bytes.
int32_t CCorvexClientCAN::GetTime(uint8_t& bFlag, timeval& oTime)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "GET_TIME requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CAN_GET_TIME, nullptr, 0, poConfirmation);
    if (nResult == 0 && poConfirmation->GetPayload().size() > 9)
    {
        const std::string& strReply = poConfirmation->GetPayload();
        bFlag = GetU8(strReply, 1) != 0 ? 1 : 0;
        oTime.tv_sec = static_cast<int32_t>(GetU32(strReply, 2));
        oTime.tv_usec = static_cast<int32_t>(GetU32(strReply, 6));
    }
    return nResult;
}

int32_t CCorvexClientCAN::SetAlive(uint32_t nAliveTime)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "SET_ALIVE requested to " << GetAddressText() << ", AliveTime=" << nAliveTime);
    // The alive time is sent as a single 4-byte value with no other fields.
    uint8_t aPayload[4];
    PutU32(aPayload, nAliveTime);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CAN_SET_ALIVE, aPayload, sizeof(aPayload), poConfirmation);
}

// The capacities bound only how many elements are written to each array. The counts returned are
// the reply's own counts and may exceed those capacities.
int32_t CCorvexClientCAN::GetPowerStatus(uint8_t nSupplyCapacity, uint8_t& nSupplyCount, uint8_t nRelayCapacity,
                                         uint8_t& nRelayCount, uint8_t nFanCapacity, uint8_t& nFanCount,
                                         int16_t& nTemperature, int16_t& nOutputVoltage, int16_t& nOutputCurrent,
                                         uint8_t& bPortRelay, uint16_t* paSupplies, uint8_t* paRelays,
                                         uint16_t* paFans1, uint16_t* paFans2)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "GET_POWERSTATUS requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CAN_GET_POWERSTATUS, nullptr, 0, poConfirmation);
    // At least 13 bytes are required: byte 0, the three counts in bytes 1-3, temperature, voltage
    // and current as 16-bit values in bytes 4-9, the port relay in byte 10 and the first supply
    // byte.
    if (nResult != 0 || poConfirmation->GetPayload().size() <= 12)
    {
        return nResult;
    }
    const std::string& strReply = poConfirmation->GetPayload();
    const size_t nSize = strReply.size();
    const size_t nSupplies = GetU8(strReply, 1);
    const size_t nRelays = GetU8(strReply, 2);
    const size_t nFans = GetU8(strReply, 3);
    nSupplyCount = static_cast<uint8_t>(nSupplies);
    nRelayCount = static_cast<uint8_t>(nRelays);
    nFanCount = static_cast<uint8_t>(nFans);
    nTemperature = static_cast<int16_t>(GetU16(strReply, 4));
    nOutputVoltage = static_cast<int16_t>(GetU16(strReply, 6));
    nOutputCurrent = static_cast<int16_t>(GetU16(strReply, 8));
    bPortRelay = GetU8(strReply, 10) & 0x01;

    // The blocks follow one another: supplies at 2 bytes each from byte 11, then relays at 1 byte
    // each, then fans at 4 bytes each. For example, with 2 supplies, 3 relays and 1 fan, the
    // supplies sit at 11-14, the relays at 15-17 and the fan at 18-21.
    const size_t nSupplyStart = 11;
    for (size_t i = 0; i < nSupplies && i < nSupplyCapacity && paSupplies != nullptr; ++i)
    {
        const size_t nOffset = nSupplyStart + 2 * i;
        if (nOffset + 2 > nSize)
        {
            break;
        }
        paSupplies[i] = GetU16(strReply, nOffset);
    }
    // Block starts are computed from the reply's counts, not from the capacities or from null
    // arrays, so skipping or truncating one block never shifts the next.
    const size_t nRelayStart = nSupplyStart + 2 * nSupplies;
    for (size_t i = 0; i < nRelays && i < nRelayCapacity && paRelays != nullptr; ++i)
    {
        const size_t nOffset = nRelayStart + i;
        if (nOffset + 1 > nSize)
        {
            break;
        }
        paRelays[i] = GetU8(strReply, nOffset) & 0x01;
    }
    const size_t nFanStart = nRelayStart + nRelays;
    // Each half of a fan entry is checked on its own. With a short reply, paFans1 can still be
    // filled where paFans2 is not, and elements past the end stay untouched.
    for (size_t i = 0; i < nFans && i < nFanCapacity; ++i)
    {
        const size_t nOffset = nFanStart + 4 * i;
        if (paFans1 != nullptr && nOffset + 2 <= nSize)
        {
            paFans1[i] = GetU16(strReply, nOffset);
        }
        if (paFans2 != nullptr && nOffset + 4 <= nSize)
        {
            paFans2[i] = GetU16(strReply, nOffset + 2);
        }
    }
    return nResult;
}

int32_t CCorvexClientCAN::SetPowerRelay(uint8_t nValue)
{
    // Any nonzero value switches the relay on, and the gateway receives a single byte 0 or 1.
    const uint8_t cData = nValue != 0 ? 1 : 0;
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "SET_POWERRELAIS requested to " << GetAddressText() << ", cData=" << unsigned(cData));
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CAN_SET_POWERRELAIS, &cData, 1, poConfirmation);
}

int32_t CCorvexClientCAN::SetPowerActiveSupplies(uint32_t nBitmask)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "SET_POWERACTIVESUPPLIES requested to " << GetAddressText() << ", nBitmask=" << nBitmask);
    uint8_t aPayload[4];
    // The bitmask is sent as one 4-byte value.
    PutU32(aPayload, nBitmask);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CAN_SET_POWERACTIVESUPPLIES, aPayload, sizeof(aPayload), poConfirmation);
}

int32_t CCorvexClientCAN::SetTarpaPI(uint8_t nInterval, uint16_t nIDStart, uint16_t nIDEnd)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "SET_TARPA_PI requested to " << GetAddressText() << ", TarpaInterval=" << unsigned(nInterval)
                                           << ", TarpaIDStart=" << nIDStart << ", TarpaIDEnd=" << nIDEnd);
    // Request layout: nInterval in byte 0, nIDStart in bytes 1-2 and nIDEnd in bytes 3-4.
    uint8_t aPayload[5];
    aPayload[0] = nInterval;
    PutU16(aPayload + 1, nIDStart);
    PutU16(aPayload + 3, nIDEnd);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CAN_SET_TARPA_PI, aPayload, sizeof(aPayload), poConfirmation);
}

int32_t CCorvexClientCAN::GetTarpaPI(uint8_t& nInterval, uint16_t& nIDStart, uint16_t& nIDEnd)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "GET_TARPA_PI requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CAN_GET_TARPA_PI, nullptr, 0, poConfirmation);
    // The reply has byte 0 first, then the same fields one byte further along (interval in byte 1,
    // start in bytes 2-3, end in bytes 4-5), so it needs at least 6 bytes.
    if (nResult == 0 && poConfirmation->GetPayload().size() > 5)
    {
        const std::string& strReply = poConfirmation->GetPayload();
        nInterval = GetU8(strReply, 1);
        nIDStart = GetU16(strReply, 2);
        nIDEnd = GetU16(strReply, 4);
    }
    return nResult;
}
