// CAN client commands against the stand-in CAN gateway over loopback:
// request payloads, replies read only as far as they go, state round trips,
// WRITE with and without confirm-data, power status bounds and trace lines.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "capturetraceserver.h"
#include "cantestfixture.h"
#include "corvexclientcan.h"

using namespace CANTest;

namespace
{
// Fixture over CGateway for CCorvexClientCAN. Each test connects to its own loopback address, and
// the trace test looks for that address in its lines.
class CCANClient : public CGateway<CCorvexClientCAN>
{
protected:
    // Re-exposes the base Connect with a default timeout of 5000, so tests can pass just the
    // address.
    void Connect(const char* pszAddress, int32_t nTimeout = 5000) { CGateway::Connect(pszAddress, nTimeout); }
};

// The filter table of a test: pair i is (i * 0x11111111, 0x1FFFFFFF - i).
void TestFilters(CCANFilterEntry* paFilter)
{
    // Filling every entry from its index makes a misplaced or swapped pair show up in the round
    // trips; for i = 3 the pair is (0x33333333, 0x1FFFFFFC). The multiplication is unsigned, so
    // larger indices wrap around instead of overflowing.
    for (int i = 0; i < CCANFilterEntry::COUNT; ++i)
    {
        paFilter[i].m_nFirst = static_cast<uint32_t>(i) * 0x11111111u;
        paFilter[i].m_nSecond = 0x1FFFFFFFu - static_cast<uint32_t>(i);
    }
}
}  // namespace

TEST_F(CCANClient, RequestPayloadsAreTheWireLayout)
{
    Connect("127.0.0.201");
    CCANFilterEntry aFilter[CCANFilterEntry::COUNT];
    TestFilters(aFilter);
    // Builds the expected SET_FILTER payload: for each entry the first value, then the second,
    // each as four bytes with the least significant byte first.
    std::string strFilterBytes;
    for (const CCANFilterEntry& oEntry : aFilter)
    {
        for (const uint32_t nValue : {oEntry.m_nFirst, oEntry.m_nSecond})
        {
            for (int i = 0; i < 4; ++i)
            {
                strFilterBytes.push_back(static_cast<char>((nValue >> (8 * i)) & 0xFF));
            }
        }
    }
    using FCall = std::function<int32_t(CCorvexClientCAN&)>;
    struct Case
    {
        const char* pszName;
        FCall fnCall;
        uint16_t nWord;
        std::string strPayload;
    };
    // Outputs for the GET cases, captured by reference. Only the request payloads are checked
    // here, not what lands in these variables.
    uint8_t nFlag = 0, nMode = 0;
    uint32_t nBaud = 0;
    uint16_t nStart = 0, nEnd = 0;
    timeval oTime{};
    // WRITE sends the identifier as four bytes, then one flags byte, then the data, so 0x123 with
    // data 01 02 becomes 23 01 00 00 00 01 02, and flags 0x103 send only 03. SET_CONFIG(5, 0)
    // sends 01 00. SET_GLOBALS sends the mode first, then the baud rate 100000 as A0 86 01 00,
    // then its flags, with 7 sent as 01. SET_POWERACTIVESUPPLIES sends 0x80000001 as 01 00 00 80.
    // Every GET request has an empty payload.
    const Case kCases[] = {
        {"WRITE", [](CCorvexClientCAN& c) { return c.Write(0x123, "\x01\x02", 2, 0); }, 0x203,
         Bytes("23 01 00 00 00 01 02")},
        {"WRITE extended remote", [](CCorvexClientCAN& c) { return c.Write(0x1ABCDEF0, nullptr, 0, 0x103); }, 0x203,
         Bytes("F0 DE BC 1A 03")},
        {"SET_TARPA_PI", [](CCorvexClientCAN& c) { return c.SetTarpaPI(10, 0x100, 0x1FF); }, 0x251,
         Bytes("0A 00 01 FF 01")},
        {"SET_CONFIG", [](CCorvexClientCAN& c) { return c.SetConfig(5, 0); }, 0x205, Bytes("01 00")},
        {"SET_GLOBALS", [](CCorvexClientCAN& c) { return c.SetGlobals(100000, 2, 1, 0, 7); }, 0x207,
         Bytes("02 A0 86 01 00 01 00 01")},
        {"SET_TIME",
         [](CCorvexClientCAN& c) {
             timeval oSet{};
             oSet.tv_sec = 0x01020304;
             oSet.tv_usec = 5;
             return c.SetTime(oSet);
         },
         0x20B, Bytes("04 03 02 01 05 00 00 00")},
        {"SET_ALIVE", [](CCorvexClientCAN& c) { return c.SetAlive(10); }, 0x20D, Bytes("0A 00 00 00")},
        {"SET_POWERRELAIS", [](CCorvexClientCAN& c) { return c.SetPowerRelay(7); }, 0x223, Bytes("01")},
        {"SET_POWERACTIVESUPPLIES", [](CCorvexClientCAN& c) { return c.SetPowerActiveSupplies(0x80000001); }, 0x224,
         Bytes("01 00 00 80")},
        {"SET_FILTER", [&](CCorvexClientCAN& c) { return c.SetFilter(aFilter); }, 0x220, strFilterBytes},
        {"GET_CONFIG", [&](CCorvexClientCAN& c) { return c.GetConfig(nFlag, nMode); }, 0x206, ""},
        {"GET_GLOBALS", [&](CCorvexClientCAN& c) { return c.GetGlobals(nBaud, nMode, nFlag, nFlag, nFlag); }, 0x208,
         ""},
        {"GET_TIME", [&](CCorvexClientCAN& c) { return c.GetTime(nFlag, oTime); }, 0x20E, ""},
        {"GET_FILTER", [&](CCorvexClientCAN& c) { return c.GetFilter(aFilter); }, 0x221, ""},
        {"GET_TARPA_PI", [&](CCorvexClientCAN& c) { return c.GetTarpaPI(nMode, nStart, nEnd); }, 0x252, ""},
        {"GET_POWERSTATUS",
         [&](CCorvexClientCAN& c) {
             uint8_t n1, n2, n3, bRelay;
             int16_t nT, nV, nC;
             return c.GetPowerStatus(0, n1, 0, n2, 0, n3, nT, nV, nC, bRelay, nullptr, nullptr, nullptr, nullptr);
         },
         0x222, ""},
    };
    for (const Case& c : kCases)
    {
        // Taking the log count first lets WaitForCommand match only a request sent by this call,
        // not an earlier one with the same word.
        const uint64_t nBefore = m_oSim.GetLog().GetCount();
        EXPECT_EQ(c.fnCall(*m_poClient), 0) << c.pszName;
        CCorvexSimRequest oRequest;
        ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(c.nWord, TEST_WAIT_MS, &oRequest, nBefore)) << c.pszName;
        EXPECT_EQ(Hex(oRequest.m_strPayload), Hex(c.strPayload)) << c.pszName;
    }
}

