// Gateway client base against the stand-in gateway over loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "corvexclient.h"
#include "corvexsim.h"
#include "gatewayfixture.h"
#include "readthreadcaller.h"

namespace
{
// Exposes the request pattern and counts what the read thread hands over.
class CTestClient : public CCorvexClient
{
public:
    // Time-outs are in milliseconds; tests pass a shorter one where a request without an answer
    // should end quickly.
    explicit CTestClient(int32_t nDeviceType = DEVICE_CAN, int32_t nTimeout = 5000)
        : CCorvexClient(nDeviceType, nTimeout)
    {
    }
    // Shuts the connection down while this class's overrides and counters still belong to the
    // object.
    ~CTestClient() override { GetTCPIPConnection().Shutdown(); }

    // Sends any payload under base command nBase through the protected Request, so tests can reach
    // its size check.
    int32_t Raw(uint16_t nBase, const std::string& strPayload, std::unique_ptr<CGatewayTelegram>& poConfirmation)
    {
        return Request(nBase, strPayload.data(), strPayload.size(), poConfirmation);
    }
    // WRITE DIGITAL waiting up to 10 s, whatever the client's own (short) time-out.
    int32_t WriteDigitalPatiently(uint32_t nBits)
    {
        std::string strPayload;
        // The bits go out as four little-endian bytes, as the gateway log shows for WRITE DIGITAL:
        // 0xA5A5000F is sent as 0F 00 A5 A5.
        for (int i = 0; i < 4; ++i)
        {
            strPayload.push_back(static_cast<char>(nBits >> (8 * i)));
        }
        const int32_t nWait = 10000;
        std::unique_ptr<CGatewayTelegram> poConfirmation;
        // The last argument replaces the client's time-out for this one request.
        return Request(CMD_WRITE_DIGITAL, strPayload.data(), strPayload.size(), poConfirmation, &nWait);
    }

    // With a goal set, each send is followed by a pause until that many
    // frames have come in, as if the thread were preempted right there.
    int32_t SendTelegram(const CGatewayTelegram& oTelegram) override
    {
        const int32_t nResult = CCorvexClient::SendTelegram(oTelegram);
        // exchange(0) reads and clears the goal at once, so only one send pauses. When WaitUntil
        // gives up before the goal is reached, no pause is counted.
        const uint64_t nGoal = m_nPauseUntilFrames.exchange(0);
        if (nGoal != 0 && WaitUntil([&] { return m_nFrames.load() >= nGoal; }))
        {
            ++m_nPauses;
        }
        return nResult;
    }

    std::atomic<int> m_nIndications{0};
    std::atomic<int> m_nConnected{0};
    std::atomic<int> m_nDisconnected{0};
    std::atomic<uint16_t> m_nLastIndication{0};
    // Frames handed to the client, of any kind.
    std::atomic<uint64_t> m_nFrames{0};
    // The frame count the next send waits for before it returns; 0 means no pause.
    std::atomic<uint64_t> m_nPauseUntilFrames{0};
    std::atomic<int> m_nPauses{0};

protected:
    void OnReceive(const char* pData, uint32_t nLength) override
    {
        CCorvexClient::OnReceive(pData, nLength);
        // The count rises after the base class has handled the frame, so a test that sees the
        // count has also seen the frame stored or dispatched.
        ++m_nFrames;
    }
    bool OnIndication(CGatewayTelegram* poTelegram) override
    {
        // Records the command of the latest indication and counts it.
        m_nLastIndication = poTelegram->GetCommand();
        ++m_nIndications;
        return false;
    }
    // The conditional picks which counter the increment applies to: connects and disconnects are
    // counted apart.
    void OnConnectionChanged(uint8_t bConnected) override { ++(bConnected != 0 ? m_nConnected : m_nDisconnected); }
};

// One sim and one connected client on an address of the test's own.
class CClientFixture : public CGatewayFixture<CTestClient>
{
protected:
    CClientFixture() : CGatewayFixture(CCorvexClient::DEVICE_CAN) {}

    // Forwards with the CAN device type, so tests give only the loopback address and the time-out.
    void Connect(const char* pszAddress, int32_t nTimeout = 5000)
    {
        CGatewayFixture::Connect(pszAddress, CCorvexClient::DEVICE_CAN, nTimeout);
    }
};
}  // namespace

TEST(CorvexClientPorts, DefaultPortFollowsDeviceType)
{
    struct Case
    {
        int32_t nType;
        uint16_t nPort;
    };
    // In these cases type 0 gives 5099, and each type from 1 on gives 5000 + type - 1; for
    // example, type 7 gives 5006.
    const Case kCases[] = {{0, 5099}, {1, 5000}, {2, 5001}, {7, 5006}, {9, 5008}};
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CCorvexClient::DefaultPort(c.nType), c.nPort) << c.nType;
    }
}

