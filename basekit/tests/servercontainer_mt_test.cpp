// Connection containers over loopback: slot counts, listening and reserve
// slots, connections reused after a client left.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ludnew.h"
#include "ludservercontainer.h"
#include "ludtelegramconnection.h"
#include "tcpiptestpeer.h"

namespace
{
// Addresses of this file: 127.0.14.1 to 127.0.14.19.
std::string Address(int n)
{
    // Each test uses its own loopback address, so the ports and leftover connections of one test
    // do not meet those of another.
    return "127.0.14." + std::to_string(n);
}

// A port that nothing on the address uses now.
uint16_t FreePort(const std::string& strAddress)
{
    uint16_t nPort = 0;
    CRawSocket oProbe = CRawSocket::Bound(strAddress, nPort);
    // Binding port 0 gets an ephemeral port, and 0 is returned when the bind fails; the probe
    // closes when it leaves scope, which frees the port for the container.
    return oProbe.IsOpen() ? nPort : 0;
}

// Keeps what its clients send.
class CEchoConnection : public CLudTelegramConnection
{
public:
    CEchoConnection(CLudServerContainer* poContainer, int32_t nNumber) : CLudTelegramConnection(poContainer, nNumber) {}
    // Shutdown runs in the derived destructor, while m_oMutex and m_strReceived, which OnData
    // uses, still exist.
    ~CEchoConnection() override { Shutdown(); }

    std::string Received()
    {
        // Received and OnData can run on different threads, so the text is copied under the lock.
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_strReceived;
    }

protected:
    void OnData(const char* pData, uint32_t nLength) override
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_strReceived.append(pData, nLength);
    }

private:
    std::mutex m_oMutex;
    std::string m_strReceived;
};

class CTestContainer : public CLudServerContainer
{
public:
    CTestContainer(uint32_t nMax, uint32_t nListening, const std::string& strAddress, uint16_t nPort, bool bReserve)
        : CLudServerContainer(nMax, nListening, strAddress, nPort, bReserve)
    {
        // Called in the constructor, so the slots already listen when a test checks them right
        // after construction.
        AwaitConnectionFromClient();
    }
    ~CTestContainer() override { CloseConnections(); }

    // Counts every connection object made, so tests can tell a reused object from a new one.
    CLudTelegramConnection* CreateNewClass(int32_t nNumber) override
    {
        ++m_nCreated;
        return LUD_NEW CEchoConnection(this, nNumber);
    }

    std::vector<int32_t> States()
    {
        std::vector<int32_t> oStates;
        for (size_t i = 0; i < GetSlotCount(); ++i)
        {
            oStates.push_back(GetSlotState(i));
        }
        return oStates;
    }

    bool WaitStates(const std::vector<int32_t>& oWanted)
    {
        // Polls States through WaitUntil and returns true once a snapshot equals oWanted.
        return WaitUntil([&] { return States() == oWanted; });
    }

    // The cast holds because CreateNewClass makes only CEchoConnection objects; a slot without an
    // object gives nullptr.
    CEchoConnection* Echo(size_t nIndex) { return static_cast<CEchoConnection*>(GetConnection(nIndex)); }

    std::atomic<int> m_nCreated{0};
};

constexpr int32_t F = CLudServerContainer::SLOT_FREE;
constexpr int32_t L = CLudServerContainer::SLOT_LISTENING;
constexpr int32_t C = CLudServerContainer::SLOT_CONNECTED;
}  // namespace

TEST(ServerContainer, SlotsListenOneAfterAnotherUpToTheMaximum)
{
    const std::string strAddress = Address(1);
    const uint16_t nPort = FreePort(strAddress);
    ASSERT_NE(nPort, 0);
    // Three slots with one listening at a time and no reserve slot.
    CTestContainer oContainer(3, 1, strAddress, nPort, false);
    ASSERT_EQ(oContainer.GetSlotCount(), 3u);
    EXPECT_EQ(oContainer.States(), (std::vector<int32_t>{L, F, F}));
    // Only the listening slot has a connection object so far.
    EXPECT_EQ(oContainer.m_nCreated.load(), 1);
    EXPECT_EQ(oContainer.GetConnection(1), nullptr);
    EXPECT_EQ(oContainer.GetConnection(7), nullptr);

    CRawSocket oFirst = CRawSocket::Connected(strAddress, nPort);
    // Taking a client moves listening on to the next free slot.
    ASSERT_TRUE(oContainer.WaitStates({C, L, F}));
    CRawSocket oSecond = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oContainer.WaitStates({C, C, L}));
    CRawSocket oThird = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oContainer.WaitStates({C, C, C}));
    EXPECT_EQ(oContainer.m_nCreated.load(), 3);

    // A fourth client waits in the listening socket's queue: no slot takes it.
    CRawSocket oFourth = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oFourth.IsOpen());
    ASSERT_TRUE(oFourth.SendAll("4"));
    ASSERT_TRUE(oThird.SendAll("3"));
    // Waiting for slot 2 to receive "3" gives the container time to act, so the unchanged states
    // checked next show that the fourth client really stayed queued.
    ASSERT_TRUE(WaitUntil([&] { return oContainer.Echo(2)->Received() == "3"; }));
    EXPECT_EQ(oContainer.States(), (std::vector<int32_t>{C, C, C}));

    // The second client leaves: its connection object listens again and takes the fourth.
    CLudTelegramConnection* poSecond = oContainer.GetConnection(1);
    oSecond.Close();
    // Slot 1's object receives exactly "4": the second client sent nothing, and the byte the
    // fourth sent earlier reaches the reused object.
    ASSERT_TRUE(WaitUntil([&] { return oContainer.Echo(1)->Received() == "4"; }));
    EXPECT_EQ(oContainer.GetConnection(1), poSecond);
    // No object was made for the fourth client.
    EXPECT_EQ(oContainer.m_nCreated.load(), 3);
    EXPECT_TRUE(oContainer.WaitStates({C, C, C}));
    EXPECT_TRUE(oFirst.IsOpen());
}

