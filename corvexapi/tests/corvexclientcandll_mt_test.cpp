// Callback CAN client against the stand-in gateway over loopback: every
// indication kind reaches its callback with the fields of its payload;
// indications too short for their layout are dropped; the timed and plain
// data callbacks replace each other; bus frames and the traffic generator
// arrive in order.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "capturetraceserver.h"
#include "cantestfixture.h"
#include "corvexclientcandll.h"

using namespace CANTest;

namespace
{
// Every recorded call ends in "handle 42" because Connect passes this handle;
// DataCallbacksReplaceEachOther switches to 7 with SetHandle and then restores this value.
constexpr int32_t kHandle = 42;

// What the callbacks saw, one text per call; C callbacks reach it through a global.
class CRecorder
{
public:
    // Takes the lock because the callbacks run on the client's read thread while the test thread
    // reads the same vector.
    void Add(const std::string& strCall)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_oCalls.push_back(strCall);
    }
    // Returns a copy taken under the lock, so the caller can search it without holding the mutex
    // while callbacks keep adding.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_oCalls;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_oCalls.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_oCalls.clear();
    }

private:
    std::mutex m_oMutex;
    std::vector<std::string> m_oCalls;
};

// A global because the callbacks are plain function pointers with no context argument; Connect and
// CANDllLifetime clear it before use.
CRecorder g_oRecorder;

// The caller must pass a non-negative length; OnData and OnDataEx cast their int32_t length to
// size_t before calling this.
std::string Data(const uint8_t* pData, size_t nLength)
{
    return Hex(std::string(reinterpret_cast<const char*>(pData), nLength));
}

void OnData(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle)
{
    std::ostringstream o;
    o << "data 0x" << std::hex << nIdentifier << std::dec << " [" << Data(pData, static_cast<size_t>(nLength))
      << "] flags " << nFlags << " handle " << nHandle;
    g_oRecorder.Add(o.str());
}

// The time is printed as seconds, a dot, then microseconds with no zero padding, so 7 microseconds
// gives "1700000000.7", not ".000007".
void OnDataEx(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle,
              int32_t nSeconds, int32_t nMicroseconds)
{
    std::ostringstream o;
    o << "dataex 0x" << std::hex << nIdentifier << std::dec << " [" << Data(pData, static_cast<size_t>(nLength))
      << "] flags " << nFlags << " handle " << nHandle << " time " << nSeconds << "." << nMicroseconds;
    g_oRecorder.Add(o.str());
}

void OnPDO(uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData, int32_t nHandle, int32_t nSeconds,
           int32_t nMicroseconds)
{
    std::ostringstream o;
    o << "pdo node " << unsigned(NodeID) << " type " << unsigned(PDOTyp) << " [" << Data(pData, nLength)
      << "] handle " << nHandle << " time " << nSeconds << "." << nMicroseconds;
    g_oRecorder.Add(o.str());
}

void OnSYNC(uint8_t ReturnCode, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    std::ostringstream o;
    o << "sync " << unsigned(ReturnCode) << " handle " << nHandle << " time " << nSeconds << "." << nMicroseconds;
    g_oRecorder.Add(o.str());
}

// Always prints exactly five description bytes; the expected EMCY text shows the nine-byte payload
// as node, error code with its low byte first (10 81 gives 0x8110), register, then five
// description bytes.
void OnEMCY(uint8_t NodeID, uint16_t ErrorCode, uint8_t ErrorRegister, const uint8_t* pDescription, int32_t nHandle,
            int32_t nSeconds, int32_t nMicroseconds)
{
    std::ostringstream o;
    o << "emcy node " << unsigned(NodeID) << " code 0x" << std::hex << ErrorCode << " register 0x"
      << unsigned(ErrorRegister) << std::dec << " [" << Data(pDescription, 5) << "] handle " << nHandle << " time "
      << nSeconds << "." << nMicroseconds;
    g_oRecorder.Add(o.str());
}

// Also records Deliver's end marker, node 255 status 255, so GUARD must stay set for Deliver to
// finish.
void OnGUARD(uint8_t NodeID, uint8_t Status, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    std::ostringstream o;
    o << "guard node " << unsigned(NodeID) << " status " << unsigned(Status) << " handle " << nHandle << " time "
      << nSeconds << "." << nMicroseconds;
    g_oRecorder.Add(o.str());
}