TEST(CorvexClientPorts, CanClientWithPortZeroReachesPort5001)
{
    CCorvexSim oSim(CCorvexClient::DEVICE_CAN);
    // The sim listens on 5001, the port the test expects a CAN client to use when Connect is given
    // port 0.
    ASSERT_EQ(oSim.Start("127.0.0.170", 5001), 0);
    CTestClient oClient;
    ASSERT_EQ(oClient.Connect("127.0.0.170", 0), 0);
    EXPECT_EQ(oClient.Open(), 0);
    EXPECT_EQ(oClient.GetConnectState(), CLudTCPIPBase::STATE_CONNECTED);
}

TEST(CorvexClientPorts, RefusedConnectionGivesTcpResult)
{
    CTestClient oClient(CCorvexClient::DEVICE_CAN, 500);
    // Nothing listens on port 9 at this address, so either of the two result codes is accepted.
    // Open without a link then gives 0x30000.
    const int32_t nResult = oClient.Connect("127.0.0.171", 9);  // nothing listens there
    EXPECT_TRUE(nResult == 0x20000 || nResult == 0x40000) << std::hex << nResult;
    EXPECT_EQ(oClient.Open(), 0x30000);
}

TEST_F(CClientFixture, OpenRestartsNumberingAndCounterWraps)
{
    Connect("127.0.0.172");
    // The counter is at 40 before Open, yet the log shows OPEN numbered 1 and the next WRITE
    // DIGITAL numbered 2, so Open restarts the numbering.
    m_poClient->SetTelegramCounter(40);
    EXPECT_EQ(m_poClient->Open(), 0);
    EXPECT_EQ(m_poClient->WriteDigital(1), 0);
    CCorvexSimRequest oRequest;
    ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(Word(CCorvexClient::CMD_WRITE_DIGITAL), 5000, &oRequest));
    EXPECT_EQ(oRequest.m_nNumber, 2);
    const auto oOpens = m_oSim.GetLog().GetRequests(Word(CCorvexClient::CMD_OPEN));
    ASSERT_EQ(oOpens.size(), 1u);
    EXPECT_EQ(oOpens[0].m_nNumber, 1);

    // The counter is the next request's number: from 65535 the next write carries 65535 and the
    // one after wraps to 0. The comparison goes through uint16_t so that 65535 matches however the
    // log field is signed.
    m_poClient->SetTelegramCounter(65535);
    EXPECT_EQ(m_poClient->WriteDigital(2), 0);
    EXPECT_EQ(m_poClient->WriteDigital(3), 0);
    const auto oWrites = m_oSim.GetLog().GetRequests(Word(CCorvexClient::CMD_WRITE_DIGITAL));
    ASSERT_EQ(oWrites.size(), 3u);
    EXPECT_EQ(static_cast<uint16_t>(oWrites[1].m_nNumber), 65535);
    EXPECT_EQ(oWrites[2].m_nNumber, 0);
}

TEST_F(CClientFixture, ReturnBytesBecomeDeviceResults)
{
    Connect("127.0.0.173");
    struct Case
    {
        uint8_t nByte;
        int32_t nResult;
        const char* pszText;
    };
    // A return byte b from CLOSE comes back as 0x200 | b; for example, 0x24 gives 0x224.
    // GetErrorText maps that result to its text.
    const Case kCases[] = {
        {0x24, 0x224, "CAN no valid baudrate"},
        {0xFF, 0x2FF, "Corvex command failed"},
        {0x01, 0x201, "Open failed, maximum number of connections reached"},
    };
    for (const Case& c : kCases)
    {
        m_oSim.SetFault(Word(CCorvexClient::CMD_CLOSE), CCorvexSimFault::ReturnByte(c.nByte));
        const int32_t nResult = m_poClient->Close();
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_EQ(CCorvexClient::GetErrorText(nResult), c.pszText);
    }
}