TEST(ServerContainer, ListeningCountZeroNeverListens)
{
    const std::string strAddress = Address(2);
    const uint16_t nPort = FreePort(strAddress);
    CTestContainer oContainer(4, 0, strAddress, nPort, false);
    EXPECT_EQ(oContainer.GetSlotCount(), 4u);
    EXPECT_EQ(oContainer.States(), (std::vector<int32_t>{F, F, F, F}));
    // No slot listens, so no connection object is made.
    EXPECT_EQ(oContainer.m_nCreated.load(), 0);
    // Nothing listens on the port.
    EXPECT_FALSE(CRawSocket::Connected(strAddress, nPort).IsOpen());
}

TEST(ServerContainer, SeveralSlotsListenAtOnce)
{
    const std::string strAddress = Address(3);
    const uint16_t nPort = FreePort(strAddress);
    CTestContainer oContainer(4, 2, strAddress, nPort, false);
    EXPECT_EQ(oContainer.States(), (std::vector<int32_t>{L, L, F, F}));
    // Whichever listening slot takes a client, the container keeps two listening while it can.
    auto pCounts = [&](int nConnected, int nListening) {
        // Counts are checked rather than positions, because which listening slot accepts a client
        // is not fixed.
        return WaitUntil([&] {
            const std::vector<int32_t> oStates = oContainer.States();
            return std::count(oStates.begin(), oStates.end(), C) == nConnected &&
                   std::count(oStates.begin(), oStates.end(), L) == nListening;
        });
    };
    CRawSocket oFirst = CRawSocket::Connected(strAddress, nPort);
    EXPECT_TRUE(pCounts(1, 2));
    CRawSocket oSecond = CRawSocket::Connected(strAddress, nPort);
    EXPECT_TRUE(pCounts(2, 2));
    CRawSocket oThird = CRawSocket::Connected(strAddress, nPort);
    // With four slots and three clients, only one slot is left to listen.
    EXPECT_TRUE(pCounts(3, 1));
    oFirst.Close();
    EXPECT_TRUE(pCounts(2, 2));
    // Each of the four slots got one object, and closing the first client made no new one.
    EXPECT_EQ(oContainer.m_nCreated.load(), 4);
}

TEST(ServerContainer, ReserveSlotComesFirstAndListensAsUDP)
{
    const std::string strAddress = Address(4);
    const uint16_t nPort = FreePort(strAddress);
    // Two slots plus the reserve slot make three.
    CTestContainer oContainer(2, 1, strAddress, nPort, true);
    ASSERT_EQ(oContainer.GetSlotCount(), 3u);
    // A passive UDP connection is connected as soon as it runs; the next slot then listens for TCP.
    ASSERT_TRUE(oContainer.WaitStates({C, L, F}));
    // The reserve slot sits at index 0 and uses UDP; the other slots use TCP.
    EXPECT_EQ(oContainer.GetConnection(0)->GetSocketType(), CLudTCPIPBase::SOCKET_UDP);
    EXPECT_EQ(oContainer.GetConnection(1)->GetSocketType(), CLudTCPIPBase::SOCKET_TCP);
    CRawSocket oClient = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oContainer.WaitStates({C, C, L}));
}

TEST(ServerContainer, FailedListenIsTracedAndLeavesTheSlotFree)
{
    CTraceCapture oTrace;
    // Not an address of this machine: the listening socket cannot be bound.
    CTestContainer oContainer(2, 1, "192.0.2.1", 15000, false);
    EXPECT_EQ(oContainer.States(), (std::vector<int32_t>{F, F}));
    const CCaptureTraceServer::SLine oLine = oTrace.WaitForText("AwaitConnectionFromClient failed: RC=0x");
    EXPECT_EQ(oLine.m_strText, "AwaitConnectionFromClient failed: RC=0x2");
    EXPECT_EQ(oLine.m_nLevel, CLudTrace::ERROR);
    EXPECT_EQ(oLine.m_strSource, "Global/-");
    // Both slots were tried.
    EXPECT_EQ(oContainer.m_nCreated.load(), 2);
    // Both failures must be traced, and the second trace may arrive after the first one was found.
    EXPECT_TRUE(WaitUntil([&] { return oTrace.CountTexts("AwaitConnectionFromClient failed") == 2u; }));
}

TEST(ServerContainer, DestroyingItEndsConnectedClients)
{
    const std::string strAddress = Address(5);
    const uint16_t nPort = FreePort(strAddress);
    // Declared outside the block, so the client outlives the container.
    CRawSocket oClient;
    {
        CTestContainer oContainer(2, 1, strAddress, nPort, false);
        oClient = CRawSocket::Connected(strAddress, nPort);
        ASSERT_TRUE(oContainer.WaitStates({C, L}));
    }
    // Destroying the container closes the accepted connection, and the client sees it as end of
    // stream or reset.
    EXPECT_TRUE(oClient.WaitClosed());
    // The listening socket is gone as well.
    EXPECT_FALSE(CRawSocket::Connected(strAddress, nPort).IsOpen());
}
