// TCP/IP connection as server side and over UDP, on loopback: listening
// sockets shared by several objects with their references, bind failures,
// UDP in both roles, and address resolution.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <memory>
#include <thread>

#include "ludserversockettable.h"
#include "ludtcpipconnectthread.h"
#include "tcpiptestpeer.h"

using namespace tcpiptest;

namespace
{
// These short names select TCP or UDP in ConnectActive, ConnectPassive and the server-socket
// reference count queries.
const auto kTCP = CLudTCPIPBase::SOCKET_TCP;
const auto kUDP = CLudTCPIPBase::SOCKET_UDP;

// The socket is a bound datagram socket. Passing port 0 lets the system pick a port, which is
// written back to nPort.
CRawSocket UdpSocket(const std::string& strAddress, uint16_t& nPort)
{
    return CRawSocket::Bound(strAddress, nPort, SOCK_DGRAM);
}

// This returns true only when sendto reports the whole datagram as sent. For an empty string that
// means zero bytes, which is still a success.
bool SendDatagram(const CRawSocket& oSocket, const std::string& strAddress, uint16_t nPort, const std::string& strData)
{
    const sockaddr_in oTarget = CRawSocket::Address(strAddress, nPort);
    return sendto(oSocket.Get(), strData.data(), strData.size(), 0, reinterpret_cast<const sockaddr*>(&oTarget),
                  sizeof(oTarget)) == static_cast<ssize_t>(strData.size());
}

// Marker strings take the place of a missing or failed datagram, so a mismatch shows up readably
// in the expectation output. Datagrams longer than the 2048-byte buffer come back truncated.
std::string ReceiveDatagram(const CRawSocket& oSocket)
{
    if (!oSocket.WaitReadable())
    {
        return "(nothing)";
    }
    char aBuffer[2048];
    const ssize_t nReceived = recv(oSocket.Get(), aBuffer, sizeof(aBuffer), 0);
    return nReceived < 0 ? "(error)" : std::string(aBuffer, static_cast<size_t>(nReceived));
}
}  // namespace

TEST(TCPIPServerSocket, TwoPassiveObjectsShareOneListenerAndEachGetsOneClient)
{
    const std::string strAddress = TestAddress(70);
    const uint16_t nPort = TestPort(70);
    CTestConnection oFirst;
    CTestConnection oSecond;
    // TIMEOUT_ASYNC returns OK at once while both objects keep listening. Both register on the one
    // shared listener, which gives a reference count of 2.
    ASSERT_EQ(oFirst.ConnectPassive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC), CLudTCPIPBase::RESULT_OK);
    ASSERT_EQ(oSecond.ConnectPassive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kTCP), 2);

    CRawSocket oClientA = CRawSocket::Connected(strAddress, nPort);
    CRawSocket oClientB = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oClientA.IsOpen());
    ASSERT_TRUE(oClientB.IsOpen());
    ASSERT_TRUE(oFirst.WaitForState(CLudTCPIPBase::STATE_CONNECTED));
    ASSERT_TRUE(oSecond.WaitForState(CLudTCPIPBase::STATE_CONNECTED));

    // Each object answers on its own client's connection.
    ASSERT_EQ(oFirst.Send("1", 1), CLudTCPIPBase::RESULT_OK);
    ASSERT_EQ(oSecond.Send("2", 1), CLudTCPIPBase::RESULT_OK);
    const std::string strA = oClientA.Receive(1);
    const std::string strB = oClientB.Receive(1);
    EXPECT_TRUE((strA == "1" && strB == "2") || (strA == "2" && strB == "1")) << strA << " " << strB;
    // oOfA is whichever object sent the marker that client A received, so data from A must show up
    // in that object's stream.
    CTestConnection& oOfA = strA == "1" ? oFirst : oSecond;
    ASSERT_TRUE(oClientA.SendAll("from A"));
    ASSERT_TRUE(oOfA.WaitForBytes(6));
    EXPECT_EQ(oOfA.Stream(), "from A");

    // A disconnected object keeps its reference until it connects again or goes.
    ASSERT_EQ(oFirst.Disconnect(TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kTCP), 2);
}