TEST_F(CClientFixture, FaultsGiveTheirResultCodes)
{
    // The 2000 ms time-out keeps the case without a reply short.
    Connect("127.0.0.174", 2000);
    struct Case
    {
        const char* pszName;
        CCorvexSimFault oFault;
        int32_t nResult;
    };
    // Each sim fault gives one client result code; the duplicated answer still lets the request
    // succeed.
    const Case kCases[] = {
        {"no reply", CCorvexSimFault::NoReply(), 0x40000},
        {"wrong check byte", CCorvexSimFault::WrongCheck(), 0xA0000},
        {"wrong command", CCorvexSimFault::WrongCommand(), 0xB0000},
        {"empty payload", CCorvexSimFault::EmptyPayload(), 0xC0000},
        {"duplicate", CCorvexSimFault::Duplicate(), 0},
    };
    for (const Case& c : kCases)
    {
        m_oSim.SetFault(Word(CCorvexClient::CMD_WRITE_DIGITAL), c.oFault);
        EXPECT_EQ(m_poClient->WriteDigital(0x5), c.nResult) << c.pszName;
    }
    // A second answer under one number replaces the first, or stays stored when the first
    // was already taken; either way at most one is kept, until its number comes again.
    m_oSim.ClearFaults();
    // This is the number of the duplicated WRITE DIGITAL, one below the counter, wrapping in 16
    // bits.
    const uint16_t nDuplicated = static_cast<uint16_t>(m_poClient->GetTelegramCounter() - 1);
    // Frames are handled in order: once this answer is in, so is the duplicate.
    EXPECT_EQ(m_poClient->WriteDigital(0x7), 0);
    EXPECT_LE(m_poClient->GetConfirmationCount(), 1u);
    // Reusing the duplicated number makes the request take whatever is stored under it, so no
    // confirmation is left afterwards.
    m_poClient->SetTelegramCounter(nDuplicated);
    EXPECT_EQ(m_poClient->WriteDigital(0x6), 0);
    EXPECT_EQ(m_poClient->GetConfirmationCount(), 0u);
}

TEST_F(CClientFixture, LateConfirmationIsNeverTakenForANewRequest)
{
    Connect("127.0.0.175", 1000);
    // CLOSE answers after 2000 ms while the client waits 1000 ms. Close therefore times out, and
    // the answer arrives later under number 100.
    m_oSim.SetFault(Word(CCorvexClient::CMD_CLOSE), CCorvexSimFault::Delay(2000));
    m_poClient->SetTelegramCounter(100);
    EXPECT_EQ(m_poClient->Close(), 0x40000);
    EXPECT_TRUE(WaitUntil([&] { return m_poClient->GetConfirmationCount() == 1; }));
    m_oSim.ClearFaults();
    // The same number again, for another command: the stale CLOSE answer must not count.
    m_poClient->SetTelegramCounter(100);
    // The 10 s wait outlasts the 1000 ms time-out, so this request gets its own answer under 100.
    // The stored CLOSE answer is dropped, not returned.
    EXPECT_EQ(m_poClient->WriteDigitalPatiently(7), 0);
    EXPECT_EQ(m_poClient->GetConfirmationCount(), 0u);
}

TEST_F(CClientFixture, LateConfirmationIsPurgedAfterTenTimeouts)
{
    // One second: long enough to connect on a loaded machine.
    Connect("127.0.0.185", 1000);
    // A 1500 ms delay against a 1000 ms time-out leaves one late confirmation stored.
    m_oSim.SetFault(Word(CCorvexClient::CMD_CLOSE), CCorvexSimFault::Delay(1500));
    EXPECT_EQ(m_poClient->Close(), 0x40000);
    ASSERT_TRUE(WaitUntil([&] { return m_poClient->GetConfirmationCount() == 1; }));
    // Taken after the arrival: the confirmation is at least this old.
    const auto tArrived = std::chrono::steady_clock::now();
    m_oSim.ClearFaults();
    // A request soon after keeps it: it is younger than ten time-outs (10 s).
    EXPECT_EQ(m_poClient->WriteDigitalPatiently(1), 0);
    EXPECT_EQ(m_poClient->GetConfirmationCount(), 1u);
    // Once it is older, the next request drops it.
    ASSERT_TRUE(WaitUntil([&] { return std::chrono::steady_clock::now() - tArrived > std::chrono::seconds(10); }));
    EXPECT_EQ(m_poClient->WriteDigitalPatiently(2), 0);
    EXPECT_EQ(m_poClient->GetConfirmationCount(), 0u);
}