TEST_F(CCANClient, RepliesAreReadOnlyAsFarAsTheyGo)
{
    Connect("127.0.0.202");
    using FRead = std::function<std::string(CCorvexClientCAN&)>;
    // Outputs start at values no reply gives, so that untouched outputs show.
    const FRead fnGlobals = [](CCorvexClientCAN& c) {
        uint32_t nBaud = 7;
        uint8_t nMode = 9, bTerm = 9, bHigh = 9, bStamp = 9;
        const int32_t nResult = c.GetGlobals(nBaud, nMode, bTerm, bHigh, bStamp);
        std::ostringstream o;
        o << nResult << ": mode " << unsigned(nMode) << " baud " << nBaud << " flags " << unsigned(bTerm)
          << unsigned(bHigh) << unsigned(bStamp);
        return o.str();
    };
    const FRead fnTarpa = [](CCorvexClientCAN& c) {
        uint8_t nInterval = 99;
        uint16_t nStart = 7, nEnd = 7;
        const int32_t nResult = c.GetTarpaPI(nInterval, nStart, nEnd);
        std::ostringstream o;
        o << nResult << ": " << unsigned(nInterval) << " 0x" << std::hex << nStart << " 0x" << nEnd;
        return o.str();
    };
    const FRead fnConfig = [](CCorvexClientCAN& c) {
        uint8_t bConfirm = 9, bMonitor = 9;
        const int32_t nResult = c.GetConfig(bConfirm, bMonitor);
        std::ostringstream o;
        // GetConfirmData reports the confirm flag the client keeps; the cases show it following
        // the confirm byte of the last GET_CONFIG reply.
        o << nResult << ": " << unsigned(bConfirm) << unsigned(bMonitor) << " kept " << unsigned(c.GetConfirmData());
        return o.str();
    };
    const FRead fnTime = [](CCorvexClientCAN& c) {
        uint8_t bFlag = 9;
        timeval oTime{};
        oTime.tv_sec = 7;
        oTime.tv_usec = 7;
        const int32_t nResult = c.GetTime(bFlag, oTime);
        std::ostringstream o;
        o << nResult << ": " << unsigned(bFlag) << " " << oTime.tv_sec << " " << oTime.tv_usec;
        return o.str();
    };
    const FRead fnFilter = [](CCorvexClientCAN& c) {
        CCANFilterEntry aFilter[CCANFilterEntry::COUNT];
        // Only entry 7's second value is preset, so an unread table shows 7 there.
        aFilter[7].m_nSecond = 7;
        const int32_t nResult = c.GetFilter(aFilter);
        std::ostringstream o;
        o << nResult << ": 0x" << std::hex << aFilter[0].m_nFirst << " 0x" << aFilter[7].m_nSecond;
        return o.str();
    };
    struct Case
    {
        const char* pszName;
        uint16_t nWord;
        std::string strReply;
        uint8_t nReturn;
        FRead fnRead;
        const char* pszOutputs;
    };
    // A 64-byte filter reply: entry 0's first value is 1, entry 7's second value is 0x1FFFFFFF,
    // and everything between is zero. Cutting one byte off leaves the table as it was.
    const std::string strFilter = Bytes("01 00 00 00") + std::string(56, '\0') + Bytes("FF FF FF 1F");
    // Each case installs a reply payload and return byte for one word, then compares the printed
    // outputs. For GET_GLOBALS, five bytes fill mode and baud and set the absent flags to 0, four
    // bytes leave everything as it started, and a flag byte of 2 reads as 0. Return byte 0x21
    // gives result 545 (0x221) and no outputs. GET_TIME reads a flag byte, then the seconds as a
    // signed 32-bit value, then the microseconds. So 78 56 34 12 is 305419896, FF FF FF FF is -1,
    // and flag byte 05 reads as 1.
    const Case kCases[] = {
        {"GET_GLOBALS mode and baud only", 0x208, Bytes("02 A0 86 01 00"), 0, fnGlobals, "0: mode 2 baud 100000 flags 000"},
        {"GET_GLOBALS termination too", 0x208, Bytes("01 40 42 0F 00 01"), 0, fnGlobals,
         "0: mode 1 baud 1000000 flags 100"},
        {"GET_GLOBALS all", 0x208, Bytes("03 10 27 00 00 01 01 01"), 0, fnGlobals, "0: mode 3 baud 10000 flags 111"},
        {"GET_GLOBALS flag 2 is not on", 0x208, Bytes("03 10 27 00 00 02 01 02"), 0, fnGlobals,
         "0: mode 3 baud 10000 flags 010"},
        {"GET_GLOBALS too short", 0x208, Bytes("02 A0 86 01"), 0, fnGlobals, "0: mode 9 baud 7 flags 999"},
        {"GET_GLOBALS failed", 0x208, Bytes("02 A0 86 01 00 01 01 01"), 0x21, fnGlobals, "545: mode 9 baud 7 flags 999"},
        {"GET_TARPA_PI", 0x252, Bytes("0A 80 01 FF 01"), 0, fnTarpa, "0: 10 0x180 0x1ff"},
        {"GET_TARPA_PI too short", 0x252, Bytes("0A 80 01 FF"), 0, fnTarpa, "0: 99 0x7 0x7"},
        {"GET_CONFIG", 0x206, Bytes("01 01"), 0, fnConfig, "0: 11 kept 1"},
        {"GET_CONFIG 2 is not on", 0x206, Bytes("02 01"), 0, fnConfig, "0: 01 kept 0"},
        {"GET_CONFIG of 2 bytes", 0x206, Bytes("01"), 0, fnConfig, "0: 99 kept 0"},
        {"GET_TIME", 0x20E, Bytes("01 78 56 34 12 40 E2 01 00"), 0, fnTime, "0: 1 305419896 123456"},
        {"GET_TIME negative seconds", 0x20E, Bytes("05 FF FF FF FF 00 00 00 00"), 0, fnTime, "0: 1 -1 0"},
        {"GET_TIME too short", 0x20E, Bytes("01 78 56 34 12 40 E2 01"), 0, fnTime, "0: 9 7 7"},
        {"GET_FILTER", 0x221, strFilter, 0, fnFilter, "0: 0x1 0x1fffffff"},
        {"GET_FILTER too short", 0x221, strFilter.substr(0, 63), 0, fnFilter, "0: 0x0 0x7"},
    };
    for (const Case& c : kCases)
    {
        m_oSim.SetHandler(c.nWord, Answer(c.strReply, c.nReturn));
        EXPECT_EQ(c.fnRead(*m_poClient), c.pszOutputs) << c.pszName;
    }
}