TEST(TCPIPServerSocket, ReferencesGoBackOnDestroyAndOnTheNextConnect)
{
    const std::string strAddress = TestAddress(71);
    const uint16_t nPort = TestPort(71);
    auto poFirst = std::make_unique<CTestConnection>();
    auto poSecond = std::make_unique<CTestConnection>();
    // A passive connect with a 20 ms wait and no client times out and leaves the object
    // disconnected. It still holds its reference to the listener.
    EXPECT_EQ(poFirst->ConnectPassive(strAddress, nPort, 20), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(poFirst->GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kTCP), 1);
    // The same object listening again keeps one reference.
    EXPECT_EQ(poFirst->ConnectPassive(strAddress, nPort, 20), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kTCP), 1);
    ASSERT_EQ(poSecond->ConnectPassive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kTCP), 2);
    // Going active gives the reference back.
    uint16_t nPeerPort = 0;
    // This listener exists only as a target for the active connect, on a port separate from the
    // shared one.
    CRawSocket oListener = CRawSocket::Listening(strAddress, nPeerPort);
    ASSERT_EQ(poFirst->ConnectActive(strAddress, nPeerPort, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    // The active connect makes the first object release its listener reference, which drops the
    // count from 2 to 1.
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kTCP), 1);
    poSecond.reset();
    // Destroying the last holder releases the listener. The count reaches 0, and the port refuses
    // new clients.
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kTCP), 0);
    EXPECT_FALSE(CRawSocket::Connected(strAddress, nPort).IsOpen());
}

TEST(TCPIPServerSocket, BindFailureFailsTheConnectWithTraces)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(72);
    uint16_t nPort = 0;
    // Somebody else listens there already.
    CRawSocket oOccupier = CRawSocket::Listening(strAddress, nPort);
    ASSERT_TRUE(oOccupier.IsOpen());
    CTestConnection oConnection;
    EXPECT_EQ(oConnection.ConnectPassive(strAddress, nPort, 100), CLudTCPIPBase::RESULT_FAILURE);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
    // A failed bind leaves no entry in the table, so the count is 0 and not 1.
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kTCP), 0);
    const auto oBind = oTrace.WaitForText("Error binding socket 0x");
    EXPECT_NE(oBind.m_strText.find(", WSA-RC=0x62"), std::string::npos) << oBind.m_strText;  // EADDRINUSE
    // The source field is fixed text here, independent of the connection object.
    EXPECT_EQ(oBind.m_strSource, "Global/-");
    EXPECT_EQ(oTrace.WaitForText("Server socket could not registed").m_strText,
              "Server socket could not registed: socket=0xffffffff");
    // The trace reports the address, the port and Active=0, marking this as a passive attempt.
    EXPECT_EQ(oTrace.WaitForText("Connect-Request failed (param setting)").m_strText,
              "Connect-Request failed (param setting), TCP/IP-Address=" + strAddress + ",Port=" + std::to_string(nPort) +
                  ",Active=0");
}

TEST(TCPIPServerSocket, BadAddressOrSocketTypeFailsTheConnect)
{
    CTraceCapture oTrace;
    CTestConnection oConnection;
    // An address with five parts cannot be resolved. The failure is reported with a trace, and the
    // call returns RESULT_FAILURE.
    EXPECT_EQ(oConnection.ConnectActive("1.2.3.4.5", 80, 100), CLudTCPIPBase::RESULT_FAILURE);
    EXPECT_EQ(oTrace.WaitForText("Address could not be resolved").m_strText,
              "Address could not be resolved: TCP/IP-Address=1.2.3.4.5, Port=80");
    // Socket type value 3 fails the connect just as a bad address does.
    EXPECT_EQ(oConnection.ConnectActive(TestAddress(73), 80, 100, static_cast<CLudTCPIPBase::ESocketType>(3)),
              CLudTCPIPBase::RESULT_FAILURE);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
}