TEST_F(CClientFixture, UnsolicitedConfirmationFloodStaysWithinTheBound)
{
    Connect("127.0.0.186");
    struct Case
    {
        const char* pszName;
        uint64_t nCount;
        uint16_t nPayloadBytes;
    };
    // Beyond the bound in entries, then in bytes.
    const Case kCases[] = {{"many small", 5000, 8}, {"few large", 200, 60000}};
    for (const Case& c : kCases)
    {
        CCorvexSimFault oFault = CCorvexSimFault::Flood(c.nCount, c.nPayloadBytes);
        // m_nTimes = 1 floods only the next WRITE DIGITAL.
        oFault.m_nTimes = 1;
        m_oSim.SetFault(Word(CCorvexClient::CMD_WRITE_DIGITAL), oFault);
        const uint16_t nNumber = m_poClient->GetTelegramCounter();
        EXPECT_EQ(m_poClient->WriteDigital(1), 0) << c.pszName;
        // The gateway takes the next request only once the whole flood is
        // queued, so its answer arrives behind the flood.
        std::string strStatus;
        // A distinct status text per case shows that the STATUS answer, sent behind the flood,
        // reached its own request.
        m_oSim.SetStatusText(c.pszName);
        EXPECT_EQ(m_poClient->GetStatus(strStatus), 0) << c.pszName;
        EXPECT_EQ(strStatus, c.pszName);
        // However large the flood, the store stays within both the count bound and the byte bound.
        EXPECT_LE(m_poClient->GetConfirmationCount(), CCorvexClient::MAX_STORED_CONFIRMATIONS) << c.pszName;
        EXPECT_LE(m_poClient->GetConfirmationBytes(), CCorvexClient::MAX_STORED_CONFIRMATION_BYTES) << c.pszName;
        // The oldest went: the flood's last confirmation is still there.
        const uint16_t nLast = static_cast<uint16_t>(nNumber + 0x8000u + c.nCount - 1);
        std::unique_ptr<CGatewayTelegram> poLast(m_poClient->TakeConfirmation(nLast));
        ASSERT_NE(poLast, nullptr) << c.pszName;
        // The payload size shows that the flood entry was kept whole.
        EXPECT_EQ(poLast->GetPayload().size(), c.nPayloadBytes) << c.pszName;
    }
}

TEST_F(CClientFixture, RequestPausedBetweenSendingAndWaitingGetsItsAnswerUnderAFlood)
{
    Connect("127.0.0.187");
    constexpr uint64_t kFlood = 1000;
    CCorvexSimFault oFault = CCorvexSimFault::Flood(kFlood, 8);
    oFault.m_nTimes = 1;
    m_oSim.SetFault(Word(CCorvexClient::CMD_WRITE_DIGITAL), oFault);
    // The answer and the whole flood behind it are in before the wait begins.
    m_poClient->m_nPauseUntilFrames = m_poClient->m_nFrames + 1 + kFlood;
    EXPECT_EQ(m_poClient->WriteDigital(0x5A), 0);
    // One pause shows that the wait began only after the flood. The result of 0 and outputs of
    // 0x5A show that the answer survived the bound.
    EXPECT_EQ(m_poClient->m_nPauses.load(), 1);
    EXPECT_EQ(m_oSim.GetDigitalOutputs(), 0x5Au);
    EXPECT_LE(m_poClient->GetConfirmationCount(), CCorvexClient::MAX_STORED_CONFIRMATIONS);
}