TEST_F(CCANClient, SettingsRoundTripThroughTheGateway)
{
    Connect("127.0.0.203");
    // The arguments are baud, mode, termination, high speed and timestamp, in that order, and the
    // simulated gateway's state then shows each one.
    ASSERT_EQ(m_poClient->SetGlobals(500000, 1, 1, 0, 1), 0);
    const CCorvexSimCANGlobals oGlobals = m_oCAN.GetGlobals();
    EXPECT_EQ(oGlobals.m_nBaudrate, 500000u);
    EXPECT_EQ(oGlobals.m_nMode, 1);
    EXPECT_TRUE(oGlobals.m_bTerminated && !oGlobals.m_bHighSpeed && oGlobals.m_bTimestampOn);
    uint32_t nBaud = 0;
    // bHigh starts at 1, so reading 0 back proves the value was written.
    uint8_t nMode = 0, bTerm = 0, bHigh = 1, bStamp = 0;
    ASSERT_EQ(m_poClient->GetGlobals(nBaud, nMode, bTerm, bHigh, bStamp), 0);
    EXPECT_EQ(nBaud, 500000u);
    EXPECT_EQ(nMode, 1);
    EXPECT_EQ(bTerm, 1);
    EXPECT_EQ(bHigh, 0);
    EXPECT_EQ(bStamp, 1);

    CCANFilterEntry aFilter[CCANFilterEntry::COUNT];
    TestFilters(aFilter);
    ASSERT_EQ(m_poClient->SetFilter(aFilter), 0);
    // Entry 3's first value is 3 * 0x11111111.
    EXPECT_EQ(m_oCAN.GetFilters()[3][0], 0x33333333u);
    CCANFilterEntry aRead[CCANFilterEntry::COUNT];
    ASSERT_EQ(m_poClient->GetFilter(aRead), 0);
    for (int i = 0; i < CCANFilterEntry::COUNT; ++i)
    {
        EXPECT_EQ(aRead[i], aFilter[i]) << i;
    }
    // A null table is refused with 0x920000, the same result Write gives for null data with a
    // nonzero length.
    EXPECT_EQ(m_poClient->SetFilter(nullptr), 0x920000);

    ASSERT_EQ(m_poClient->SetConfig(1, 1), 0);
    EXPECT_EQ(m_poClient->GetConfirmData(), 1);
    EXPECT_TRUE(m_oCAN.GetConfirmData() && m_oCAN.GetMonitor());
    // Clearing confirm-data on the gateway side shows that GetConfig takes the gateway's value and
    // also updates the flag the client keeps.
    m_oCAN.SetConfirmData(false);
    uint8_t bConfirm = 1, bMonitor = 0;
    ASSERT_EQ(m_poClient->GetConfig(bConfirm, bMonitor), 0);
    EXPECT_EQ(bConfirm, 0);
    EXPECT_EQ(bMonitor, 1);
    EXPECT_EQ(m_poClient->GetConfirmData(), 0);

    // The arguments are interval, first identifier and last identifier, and they read back
    // unchanged.
    ASSERT_EQ(m_poClient->SetTarpaPI(20, 0x300, 0x3FF), 0);
    uint8_t nInterval = 0;
    uint16_t nStart = 0, nEnd = 0;
    ASSERT_EQ(m_poClient->GetTarpaPI(nInterval, nStart, nEnd), 0);
    EXPECT_EQ(nInterval, 20);
    EXPECT_EQ(nStart, 0x300);
    EXPECT_EQ(nEnd, 0x3FF);

    timeval oSet{};
    oSet.tv_sec = 1000000000;
    oSet.tv_usec = 0;
    ASSERT_EQ(m_poClient->SetTime(oSet), 0);
    uint8_t bFlag = 0;
    timeval oRead{};
    ASSERT_EQ(m_poClient->GetTime(bFlag, oRead), 0);
    EXPECT_EQ(bFlag, 1);
    // The gateway's clock runs on from the time set.
    EXPECT_GE(oRead.tv_sec, 1000000000);
    EXPECT_LT(oRead.tv_sec, 1000000000 + 600);

    // Relay 1 and supply mask 0x5 land in the gateway's power state.
    ASSERT_EQ(m_poClient->SetPowerRelay(1), 0);
    ASSERT_EQ(m_poClient->SetPowerActiveSupplies(0x5), 0);
    EXPECT_TRUE(m_oCAN.GetPower().m_bPortRelay);
    EXPECT_EQ(m_oCAN.GetPower().m_nActiveSupplies, 0x5u);
    ASSERT_EQ(m_poClient->SetAlive(30), 0);
    EXPECT_EQ(m_oCAN.GetAliveTime(), 30u);
}