void OnUndefined(uint32_t nIdentifier, uint8_t NodeID, uint8_t FunctionCode, uint8_t nLength, const uint8_t* pData,
                 int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    std::ostringstream o;
    o << "undefined 0x" << std::hex << nIdentifier << std::dec << " node " << unsigned(NodeID) << " function "
      << unsigned(FunctionCode) << " [" << Data(pData, nLength) << "] handle " << nHandle << " time " << nSeconds
      << "." << nMicroseconds;
    g_oRecorder.Add(o.str());
}

class CDllClient : public CGateway<CCorvexClientCANDll>
{
protected:
    void Connect(const char* pszAddress)
    {
        g_oRecorder.Clear();
        CGateway::Connect(pszAddress, kHandle, 5000);
        // Only the CANopen callbacks are set here; each test chooses the plain or timed data
        // callback, or none at all.
        m_poClient->SetCANopenCallbacks(OnPDO, OnSYNC, OnEMCY, OnGUARD, OnUndefined);
    }
    // Sends the indications, then a marker frame on the plain path, and
    // returns every call before the marker.
    std::vector<std::string> Deliver(const std::vector<std::pair<uint16_t, std::string>>& oIndications)
    {
        // Calls from earlier Deliver rounds stay in the recorder; only those after this count
        // belong to this round.
        const size_t nBefore = g_oRecorder.Count();
        for (const auto& oIndication : oIndications)
        {
            m_oSim.SendIndication(ConnectionId(), oIndication.first, oIndication.second.data(),
                                  oIndication.second.size());
        }
        // A GUARD indication of node 255 marks the end: indications arrive in order.
        m_oSim.SendIndication(ConnectionId(), 0x26C, "\xFF\xFF", 2);
        // The handle is left out of the prefix because a test may change it with SetHandle before
        // delivering.
        const std::string strMarker = "guard node 255 status 255 handle ";
        // Waits until the newest call is the marker; since indications arrive in order, every
        // indication sent before it has been handled by then.
        EXPECT_TRUE(WaitUntil([&] {
            const auto oCalls = g_oRecorder.Calls();
            return oCalls.size() > nBefore && oCalls.back().compare(0, strMarker.size(), strMarker) == 0;
        }));
        // On timeout with no new call, returns a text that no expectation contains, so both
        // comparisons and empty() checks fail.
        if (g_oRecorder.Count() <= nBefore)
        {
            return {"<no marker>"};
        }
        std::vector<std::string> oCalls = g_oRecorder.Calls();
        // Drops the calls from earlier rounds; the following pop_back removes the marker, so an
        // empty result means the round's indications produced no calls.
        oCalls.erase(oCalls.begin(), oCalls.begin() + static_cast<std::ptrdiff_t>(nBefore));
        oCalls.pop_back();
        return oCalls;
    }
};

// Builds the eight stamp bytes: seconds, then microseconds, each least significant byte first. For
// example, Stamp(100, 5) gives 64 00 00 00 05 00 00 00, and -1 becomes FF FF FF FF through the
// uint32_t cast.
std::string Stamp(int32_t nSeconds, int32_t nMicroseconds)
{
    std::string strBytes;
    for (const int32_t n : {nSeconds, nMicroseconds})
    {
        for (int i = 0; i < 4; ++i)
        {
            strBytes.push_back(static_cast<char>((static_cast<uint32_t>(n) >> (8 * i)) & 0xFF));
        }
    }
    return strBytes;
}
}  // namespace