// A request's answer is kept from the bound while the request may still wait
// for it, and only then: a flood of confirmations nobody asked for follows
// once the answer is in and the case's step is done.
TEST_F(CClientFixture, AnswerIsKeptUnderAFloodOnlyWhileItsRequestMayWaitForIt)
{
    Connect("127.0.0.188");
    enum EWay
    {
        HANDED_OUT,     // TakeTelegramNumber, the wait comes later
        NO_WAIT,        // TakeTelegramNumberNoWait
        RELEASED,       // TakeTelegramNumber, then ReleaseTelegramNumber (a failed send)
        WAIT_TIME_OVER, // TakeTelegramNumber with 50 ms, which pass without a wait
        WAIT_ENDED,     // TakeTelegramNumber, a wait of 0 ms that ends before the answer comes
    };
    struct Case
    {
        const char* pszName;
        EWay eWay;
        bool bKept;
    };
    // Only a number handed out for a wait still to come keeps its answer out of eviction. In every
    // other way the answer is an ordinary stored confirmation that the flood pushes out.
    const Case kCases[] = {
        {"handed out for a later wait", HANDED_OUT, true},
        {"handed out for no wait", NO_WAIT, false},
        {"released after a failed send", RELEASED, false},
        {"wait time over without a wait", WAIT_TIME_OVER, false},
        {"wait ended before the answer", WAIT_ENDED, false},
    };
    constexpr uint64_t kFlood = 200;
    // nShort is a 50 ms wait limit given at hand-out; nNone is a wait that returns at once.
    const int32_t nShort = 50;
    const int32_t nNone = 0;
    for (const Case& c : kCases)
    {
        // This time is taken before the hand-out, so once 50 ms have passed from it, the
        // handed-out limit has surely run out.
        const auto tHandedOut = std::chrono::steady_clock::now();
        const uint16_t nNumber = c.eWay == NO_WAIT          ? m_poClient->TakeTelegramNumberNoWait()
                                 : c.eWay == WAIT_TIME_OVER ? m_poClient->TakeTelegramNumber(&nShort)
                                                            : m_poClient->TakeTelegramNumber();
        if (c.eWay == WAIT_ENDED)
        {
            EXPECT_EQ(m_poClient->WaitConfirmation(nNumber, &nNone), nullptr) << c.pszName;
        }
        const uint64_t nFrames = m_poClient->m_nFrames;
        const uint8_t acBits[4] = {1, 2, 3, 4};
        // The request is built and sent by hand under the handed-out number, so the case decides
        // when, or whether, a wait happens.
        const CGatewayTelegram oRequest(Word(CCorvexClient::CMD_WRITE_DIGITAL), static_cast<int16_t>(nNumber), acBits,
                                        sizeof(acBits));
        ASSERT_EQ(m_poClient->SendTelegram(oRequest), 0) << c.pszName;
        // The answer has arrived before the case's next step, so the flood comes after it.
        ASSERT_TRUE(WaitUntil([&] { return m_poClient->m_nFrames >= nFrames + 1; })) << c.pszName;
        if (c.eWay == RELEASED)
        {
            m_poClient->ReleaseTelegramNumber(nNumber);
        }
        else if (c.eWay == WAIT_TIME_OVER)
        {
            ASSERT_TRUE(WaitUntil([&] {
                return std::chrono::steady_clock::now() - tHandedOut > std::chrono::milliseconds(nShort);
            })) << c.pszName;
        }

        CCorvexSimFault oFault = CCorvexSimFault::Flood(kFlood, 8);
        oFault.m_nTimes = 1;
        m_oSim.SetFault(Word(CCorvexClient::CMD_READ_DIGITAL), oFault);
        uint32_t nInputs = 0, nOutputs = 0;
        EXPECT_EQ(m_poClient->ReadDigital(nInputs, nOutputs), 0) << c.pszName;
        // This waits for the write's answer, READ DIGITAL's answer and all kFlood frames.
        ASSERT_TRUE(WaitUntil([&] { return m_poClient->m_nFrames >= nFrames + 2 + kFlood; })) << c.pszName;
        EXPECT_LE(m_poClient->GetConfirmationCount(), CCorvexClient::MAX_STORED_CONFIRMATIONS) << c.pszName;

        // A kept answer is fetched with WaitConfirmation, as its request would fetch it; the
        // others are only looked up.
        std::unique_ptr<CGatewayTelegram> poAnswer(c.bKept ? m_poClient->WaitConfirmation(nNumber)
                                                           : m_poClient->TakeConfirmation(nNumber));
        EXPECT_EQ(poAnswer != nullptr, c.bKept) << c.pszName;
        if (poAnswer != nullptr)
        {
            // A confirmation carries the request's command with bit 0x8000 set.
            EXPECT_EQ(poAnswer->GetCommand(), Word(CCorvexClient::CMD_WRITE_DIGITAL) | 0x8000) << c.pszName;
        }
    }
}

TEST_F(CClientFixture, CommonCommandsReadTheGatewayState)
{
    Connect("127.0.0.176");
    CCorvexSimDeviceInfo oInfo;
    oInfo.m_nSWVersion = 0x00020314;
    oInfo.m_nHWVersion = 0x0000A0B0;
    oInfo.m_nDeviceID = 2;
    oInfo.m_nSWDerivateID = 7;
    m_oSim.SetDeviceInfo(oInfo);
    m_oSim.SetStatusText("running fine");
    m_oSim.SetDigitalInputs(0x12345678);

    CDeviceInfo oRead;
    ASSERT_EQ(m_poClient->GetInfo(&oRead), 0);
    EXPECT_EQ(oRead.SWVersion, 0x00020314u);
    EXPECT_EQ(oRead.HWVersion, 0x0000A0B0u);
    EXPECT_EQ(oRead.MAC[0], oInfo.m_acMAC[0]);
    EXPECT_EQ(oRead.MAC[5], oInfo.m_acMAC[5]);
    EXPECT_EQ(oRead.SWDerivateID, 7);
    // A null pointer still runs the request and returns 0.
    EXPECT_EQ(m_poClient->GetInfo(nullptr), 0);

    // "old" shows that GetStatus overwrites the string.
    std::string strStatus = "old";
    ASSERT_EQ(m_poClient->GetStatus(strStatus), 0);
    EXPECT_EQ(strStatus, "running fine");

    ASSERT_EQ(m_poClient->WriteDigital(0xA5A5000F), 0);
    EXPECT_EQ(m_oSim.GetDigitalOutputs(), 0xA5A5000Fu);
    uint32_t nInputs = 0, nOutputs = 0;
    ASSERT_EQ(m_poClient->ReadDigital(nInputs, nOutputs), 0);
    EXPECT_EQ(nInputs, 0x12345678u);
    EXPECT_EQ(nOutputs, 0xA5A5000Fu);
    EXPECT_EQ(m_poClient->Restart(), 0);

    CCorvexSimRequest oRequest;
    ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(0x0241, 1000, &oRequest));
    // The WRITE DIGITAL payload is little-endian: 0xA5A5000F goes out as 0F 00 A5 A5.
    EXPECT_EQ(oRequest.m_strPayload, std::string("\x0F\x00\xA5\xA5", 4));
}