TEST_F(CCANClient, WriteWithConfirmDataGivesTheGatewayStamp)
{
    Connect("127.0.0.204");
    // With confirm data switched on, Write waits for the gateway's confirmation and returns its
    // stamp, which must fall shortly after the clock set here.
    m_oCAN.SetClock(1500000000, 0);
    ASSERT_EQ(m_poClient->SetConfig(1, 0), 0);
    // -1 is not a valid microsecond value, so a result in [0, 1000000) proves it was written.
    int32_t nSeconds = 0, nMicroseconds = -1;
    ASSERT_EQ(m_poClient->Write(0x7FF, "\xAA", 1, 0, &nSeconds, &nMicroseconds), 0);
    EXPECT_GE(nSeconds, 1500000000);
    EXPECT_LT(nSeconds, 1500000000 + 600);
    EXPECT_GE(nMicroseconds, 0);
    EXPECT_LT(nMicroseconds, 1000000);
    ASSERT_EQ(m_oCAN.GetWrittenCount(), 1u);
    EXPECT_EQ(m_oCAN.GetWrittenFrames()[0].m_strData, "\xAA");

    // The frame takes the stamp as its time (seconds since 1970 UTC).
    CCANFrame oFrame(0x10, "\x01\x02", 2, 0);
    m_oCAN.SetClock(1600000000, 250000);
    ASSERT_EQ(m_poClient->WriteMessage(oFrame), 0);
    // Subtracting midnight on 1 Jan 1970 in the frame's own zone turns the frame time back into
    // seconds since the epoch.
    const CLudTimeSpan oSince1970 = oFrame.GetTime() - CLudLocalTime(1, 1, 1970, 0, 0, 0, 0, oFrame.GetTime().GetZone());
    EXPECT_GE(oSince1970.GetSeconds(), 1600000000);
    EXPECT_LT(oSince1970.GetSeconds(), 1600000000 + 600);

    // A device error is the result.
    m_oSim.SetFault(0x203, CCorvexSimFault::ReturnByte(0x20));
    // Return byte 0x20 on WRITE gives 0x220.
    EXPECT_EQ(m_poClient->Write(1, nullptr, 0, 0), 0x220);
    EXPECT_EQ(CCorvexClient::GetErrorText(0x220), "CAN NACK (No Acknowledge)");
}