TEST_F(CDllClient, EveryIndicationKindReachesItsCallback)
{
    Connect("127.0.0.230");
    m_poClient->SetDataCallbackEx(OnDataEx);
    struct Case
    {
        const char* pszName;
        uint16_t nCommand;
        std::string strPayload;
        const char* pszCall;
    };
    // Data payloads are a four-byte identifier, low byte first (23 01 00 00 is 0x123), then one
    // flags byte, then the data; eight stamp bytes follow only when flag bit 2 (value 4) is set.
    // Flags 5 is 4 plus 1, so it is also stamped.
    const Case kCases[] = {
        {"data with stamp", 0x203, Bytes("23 01 00 00 04 11 22") + Stamp(1700000000, 123456),
         "dataex 0x123 [11 22] flags 4 handle 42 time 1700000000.123456"},
        {"data without stamp", 0x203, Bytes("23 01 00 00 00 11 22"), "dataex 0x123 [11 22] flags 0 handle 42 time 0.0"},
        {"extended remote frame", 0x203, Bytes("FF FF FF 1F 03"), "dataex 0x1fffffff [] flags 3 handle 42 time 0.0"},
        {"eight bytes and a stamp", 0x203, Bytes("00 01 00 00 05 01 02 03 04 05 06 07 08") + Stamp(-1, 999999),
         "dataex 0x100 [01 02 03 04 05 06 07 08] flags 5 handle 42 time -1.999999"},
        {"SYNC", 0x264, Bytes("07"), "sync 7 handle 42 time 0.0"},
        {"EMCY", 0x266, Bytes("05 10 81 11 01 02 03 04 05"),
         "emcy node 5 code 0x8110 register 0x11 [01 02 03 04 05] handle 42 time 0.0"},
        {"PDO", 0x267, Bytes("03 01 02 AA BB"), "pdo node 3 type 1 [AA BB] handle 42 time 0.0"},
        {"PDO without data", 0x267, Bytes("03 01 00"), "pdo node 3 type 1 [] handle 42 time 0.0"},
        {"GUARD", 0x26C, Bytes("04 7F"), "guard node 4 status 127 handle 42 time 0.0"},
        {"undefined", 0x26D, Bytes("81 07 00 00 00 01 02"),
         "undefined 0x781 node 129 function 7 [01 02] handle 42 time 0.0"},
        {"undefined with stamp", 0x26D, Bytes("81 07 00 00 04 09") + Stamp(100, 5),
         "undefined 0x781 node 129 function 7 [09] handle 42 time 100.5"},
    };
    for (const Case& c : kCases)
    {
        // Each case is delivered on its own, so exactly one call must come out of it.
        const std::vector<std::string> oCalls = Deliver({{c.nCommand, c.strPayload}});
        ASSERT_EQ(oCalls.size(), 1u) << c.pszName;
        EXPECT_EQ(oCalls[0], c.pszCall) << c.pszName;
    }
}

TEST_F(CDllClient, ShortOrOversizedIndicationsAreDropped)
{
    Connect("127.0.0.231");
    m_poClient->SetDataCallbackEx(OnDataEx);
    struct Case
    {
        const char* pszName;
        uint16_t nCommand;
        std::string strPayload;
    };
    // Each case breaks a length rule seen in the cases above. A data payload needs its flags byte,
    // at most 8 data bytes and a full stamp when flagged. EMCY needs 9 bytes, PDO 3 plus its
    // length byte's worth, GUARD 2 and undefined 5 plus any flagged stamp; command 0x270 is not
    // one of the decoded commands.
    const Case kCases[] = {
        {"data of 4 bytes", 0x203, Bytes("23 01 00 00")},
        {"data without anything", 0x203, ""},
        {"stamp flag and 6 bytes after the flags", 0x203, Bytes("23 01 00 00 04 01 02 03 04 05 06")},
        {"9 data bytes", 0x203, Bytes("23 01 00 00 00 01 02 03 04 05 06 07 08 09")},
        {"9 data bytes and a stamp", 0x203, Bytes("23 01 00 00 04 01 02 03 04 05 06 07 08 09") + Stamp(1, 1)},
        {"SYNC without its byte", 0x264, ""},
        {"EMCY of 8 bytes", 0x266, Bytes("05 10 81 11 01 02 03 04")},
        {"PDO of 2 bytes", 0x267, Bytes("03 01")},
        {"PDO with fewer bytes than its length", 0x267, Bytes("03 01 04 AA BB BB")},
        {"GUARD of 1 byte", 0x26C, Bytes("04")},
        {"undefined of 4 bytes", 0x26D, Bytes("81 07 00 00")},
        {"undefined with stamp flag and no stamp", 0x26D, Bytes("81 07 00 00 04 01")},
        {"unknown command", 0x270, Bytes("01 02 03 04 05 06")},
    };
    for (const Case& c : kCases)
    {
        // An empty result means that only the marker arrived after the bad payload, which shows
        // that the read loop kept going.
        EXPECT_TRUE(Deliver({{c.nCommand, c.strPayload}}).empty()) << c.pszName;
    }
    // The client is still there and answers.
    EXPECT_EQ(m_poClient->SetConfig(0, 1), 0);
}