TEST_F(CClientFixture, ShortRepliesFillOnlyWhatTheyHold)
{
    Connect("127.0.0.177");
    m_oSim.SetHandler(Word(CCorvexClient::CMD_INFO), [](const CCorvexSimRequest&, CCorvexSimReply& oReply) {
        // Ten bytes hold two little-endian 32-bit versions and then two serial bytes. Fields past
        // the reply stay zero, while DeviceID is the client's device type.
        oReply.m_strData = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10);
    });
    m_oSim.SetHandler(Word(CCorvexClient::CMD_READ_DIGITAL), [](const CCorvexSimRequest&, CCorvexSimReply& oReply) {
        // Seven bytes are one short of two 32-bit values, so both outputs keep their values and
        // the call still returns 0. An empty STATUS reply leaves the string as it was.
        oReply.m_strData = std::string("\x01\x02\x03\x04\x05\x06\x07", 7);
    });
    m_oSim.SetHandler(Word(CCorvexClient::CMD_STATUS), [](const CCorvexSimRequest&, CCorvexSimReply&) {});
    CDeviceInfo oInfo;
    ASSERT_EQ(m_poClient->GetInfo(&oInfo), 0);
    EXPECT_EQ(oInfo.SWVersion, 0x04030201u);
    EXPECT_EQ(oInfo.HWVersion, 0x08070605u);
    EXPECT_EQ(oInfo.Serial[0], 0x09);
    EXPECT_EQ(oInfo.Serial[1], 0x0A);
    EXPECT_EQ(oInfo.Serial[2], 0);
    EXPECT_EQ(oInfo.MAC[0], 0);
    EXPECT_EQ(oInfo.DeviceID, CCorvexClient::DEVICE_CAN);
    uint32_t nInputs = 11, nOutputs = 22;
    EXPECT_EQ(m_poClient->ReadDigital(nInputs, nOutputs), 0);
    EXPECT_EQ(nInputs, 11u);
    EXPECT_EQ(nOutputs, 22u);
    std::string strStatus = "kept";
    EXPECT_EQ(m_poClient->GetStatus(strStatus), 0);
    EXPECT_EQ(strStatus, "kept");
}

TEST_F(CClientFixture, OversizedRequestIsRefusedBeforeSending)
{
    Connect("127.0.0.178");
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    // 65531 payload bytes give 0x920000 and are never sent; 4 bytes go out, so the log holds one
    // request.
    EXPECT_EQ(m_poClient->Raw(0x41, std::string(65531, 'x'), poConfirmation), 0x920000);
    EXPECT_EQ(m_poClient->Raw(0x41, std::string(4, 'x'), poConfirmation), 0);
    EXPECT_EQ(m_oSim.GetLog().GetCount(), 1u);
}

TEST_F(CClientFixture, IndicationsGoToOnIndicationAndAreNeverStored)
{
    Connect("127.0.0.179");
    ASSERT_TRUE(WaitUntil([&] { return m_poClient->m_nConnected.load() == 1; }));
    const uint32_t nConnection = m_oSim.GetConnections().at(0).m_nId;
    const char acPayload[] = {0x23, 0x01, 0, 0, 0, 0x11};
    for (int i = 0; i < 50; ++i)
    {
        m_oSim.SendIndication(nConnection, 0x0203, acPayload, sizeof(acPayload));
    }
    EXPECT_TRUE(WaitUntil([&] { return m_poClient->m_nIndications.load() == 50; }));
    EXPECT_EQ(m_poClient->m_nLastIndication.load(), 0x0203);
    // Fifty indications went to OnIndication and none was stored as a confirmation.
    EXPECT_EQ(m_poClient->GetConfirmationCount(), 0u);
    // A frame whose length field is too small for a telegram is dropped; the link stays usable.
    const char acBad[] = {0x03, 0x00, 0x01, 0x02, 0x03};
    m_oSim.SendRaw(nConnection, acBad, sizeof(acBad));
    EXPECT_EQ(m_poClient->WriteDigital(1), 0);
}