TEST(TCPIPServerSocket, ResolveAddressTable)
{
    struct Case
    {
        const char* pszAddress;
        bool bResolved;
        const char* pszExpected;
    };
    const Case kCases[] = {
        {"127.0.0.74", true, "127.0.0.74"}, {"0.0.0.0", true, "0.0.0.0"},
        {"255.255.255.255", true, "255.255.255.255"}, {"localhost", true, "127.0.0.1"},
        {"127.1", true, "127.0.0.1"},       {"1.2.3.4.5", false, ""},
        {"300.1.1.1", false, ""},
    };
    for (const Case& c : kCases)
    {
        sockaddr_in oAddress{};
        EXPECT_EQ(CLudTCPIPBase::CConnectThread::ResolveAddress(4711, c.pszAddress, oAddress), c.bResolved)
            << c.pszAddress;
        if (c.bResolved)
        {
            char szText[INET_ADDRSTRLEN] = {};
            // Converting back to text checks the resolved address. The port must come out as 4711
            // after ntohs, which shows it is stored in network byte order.
            inet_ntop(AF_INET, &oAddress.sin_addr, szText, sizeof(szText));
            EXPECT_STREQ(szText, c.pszExpected);
            EXPECT_EQ(ntohs(oAddress.sin_port), 4711);
            EXPECT_EQ(oAddress.sin_family, AF_INET);
        }
    }
}

TEST(TCPIPUdp, ActiveObjectSendsAndReceivesDatagrams)
{
    const std::string strAddress = TestAddress(75);
    uint16_t nPeerPort = 0;
    CRawSocket oPeer = UdpSocket(strAddress, nPeerPort);
    ASSERT_TRUE(oPeer.IsOpen());
    CTestConnection oConnection;
    // A UDP active connect needs no handshake, so it succeeds and reaches CONNECTED even though
    // the peer is a plain bound socket.
    ASSERT_EQ(oConnection.ConnectActive(strAddress, nPeerPort, TEST_WAIT_MS, kUDP), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTED);
    // Each Send reaches the peer as exactly one datagram holding the four bytes.
    ASSERT_EQ(oConnection.Send("ping", 4), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(ReceiveDatagram(oPeer), "ping");

    std::string strLocal;
    uint16_t nLocalPort = 0;
    // The local address and port are needed here because the peer must aim its reply at the socket
    // the connection is bound to.
    ASSERT_EQ(oConnection.GetLocalAddress(strLocal, nLocalPort), CLudTCPIPBase::RESULT_OK);
    ASSERT_TRUE(SendDatagram(oPeer, strLocal, nLocalPort, "pong"));
    ASSERT_TRUE(oConnection.WaitForFrames(1));
    // A received datagram is delivered whole as a single frame.
    EXPECT_EQ(oConnection.Frames()[0], "pong");
    EXPECT_EQ(oConnection.Disconnect(TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
}

TEST(TCPIPUdp, PassiveObjectIsConnectedAtOnceAndAnswersTheLastSender)
{
    const std::string strAddress = TestAddress(76);
    const uint16_t nPort = TestPort(76);
    CTestConnection oConnection;
    // A passive UDP object reaches CONNECTED without any peer, and it registers one reference on
    // the shared UDP socket.
    ASSERT_EQ(oConnection.ConnectPassive(strAddress, nPort, TEST_WAIT_MS, kUDP), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTED);
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kUDP), 1);

    uint16_t nPortA = 0;
    uint16_t nPortB = 0;
    CRawSocket oSenderA = UdpSocket(strAddress, nPortA);
    CRawSocket oSenderB = UdpSocket(strAddress, nPortB);
    ASSERT_TRUE(SendDatagram(oSenderA, strAddress, nPort, "from A"));
    ASSERT_TRUE(oConnection.WaitForFrames(1));
    // Send replies to the sender of the most recent datagram. After B has sent, replies go to B
    // and no longer to A.
    ASSERT_EQ(oConnection.Send("to A", 4), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(ReceiveDatagram(oSenderA), "to A");
    ASSERT_TRUE(SendDatagram(oSenderB, strAddress, nPort, "from B"));
    ASSERT_TRUE(oConnection.WaitForFrames(2));
    ASSERT_EQ(oConnection.Send("to B", 4), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(ReceiveDatagram(oSenderB), "to B");
    const std::vector<std::string> vecExpected = {"from A", "from B"};
    EXPECT_EQ(oConnection.Frames(), vecExpected);
}

TEST(TCPIPUdp, EmptyDatagramEndsTheConnectionButNotTheSharedSocket)
{
    const std::string strAddress = TestAddress(77);
    const uint16_t nPort = TestPort(77);
    auto poConnection = std::make_unique<CTestConnection>();
    ASSERT_EQ(poConnection->ConnectPassive(strAddress, nPort, TEST_WAIT_MS, kUDP), CLudTCPIPBase::RESULT_OK);
    uint16_t nSenderPort = 0;
    CRawSocket oSender = UdpSocket(strAddress, nSenderPort);
    // A zero-length datagram ends the connection.
    ASSERT_TRUE(SendDatagram(oSender, strAddress, nPort, ""));
    ASSERT_TRUE(poConnection->WaitForState(CLudTCPIPBase::STATE_DISCONNECTED));
    // The server socket belongs to the table, not to the connection: still bound and usable.
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kUDP), 1);
    // The same object connects again on the same socket, and a new datagram reaches it.
    ASSERT_EQ(poConnection->ConnectPassive(strAddress, nPort, TEST_WAIT_MS, kUDP), CLudTCPIPBase::RESULT_OK);
    ASSERT_TRUE(SendDatagram(oSender, strAddress, nPort, "again"));
    ASSERT_TRUE(poConnection->WaitForFrames(1));
    EXPECT_EQ(poConnection->Frames()[0], "again");
    // Destroying the object releases its reference, bringing the count to 0.
    poConnection.reset();
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kUDP), 0);
}