TEST_F(CDllClient, PDOLengthIsCutToEight)
{
    Connect("127.0.0.232");
    // The first PDO claims 0x0A = 10 data bytes and carries them, but the callback gets only 8.
    // The second claims 1 and carries 3, so only the first byte is passed.
    const std::vector<std::string> oCalls =
        Deliver({{0x267, Bytes("03 01 0A 01 02 03 04 05 06 07 08 09 0A")}, {0x267, Bytes("03 01 01 01 02 03")}});
    ASSERT_EQ(oCalls.size(), 2u);
    EXPECT_EQ(oCalls[0], "pdo node 3 type 1 [01 02 03 04 05 06 07 08] handle 42 time 0.0");
    EXPECT_EQ(oCalls[1], "pdo node 3 type 1 [01] handle 42 time 0.0");
}

TEST_F(CDllClient, DataCallbacksReplaceEachOther)
{
    Connect("127.0.0.233");
    const std::string strFrame = Bytes("23 01 00 00 04 11 22") + Stamp(1700000000, 7);
    // No data callback is set yet, so a well-formed data indication produces no call at all.
    EXPECT_TRUE(Deliver({{0x203, strFrame}}).empty());
    m_poClient->SetDataCallback(OnData);
    // OnData now replaces OnDataEx and gets the same frame without its time.
    EXPECT_EQ(Deliver({{0x203, strFrame}}), std::vector<std::string>{"data 0x123 [11 22] flags 4 handle 42"});
    m_poClient->SetDataCallbackEx(OnDataEx);
    EXPECT_EQ(Deliver({{0x203, strFrame}}),
              std::vector<std::string>{"dataex 0x123 [11 22] flags 4 handle 42 time 1700000000.7"});
    m_poClient->SetDataCallback(OnData);
    m_poClient->SetHandle(7);
    EXPECT_EQ(Deliver({{0x203, strFrame}}), std::vector<std::string>{"data 0x123 [11 22] flags 4 handle 7"});
    m_poClient->SetHandle(kHandle);
    // With every callback null except GUARD, the well-sized data, SYNC, EMCY, PDO and undefined
    // payloads below must produce nothing; only the marker would have been recorded.
    m_poClient->SetDataCallback(nullptr);
    m_poClient->SetCANopenCallbacks(nullptr, nullptr, nullptr, OnGUARD, nullptr);
    EXPECT_TRUE(Deliver({{0x203, strFrame}, {0x264, "\x01"}, {0x266, std::string(9, '\0')}, {0x267, "\x01\x01\x00"},
                         {0x26D, std::string(5, '\0')}})
                    .empty());
}

TEST_F(CDllClient, DecodingTracesItsTexts)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR | CLudTrace::WARNING | CLudTrace::DEBUG);
    CPublishedServer oPublished(oServer);
    Connect("127.0.0.234");
    m_poClient->SetDataCallbackEx(OnDataEx);
    // The expected counts below follow from these seven payloads. Two carry a zero flags byte (the
    // first data and the undefined), which gives "no timestamp". Two data payloads are malformed:
    // one is flagged with only six bytes after the flags, and one is two bytes long. The single
    // GUARD text comes from Deliver's marker.
    Deliver({{0x203, Bytes("23 01 00 00 00 11")},
             {0x203, Bytes("23 01 00 00 04 01 02 03 04 05 06")},
             {0x203, Bytes("23 01")},
             {0x264, Bytes("00")},
             {0x266, Bytes("05 10 81 11 01 02 03 04 05")},
             {0x267, Bytes("03 01 00")},
             {0x26D, Bytes("81 07 00 00 00")}});
    struct Expected
    {
        const char* pszText;
        int32_t nLevel;
        size_t nCount;
    };
    const Expected kExpected[] = {
        {"CAN Message has no timestamp.\tFile corvexclientcandll.cpp Line ", CLudTrace::DEBUG, 2},
        {"Invalid CAN-Telegram received.", CLudTrace::ERROR, 2},
        {"SYNC Indication.\tFile corvexclientcandll.cpp Line ", CLudTrace::DEBUG, 1},
        {"EMCY Indication.\tFile corvexclientcandll.cpp Line ", CLudTrace::DEBUG, 1},
        {"PDO Indication.\tFile corvexclientcandll.cpp Line ", CLudTrace::DEBUG, 1},
        {"GUARD Indication.\tFile corvexclientcandll.cpp Line ", CLudTrace::DEBUG, 1},
        {"UNDEFINED Indication.\tFile corvexclientcandll.cpp Line ", CLudTrace::DEBUG, 1},
    };
    for (const Expected& e : kExpected)
    {
        const std::string strText = e.pszText;
        EXPECT_TRUE(WaitUntil([&] {
            size_t nFound = 0;
            for (const auto& oLine : oServer.Lines())
            {
                // Expected texts that end in "." must match the whole line; those ending in "Line
                // " match as a prefix, so any line number may follow.
                if (oLine.m_strText.compare(0, strText.size(), strText) == 0 &&
                    (strText.back() != '.' || oLine.m_strText == strText))
                {
                    EXPECT_EQ(oLine.m_nLevel, e.nLevel) << strText;
                    ++nFound;
                }
            }
            // Requires the exact count, so an extra matching trace keeps the wait retrying until
            // it fails.
            return nFound == e.nCount;
        }))
            << strText;
    }
}