TEST_F(CClientFixture, StreamCutByteByByteStillAnswers)
{
    Connect("127.0.0.180");
    CCorvexSimStreamCut oCut;
    oCut.m_eMode = CCorvexSimStreamCut::FIXED;
    // Every byte of the reply comes separately, so the 300-character status must be put together
    // from single bytes.
    oCut.m_nPieceSize = 1;
    m_oSim.SetStreamCut(oCut);
    std::string strStatus;
    m_oSim.SetStatusText(std::string(300, 's'));
    EXPECT_EQ(m_poClient->GetStatus(strStatus), 0);
    EXPECT_EQ(strStatus, std::string(300, 's'));
}

TEST_F(CClientFixture, SeveralThreadsWaitOnOneClient)
{
    Connect("127.0.0.181");
    CCorvexSimStreamCut oCut;
    oCut.m_eMode = CCorvexSimStreamCut::RANDOM;
    oCut.m_nPieceSize = 23;
    m_oSim.SetStreamCut(oCut);
    std::atomic<int> nFailures{0};
    std::vector<std::thread> oThreads;
    for (int t = 0; t < 4; ++t)
    {
        // Four threads share one client, each with 150 write/read pairs using distinct values (t *
        // 1000 + i). Every request must succeed, and the sim must log 1200.
        oThreads.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i)
            {
                uint32_t nIn = 0, nOut = 0;
                if (m_poClient->WriteDigital(static_cast<uint32_t>(t * 1000 + i)) != 0 ||
                    m_poClient->ReadDigital(nIn, nOut) != 0)
                {
                    ++nFailures;
                }
            }
        });
    }
    for (auto& oThread : oThreads)
    {
        oThread.join();
    }
    EXPECT_EQ(nFailures.load(), 0);
    EXPECT_EQ(m_oSim.GetLog().GetCount(), 4u * 150u * 2u);
}

TEST_F(CClientFixture, GatewayClosingTheLinkIsReported)
{
    Connect("127.0.0.182");
    ASSERT_TRUE(WaitUntil([&] { return m_poClient->m_nConnected.load() == 1; }));
    // The sim drops the link on CLOSE, so Close fails and OnConnectionChanged reports the loss.
    // Later requests return 0x30000.
    m_oSim.SetFault(Word(CCorvexClient::CMD_CLOSE), CCorvexSimFault::Close());
    EXPECT_NE(m_poClient->Close(), 0);
    EXPECT_TRUE(WaitUntil([&] { return m_poClient->m_nDisconnected.load() == 1; }));
    EXPECT_EQ(m_poClient->WriteDigital(1), 0x30000);
}

TEST(CorvexClientLifetime, RequestPendingWhenTheLinkDropsFailsAtOnce)
{
    CCorvexSim oSim(CCorvexClient::DEVICE_CAN);
    ASSERT_EQ(oSim.Start("127.0.0.183", 0), 0);
    oSim.SetFault(oSim.GetCommandWord(CCorvexClient::CMD_STATUS), CCorvexSimFault::NoReply());
    // The 60 s time-out shows that the request ends through the lost link, not through its
    // time-out.
    auto poClient = std::make_unique<CTestClient>(CCorvexClient::DEVICE_CAN, 60000);
    ASSERT_EQ(poClient->Connect("127.0.0.183", oSim.GetPort()), 0);
    std::atomic<int32_t> nResult{-1};
    std::thread oWaiter([&] {
        std::string strStatus;
        nResult = poClient->GetStatus(strStatus);
    });
    // STATUS has reached the sim, so the waiter is blocked when the sim stops.
    ASSERT_TRUE(oSim.GetLog().WaitForCommand(oSim.GetCommandWord(CCorvexClient::CMD_STATUS), 10000));
    oSim.Stop();  // the gateway goes away while the request waits for its answer
    oWaiter.join();
    EXPECT_EQ(nResult.load(), 0x30000);
    poClient.reset();
}

TEST(CorvexClientLifetime, DestroyedWhileIndicationsStream)
{
    CCorvexSim oSim(CCorvexClient::DEVICE_CAN);
    ASSERT_EQ(oSim.Start("127.0.0.184", 0), 0);
    auto poClient = std::make_unique<CTestClient>();
    ASSERT_EQ(poClient->Connect("127.0.0.184", oSim.GetPort()), 0);
    CCorvexSimIndicationStream oStream;
    oStream.m_strPayload = std::string("\x01\x00\x00\x00\x00\x11\x22", 7);
    ASSERT_TRUE(oSim.StartIndications(oStream));
    ASSERT_TRUE(WaitUntil([&] { return poClient->m_nIndications.load() > 1000; }));
    poClient.reset();  // the read thread is inside OnIndication calls right now
    oSim.StopIndications();
    SUCCEED();
}