TEST_F(CCANClient, WriteMessageNoWaitNeverWaitsAndLeavesConfirmDataAlone)
{
    Connect("127.0.18.20");
    ASSERT_EQ(m_poClient->SetConfig(1, 0), 0);
    ASSERT_EQ(m_poClient->GetConfirmData(), 1);
    // A confirmation that never comes: a waiting write would give 0x40000.
    m_oSim.SetFault(0x203, CCorvexSimFault::NoReply());
    const CCANFrame oFrame(0x1ABCDEF, "\x01\x02\x03", 3, CCANFrame::FLAG_EXTENDED);
    // Returns 0 at once even though no confirmation arrives, and the kept confirm-data stays 1.
    EXPECT_EQ(m_poClient->WriteMessageNoWait(oFrame), 0);
    EXPECT_EQ(m_poClient->GetConfirmData(), 1);
    // The gateway handles the frame on its own, so the test waits for it to arrive instead of
    // checking straight away.
    ASSERT_TRUE(m_oCAN.WaitForWrittenCount(1, WAIT_MS));
    const auto oFrames = m_oCAN.GetWrittenFrames();
    EXPECT_EQ(oFrames[0].m_nIdentifier, 0x1ABCDEFu);
    EXPECT_EQ(oFrames[0].m_nFlags, CCANFrame::FLAG_EXTENDED);
    EXPECT_EQ(oFrames[0].m_strData, "\x01\x02\x03");
    // The confirmation the gateway does send is not waited for either.
    m_oSim.ClearFaults();
    EXPECT_EQ(m_poClient->WriteMessageNoWait(oFrame), 0);
    EXPECT_TRUE(m_oCAN.WaitForWrittenCount(2, WAIT_MS));
}