TEST_F(CDllClient, BusFramesArriveWithTheGatewayStampWhileMonitoring)
{
    Connect("127.0.0.235");
    m_poClient->SetDataCallbackEx(OnDataEx);
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x321;
    oFrame.m_strData = "\x0A\x0B";
    // Not monitoring: nothing goes out.
    EXPECT_EQ(m_oCAN.PutOnBus(oFrame), 0u);
    ASSERT_EQ(m_poClient->OpenAndConfigure(0, 1), 0);
    ASSERT_EQ(m_poClient->SetGlobals(250000, 0, 0, 0, 1), 0);
    m_oCAN.SetClock(1234567890, 0);
    // After OpenAndConfigure and SetGlobals, the same frame, which went to no client before, now
    // reaches exactly one.
    EXPECT_EQ(m_oCAN.PutOnBus(oFrame), 1u);
    ASSERT_TRUE(WaitUntil([] { return g_oRecorder.Count() == 1; }));
    const std::string strCall = g_oRecorder.Calls()[0];
    // The gateway's clock runs on from the time set: within 99 s of it.
    const std::string strPrefix = "dataex 0x321 [0A 0B] flags 4 handle 42 time 12345678";
    EXPECT_EQ(strCall.substr(0, strPrefix.size()), strPrefix) << strCall;
    // Loop back mode: a written frame comes back from the bus.
    ASSERT_EQ(m_poClient->SetGlobals(250000, 1, 0, 0, 0), 0);
    ASSERT_EQ(m_poClient->Write(0x55, "\x01", 1, 0), 0);
    ASSERT_TRUE(WaitUntil([] { return g_oRecorder.Count() == 2; }));
    // A looped-back frame arrives with flags 0 and time 0.0, unlike the bus frame above, which
    // carries flag 4 and the gateway's stamp.
    EXPECT_EQ(g_oRecorder.Calls()[1], "dataex 0x55 [01] flags 0 handle 42 time 0.0");
}