TEST(CorvexClientReadThread, RequestsThatWaitAreRefusedInTheClientsOwnReadThreadAndSendNothing)
{
    // Its answer could only be read by the thread that would wait for it.
    constexpr int32_t TIMEOUT_MS = 3000;
    CCorvexSim oSim(CCorvexClient::DEVICE_CAN);
    ASSERT_EQ(oSim.Start("127.0.38.10", 0), 0);
    CReadThreadCaller<CCorvexClient> oClient(CCorvexClient::DEVICE_CAN, TIMEOUT_MS);
    ASSERT_EQ(oClient.Connect("127.0.38.10", oSim.GetPort()), 0);
    ASSERT_TRUE(oSim.WaitForConnectionCount(1, TEST_WAIT_MS));
    ASSERT_EQ(oClient.Open(), 0);
    struct Case
    {
        const char* pszName;
        CReadThreadCaller<CCorvexClient>::FCall fnCall;
        int32_t nResult;
    };
    const Case kCases[] = {
        {"a command (the request pattern)", [](CCorvexClient& c) { return c.WriteDigital(1); }, 0x50000},
        {"OPEN", [](CCorvexClient& c) { return c.Open(); }, 0x50000},
        {"SendAndWait of a numbered request",
         [](CCorvexClient& c) {
             const CGatewayTelegram oRequest(c.CommandWord(CCorvexClient::CMD_STATUS),
                                             static_cast<int16_t>(c.TakeTelegramNumber()), nullptr, 0);
             CGatewayTelegram* poConfirmation = nullptr;
             return c.SendAndWait(oRequest, &poConfirmation);
         },
         0x50000},
        // Nothing can arrive while the read thread waits: it takes only what is there.
        {"WaitConfirmation",
         [](CCorvexClient& c) {
             // From the read thread nothing is awaited; a fresh number has nothing stored, so the
             // result is 0.
             const CGatewayTelegram* poConfirmation = c.WaitConfirmation(c.TakeTelegramNumber());
             const int32_t nFound = poConfirmation != nullptr ? 1 : 0;
             delete poConfirmation;
             return nFound;
         },
         0},
        // A telegram nobody waits for goes out from there as from anywhere.
        {"SendTelegram",
         [](CCorvexClient& c) {
             return c.SendTelegram(CGatewayTelegram(c.CommandWord(CCorvexClient::CMD_STATUS),
                                                    static_cast<int16_t>(c.TakeTelegramNumberNoWait()), nullptr, 0));
         },
         0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        const uint16_t nCounter = oClient.GetTelegramCounter();
        const uint64_t nRequests = oSim.GetLog().GetCount();
        int32_t nResult = -1;
        int64_t nMilliseconds = 0;
        // The call gets up to three time-outs to finish, but must take less than one, so refused
        // waits never block.
        ASSERT_TRUE(oClient.CallInReadThread(oSim, c.fnCall, nResult, nMilliseconds, 3 * TIMEOUT_MS));
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_LT(nMilliseconds, TIMEOUT_MS);
        // From this thread the client answers as always; the gateway got only
        // that request (after the telegram sent without waiting).
        std::string strStatus;
        EXPECT_EQ(oClient.GetStatus(strStatus), 0);
        // Only the SendTelegram case puts a telegram on the wire from the read thread. The log
        // therefore expects two STATUS requests there and one (this thread's GetStatus) otherwise.
        const bool bSent = std::string(c.pszName) == "SendTelegram";
        ASSERT_TRUE(oSim.GetLog().WaitForCount(nRequests + (bSent ? 2 : 1), TEST_WAIT_MS));
        std::vector<uint16_t> oCommands;
        for (const CCorvexSimRequest& oRequest : oSim.GetLog().GetRequests())
        {
            // m_nIndex counts requests over the sim's life; those from nRequests on belong to this
            // case.
            if (oRequest.m_nIndex >= nRequests)
            {
                oCommands.push_back(oRequest.m_nCommand);
            }
        }
        const uint16_t nStatus = oClient.CommandWord(CCorvexClient::CMD_STATUS);
        const std::vector<uint16_t> oExpected(bSent ? 2 : 1, nStatus);
        EXPECT_EQ(oCommands, oExpected);
        if (std::string(c.pszName) == "OPEN")
        {
            // Only this thread's GetStatus advanced the counter, so the refused OPEN neither
            // restarted the numbering nor used a number.
            EXPECT_EQ(oClient.GetTelegramCounter(), static_cast<uint16_t>(nCounter + 1)) << "OPEN restarts nothing";
        }
    }
}