TEST_F(CCANClient, WriteWithoutConfirmDataOnlySendsAndGivesUtcNow)
{
    Connect("127.0.0.205");
    // A fresh connection has confirm data off, so Write sends without waiting. The stamp comes
    // from the local clock and is bounded by the times read before and after.
    ASSERT_EQ(m_poClient->GetConfirmData(), 0);
    timeval oBefore{};
    CLudTime::Now().GetTimeval(oBefore);
    int32_t nSeconds = 0, nMicroseconds = -1;
    ASSERT_EQ(m_poClient->Write(0x100, "\x01\x02\x03", 3, 0, &nSeconds, &nMicroseconds), 0);
    timeval oAfter{};
    CLudTime::Now().GetTimeval(oAfter);
    EXPECT_GE(nSeconds, oBefore.tv_sec);
    EXPECT_LE(nSeconds, oAfter.tv_sec);
    EXPECT_GE(nMicroseconds, 0);
    EXPECT_LT(nMicroseconds, 1000000);
    EXPECT_TRUE(m_oCAN.WaitForWrittenCount(1, TEST_WAIT_MS));
    // Without outputs it only sends; the frame keeps its own time.
    EXPECT_EQ(m_poClient->Write(0x101, nullptr, 0, 0), 0);
    CCANFrame oFrame(0x102, "\x05", 1, 0);
    oFrame.SetTime(12345, 0);
    EXPECT_EQ(m_poClient->WriteMessage(oFrame), 0);
    EXPECT_EQ((oFrame.GetTime() - CLudLocalTime(1, 1, 1970, 0, 0, 0, 0, oFrame.GetTime().GetZone())).GetSeconds(),
              12345);
    EXPECT_TRUE(m_oCAN.WaitForWrittenCount(3, TEST_WAIT_MS));
    const auto oFrames = m_oCAN.GetWrittenFrames();
    EXPECT_EQ(oFrames[2].m_nIdentifier, 0x102u);
    // No confirmation is counted, since none was waited for while confirm data was off.
    EXPECT_EQ(m_poClient->GetConfirmationCount(), 0u);
    // Data that are not there are not sent.
    EXPECT_EQ(m_poClient->Write(0x103, nullptr, 4, 0), 0x920000);
    EXPECT_EQ(m_poClient->Write(1, nullptr, 0, 0), 0);
    EXPECT_TRUE(m_oCAN.WaitForWrittenCount(4, TEST_WAIT_MS));
    EXPECT_EQ(m_oCAN.GetWrittenFrames().back().m_nIdentifier, 1u);
}