TEST_F(CDllClient, GeneratedTrafficArrivesInOrder)
{
    Connect("127.0.0.236");
    m_poClient->SetDataCallback(OnData);
    ASSERT_EQ(m_poClient->OpenAndConfigure(0, 1), 0);
    CCorvexSimCANTraffic oTraffic;
    // Rate 0, 300 frames of mixed format with length -1, starting at identifier 0x7FE; the loop
    // below gives the layout each frame is expected to have.
    oTraffic.m_nRate = 0;
    oTraffic.m_nCount = 300;
    oTraffic.m_eFormat = CCorvexSimCANTraffic::FORMAT_MIXED;
    oTraffic.m_nLength = -1;
    oTraffic.m_nFirstIdentifier = 0x7FE;
    ASSERT_TRUE(m_oCAN.StartTraffic(oTraffic));
    ASSERT_TRUE(WaitUntil([] { return g_oRecorder.Count() == 300; }));
    const std::vector<std::string> oCalls = g_oRecorder.Calls();
    for (uint64_t n = 0; n < 300; ++n)
    {
        // Odd frames are extended (flags 1) and wrap modulo 0x20000000, even ones modulo 0x800.
        // For example, n = 1 gives 0x7FF extended, and n = 2 gives 0x800 % 0x800 = 0.
        const bool bExtended = (n & 1) != 0;
        const uint64_t nIdentifier = (0x7FE + n) % (bExtended ? 0x20000000 : 0x800);
        std::string strData;
        // The data length is n % 9, and byte i is byte i of n, low byte first. For example, n =
        // 260 = 0x104 gives 8 bytes: 04 01 00 00 00 00 00 00.
        for (uint64_t i = 0; i < n % 9; ++i)
        {
            strData.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        }
        std::ostringstream o;
        o << "data 0x" << std::hex << nIdentifier << std::dec << " [" << Hex(strData) << "] flags "
          << (bExtended ? 1 : 0) << " handle 42";
        ASSERT_EQ(oCalls[n], o.str()) << n;
    }
    EXPECT_EQ(m_oCAN.GetTrafficGenerated(), 300u);
    // Every generated frame must also have passed on to the client, with none held back.
    EXPECT_EQ(m_oCAN.GetTrafficPassed(), 300u);
}

TEST(CANDllLifetime, DestroyedWhileFramesStream)
{
    g_oRecorder.Clear();
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.0.237", 0), 0);
    auto poClient = std::make_unique<CCorvexClientCANDll>(kHandle, 5000);
    poClient->SetDataCallback(OnData);
    ASSERT_EQ(poClient->Connect("127.0.0.237", oSim.GetPort()), 0);
    CCorvexSimIndicationStream oStream;
    oStream.m_strPayload = Bytes("01 00 00 00 00 11 22");
    ASSERT_TRUE(oSim.StartIndications(oStream));
    // Waits for more than 1000 calls so that the stream is in full flow when the client is
    // destroyed.
    ASSERT_TRUE(WaitUntil([] { return g_oRecorder.Count() > 1000; }));
    poClient.reset();  // the read thread is inside callbacks right now
    const size_t nAfter = g_oRecorder.Count();
    oSim.StopIndications();
    // No call may be recorded after reset returns, even though the gateway kept sending until
    // StopIndications.
    EXPECT_EQ(g_oRecorder.Count(), nAfter);
}

TEST(CANDllSplitTimestamp, StampIsTheLastEightBytesWithFlagBit2)
{
    CCorvexClientCANDll oClient(1, 1000);
    struct Case
    {
        const char* pszName;
        int32_t nFlags;
        std::string strBytes;
        int32_t nResult;
        int32_t nSeconds;
        int32_t nMicroseconds;
    };
    // The expected results show the rule. Flag 4 returns the length minus 8 and writes the last
    // eight bytes as the stamp: 10 bytes give 2, and 6 bytes give -2 with the outputs left as they
    // were. Without the flag, the full length is returned and both outputs are set to 0.
    const Case kCases[] = {
        {"two data bytes and a stamp", 4, Bytes("11 22") + Stamp(1700000000, 123456), 2, 1700000000, 123456},
        {"stamp alone", 5, Stamp(-2, 999999), 0, -2, 999999},
        {"flag without room for a stamp", 4, Bytes("11 22 33 44 55 66"), -2, 77, 88},
        {"nothing with the flag", 4, "", -8, 77, 88},
        {"no flag: time 0", 3, Bytes("11 22 33") + Stamp(5, 6), 11, 0, 0},
        {"no flag, no data", 0, "", 0, 0, 0},
    };
    for (const Case& c : kCases)
    {
        // Sentinel values show whether SplitTimestamp wrote the outputs; cases returning a
        // negative length expect them unchanged.
        int32_t nSeconds = 77, nMicroseconds = 88;
        EXPECT_EQ(oClient.SplitTimestamp(c.nFlags, reinterpret_cast<const uint8_t*>(c.strBytes.data()),
                                         static_cast<int32_t>(c.strBytes.size()), nSeconds, nMicroseconds),
                  c.nResult)
            << c.pszName;
        EXPECT_EQ(nSeconds, c.nSeconds) << c.pszName;
        EXPECT_EQ(nMicroseconds, c.nMicroseconds) << c.pszName;
    }
}