TEST(TCPIPUdp, DisconnectOfOneSharerLeavesTheOtherReceiving)
{
    const std::string strAddress = TestAddress(78);
    const uint16_t nPort = TestPort(78);
    CTestConnection oFirst;
    CTestConnection oSecond;
    ASSERT_EQ(oFirst.ConnectPassive(strAddress, nPort, TEST_WAIT_MS, kUDP), CLudTCPIPBase::RESULT_OK);
    ASSERT_EQ(oSecond.ConnectPassive(strAddress, nPort, TEST_WAIT_MS, kUDP), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(GetServerSocketRefCount(strAddress, nPort, kUDP), 2);
    // Disconnecting one of the two sharers leaves the other connected.
    ASSERT_EQ(oFirst.Disconnect(TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oSecond.GetState(), CLudTCPIPBase::STATE_CONNECTED);
    uint16_t nSenderPort = 0;
    CRawSocket oSender = UdpSocket(strAddress, nSenderPort);
    ASSERT_TRUE(SendDatagram(oSender, strAddress, nPort, "still there"));
    ASSERT_TRUE(oSecond.WaitForFrames(1));
    EXPECT_EQ(oSecond.Frames()[0], "still there");
    // The disconnected sharer gets no frames, so the datagram goes only to the object that is
    // still connected.
    EXPECT_TRUE(oFirst.Frames().empty());
}

TEST(TCPIPServerSocket, TimedOutPassiveConnectLeavesTheNextClientQueued)
{
    const std::string strAddress = TestAddress(79);
    const uint16_t nPort = TestPort(79);
    CTestConnection oConnection;
    // This first attempt times out with no client, but it still holds the listener.
    EXPECT_EQ(oConnection.ConnectPassive(strAddress, nPort, 20), CLudTCPIPBase::RESULT_TIMEOUT);
    // The listener is still held, so the kernel queues this client; the
    // cancelled attempt must not take it behind the caller's back.
    CRawSocket oClient = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oClient.IsOpen());
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
    // The second attempt must pick up the client that was queued while no attempt was running. It
    // succeeds, and that client's data reaches this object.
    ASSERT_EQ(oConnection.ConnectPassive(strAddress, nPort, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    ASSERT_TRUE(oClient.SendAll("queued"));
    ASSERT_TRUE(oConnection.WaitForBytes(6));
    EXPECT_EQ(oConnection.Stream(), "queued");
    // Across the timed-out attempt and the successful one, exactly one state report is recorded,
    // and its flag is set.
    ASSERT_EQ(oConnection.StateReports().size(), 1u);
    EXPECT_TRUE(oConnection.StateReports()[0].first);
}