TEST_F(CCANClient, OpenAndConfigureReportsOpenOnly)
{
    Connect("127.0.0.206");
    m_oSim.SetFault(0x205, CCorvexSimFault::ReturnByte(0xFF));
    // OpenAndConfigure returns the open result only. A failed SET_CONFIG still gives 0, is sent
    // once and leaves the kept confirm-data at 0.
    EXPECT_EQ(m_poClient->OpenAndConfigure(1, 1), 0);
    EXPECT_EQ(m_oSim.GetLog().GetRequests(0x205).size(), 1u);
    EXPECT_EQ(m_poClient->GetConfirmData(), 0);
    m_oSim.ClearFaults();
    // Once SET_CONFIG is answered, confirm data 1 is kept and the payload is 01 00.
    EXPECT_EQ(m_poClient->OpenAndConfigure(1, 0), 0);
    EXPECT_EQ(m_poClient->GetConfirmData(), 1);
    EXPECT_EQ(Hex(LastPayload(0x205)), "01 00");

    m_oSim.SetFault(0x201, CCorvexSimFault::ReturnByte(0x01));
    // A failing open on word 0x201 with return byte 0x01 gives 0x201. SET_CONFIG is not sent, so
    // its request count stays at 2.
    EXPECT_EQ(m_poClient->OpenAndConfigure(0, 0), 0x201);
    EXPECT_EQ(m_oSim.GetLog().GetRequests(0x205).size(), 2u);
}

TEST_F(CCANClient, PowerStatusCountsBeyondCapacityAreReportedNotWritten)
{
    Connect("127.0.0.207");
    CCorvexSimCANPower oPower;
    oPower.m_nTemperature = -5;
    oPower.m_nOutputVoltage = 12000;
    oPower.m_nOutputCurrent = -300;
    oPower.m_bPortRelay = true;
    oPower.m_oSupplies = {101, 102, 103, 104};
    oPower.m_oRelays = {1, 0x02, 0x03};
    oPower.m_oFans = {{{1000, 1001}}, {{2000, 2001}}};
    m_oCAN.SetPower(oPower);

    uint8_t nSupplies = 0, nRelays = 0, nFans = 0, bPortRelay = 0;
    int16_t nTemperature = 0, nVoltage = 0, nCurrent = 0;
    uint16_t aSupplies[4] = {7, 7, 7, 7};
    uint8_t aRelays[4] = {7, 7, 7, 7};
    uint16_t aFans1[2] = {7, 7}, aFans2[2] = {7, 7};
    // The capacities are 2 supplies, 3 relays and 1 fan. The counts report the gateway's numbers
    // 4, 3 and 2, while the arrays are written only up to capacity and the rest stay at 7.
    ASSERT_EQ(m_poClient->GetPowerStatus(2, nSupplies, 3, nRelays, 1, nFans, nTemperature, nVoltage, nCurrent,
                                         bPortRelay, aSupplies, aRelays, aFans1, aFans2),
              0);
    EXPECT_EQ(nSupplies, 4);
    EXPECT_EQ(nRelays, 3);
    EXPECT_EQ(nFans, 2);
    EXPECT_EQ(nTemperature, -5);
    EXPECT_EQ(nVoltage, 12000);
    EXPECT_EQ(nCurrent, -300);
    EXPECT_EQ(bPortRelay, 1);
    EXPECT_EQ((std::vector<uint16_t>(aSupplies, aSupplies + 4)), (std::vector<uint16_t>{101, 102, 7, 7}));
    // The relays start at offset 11 + 2 * 4, after all four supplies; bit 0 is the state.
    EXPECT_EQ((std::vector<uint8_t>(aRelays, aRelays + 4)), (std::vector<uint8_t>{1, 0, 1, 7}));
    // Each fan's first value goes to aFans1 and its second to aFans2; the second fan is beyond the
    // capacity of 1.
    EXPECT_EQ(aFans1[0], 1000);
    EXPECT_EQ(aFans2[0], 1001);
    EXPECT_EQ(aFans1[1], 7);

    // Null arrays are skipped.
    EXPECT_EQ(m_poClient->GetPowerStatus(8, nSupplies, 8, nRelays, 8, nFans, nTemperature, nVoltage, nCurrent,
                                         bPortRelay, nullptr, nullptr, nullptr, nullptr),
              0);

    // A reply that claims more than it carries: only elements within it are written.
    m_oSim.SetHandler(0x222, Answer(Bytes("04 02 01 01 00 02 00 03 00 00 65 00 66")));
    // The payload holds counts 4, 2 and 1, temperature 1, voltage 2, current 3 and port relay 0.
    // Then come 65 00 (supply 101) and a lone 66. Supply 2 is incomplete and the relays would
    // start past the end, so aFew[1] and aFewRelays stay 7.
    uint16_t aFew[4] = {7, 7, 7, 7};
    uint8_t aFewRelays[2] = {7, 7};
    ASSERT_EQ(m_poClient->GetPowerStatus(4, nSupplies, 2, nRelays, 2, nFans, nTemperature, nVoltage, nCurrent,
                                         bPortRelay, aFew, aFewRelays, aFans1, aFans2),
              0);
    EXPECT_EQ(nSupplies, 4);
    EXPECT_EQ((std::vector<uint16_t>(aFew, aFew + 4)), (std::vector<uint16_t>{101, 7, 7, 7}));
    EXPECT_EQ(aFewRelays[0], 7);
    EXPECT_EQ(nTemperature, 1);
    EXPECT_EQ(bPortRelay, 0);

    // A reply of 12 bytes or fewer is not read at all.
    m_oSim.SetHandler(0x222, Answer(Bytes("01 00 00 05 00 06 00 07 00 01 65")));
    // Preset to 9 so an unread reply shows. This 11-byte payload is too short, so nSupplies and
    // the temperature of 1 from the previous call remain.
    nSupplies = 9;
    ASSERT_EQ(m_poClient->GetPowerStatus(4, nSupplies, 2, nRelays, 2, nFans, nTemperature, nVoltage, nCurrent,
                                         bPortRelay, aFew, aFewRelays, aFans1, aFans2),
              0);
    EXPECT_EQ(nSupplies, 9);
    EXPECT_EQ(nTemperature, 1);
}

TEST_F(CCANClient, CommandsTraceTheirLines)
{
    CCaptureTraceServer oServer;
    // The mask takes in both levels the commands trace at, INFO and DEBUG.
    oServer.SetMask(CLudTrace::ERROR | CLudTrace::WARNING | CLudTrace::INFO | CLudTrace::DEBUG);
    CPublishedServer oPublished(oServer);
    Connect("127.0.0.208");
    ASSERT_EQ(m_poClient->SetGlobals(100000, 2, 1, 0, 1), 0);
    ASSERT_EQ(m_poClient->SetTarpaPI(10, 0x100, 0x1FF), 0);
    ASSERT_EQ(m_poClient->SetConfig(1, 0), 0);
    ASSERT_EQ(m_poClient->SetPowerRelay(3), 0);
    ASSERT_EQ(m_poClient->Write(0xABC, nullptr, 0, 0), 0);
    // Each expected text is a prefix. SET_POWERRELAIS(3) traces cData=1, the TarpaID values are
    // decimal (0x100 is 256), and the WRITE line goes on with the source file and line.
    const std::string strTo = " requested to 127.0.0.208";
    const std::vector<std::string> kExpected = {
        "SET_GLOBALS" + strTo + ", Operating mode=2, Baudrate=100000, Termination=1, HighSpeed=0, TimestampOn=1",
        "SET_TARPA_PI" + strTo + ", TarpaInterval=10, TarpaIDStart=256, TarpaIDEnd=511",
        "SET_CONFIG" + strTo + ", ConfirmData=1, Monitor=0",
        "SET_POWERRELAIS" + strTo + ", cData=1",
        "WRITE" + strTo + ",nIdentifier=0xabc\tFile corvexclientcan.cpp Line ",
    };
    // The lines are collected through the capture server, so the check is retried through
    // WaitUntil until every expected prefix has been seen.
    ASSERT_TRUE(WaitUntil([&] {
        size_t nFound = 0;
        for (const auto& oLine : oServer.Lines())
        {
            for (const std::string& strExpected : kExpected)
            {
                nFound += oLine.m_strText.compare(0, strExpected.size(), strExpected) == 0 ? 1 : 0;
            }
        }
        return nFound == kExpected.size();
    }));
    for (const auto& oLine : oServer.Lines())
    {
        // WRITE is traced at DEBUG and the settings at INFO.
        if (oLine.m_strText.compare(0, 5, "WRITE") == 0)
        {
            EXPECT_EQ(oLine.m_nLevel, CLudTrace::DEBUG);
        }
        else if (oLine.m_strText.compare(0, 4, "SET_") == 0)
        {
            EXPECT_EQ(oLine.m_nLevel, CLudTrace::INFO) << oLine.m_strText;
        }
    }
}
