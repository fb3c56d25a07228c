// TCP/IP connection over real loopback sockets: connecting (active and
// passive, synchronous and asynchronous), refusals and time-outs, results by
// state, peers closing, sending (also to a peer that reads nothing more, and
// from two threads at once), prompt destruction (also of many at once) and
// trace texts.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "boundedcall.h"
#include "ludserversockettable.h"
#include "tcpiptestpeer.h"

using namespace tcpiptest;

namespace
{
// Runs connection objects against raw loopback sockets and checks what they return, the state they
// report and the trace lines they write. Each test builds a listener or client with CRawSocket,
// connects a CTestConnection actively or passively, and then checks return codes, GetState, the
// recorded state reports, the bytes received and the captured trace. The helpers below bind a
// listener to port zero, connect the object synchronously and hand back the accepted peer, so most
// tests start from a connected pair. Hooks such as m_pBeforeStateReport, m_pAfterStateReport and
// m_pOnData run on the object's own threads, which lets a test hold the object or re-enter it at a
// chosen moment. Calls that may block run in CBoundedCall or std::thread, so a stuck call fails
// the test within a bounded time instead of hanging it.
const std::string kHello = "hello";

// Connects oConnection actively to a fresh listener on strAddress and returns the accepted peer.
CRawSocket ConnectToPeer(CTestConnection& oConnection, const std::string& strAddress, CRawSocket& oListener,
                         uint16_t& nPort)
{
    // Zero lets Listening pick a free port and write it back into nPort; the caller later uses
    // nPort to compare against GetPort and to reconnect.
    nPort = 0;
    oListener = CRawSocket::Listening(strAddress, nPort);
    // The connect is synchronous with TEST_WAIT_MS, so on RESULT_OK the connection already sits in
    // the listener's queue. On failure an unopened CRawSocket comes back, and every caller asserts
    // IsOpen on it.
    if (oConnection.ConnectActive(strAddress, nPort, TEST_WAIT_MS) != CLudTCPIPBase::RESULT_OK)
    {
        return CRawSocket();
    }
    // The accepted socket is the peer the test reads and writes. The listener stays open in the
    // caller's variable, so the same port can accept a second connection later.
    return oListener.Accept();
}

// The same with a peer whose small receive buffer fills at once.
CRawSocket ConnectToSmallBufferPeer(CTestConnection& oConnection, const std::string& strAddress,
                                    CRawSocket& oListener, uint16_t& nPort)
{
    nPort = 0;
    // Same steps as ConnectToPeer. The listener's small receive buffer is what lets a sender fill
    // the path quickly, which the send time-out tests need.
    oListener = CRawSocket::ListeningWithSmallBuffer(strAddress, nPort);
    if (oConnection.ConnectActive(strAddress, nPort, TEST_WAIT_MS) != CLudTCPIPBase::RESULT_OK)
    {
        return CRawSocket();
    }
    return oListener.Accept();
}

// A connection with a send time-out of its own to such a peer.
struct SSmallBufferLink
{
    // SetSendTimeout is called before connecting so that the value governs every send on this
    // link. Members are destroyed in reverse order: the peer and listener close before the
    // connection object goes.
    SSmallBufferLink(const std::string& strAddress, uint32_t nSendTimeoutMs)
    {
        // Must come before ConnectToSmallBufferPeer. That helper reads m_oConnection, m_oListener
        // and m_nPort, and all three are declared above m_oPeer, so they are already constructed.
        m_oConnection.SetSendTimeout(nSendTimeoutMs);
        m_oPeer = ConnectToSmallBufferPeer(m_oConnection, strAddress, m_oListener, m_nPort);
    }

    CTestConnection m_oConnection;
    CRawSocket m_oListener;
    uint16_t m_nPort = 0;
    CRawSocket m_oPeer;
};
}  // namespace

TEST(TCPIPTexts, StateAndSocketTypeTextsTable)
{
    struct Case
    {
        int32_t nValue;
        const char* pszState;
        const char* pszSocketType;
    };
    // Each row gives one numeric value and the state and socket-type texts expected for it. Values
    // 6 and -1 lie outside both ranges and must fall back to "invalid value" and "undefined", and
    // 0 is no valid state either.
    const Case kCases[] = {
        {0, "invalid value", "undefined"},       {1, "disconnected", "TCP"},
        {2, "connecting", "UDP"},                {3, "connected", "undefined"},
        {4, "disconnecting", "undefined"},       {5, "class not initialized", "undefined"},
        {6, "invalid value", "undefined"},       {-1, "invalid value", "undefined"},
    };
    for (const Case& c : kCases)
    {
        // Streaming c.nValue into the assertion names the failing row, because all rows run in a
        // single loop.
        EXPECT_STREQ(CLudTCPIPBase::GetStateText(c.nValue), c.pszState) << c.nValue;
        EXPECT_STREQ(CLudTCPIPBase::GetSocketTypeText(c.nValue), c.pszSocketType) << c.nValue;
    }
    CTestConnection oConnection;
    // A freshly built object has no framing, native byte order, port 0 and an empty address until
    // a connect sets them.
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
    EXPECT_STREQ(oConnection.GetStateText(), "disconnected");
    EXPECT_EQ(oConnection.GetLengthFieldSize(), 0u);
    EXPECT_EQ(oConnection.GetByteOrder(), CLudTCPIPBase::BYTE_ORDER_NATIVE);
    EXPECT_EQ(oConnection.GetPort(), 0);
    EXPECT_EQ(oConnection.GetIPAddress(), "");
}

TEST(TCPIPConnect, ActiveSyncConnectsAndExchangesData)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(20);
    CTestConnection oConnection;
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTED);
    EXPECT_EQ(oConnection.GetIPAddress(), strAddress);
    EXPECT_EQ(oConnection.GetPort(), nPort);

    // Five bytes go out through the object and must reach the accepted peer unchanged; then the
    // reverse direction is checked through the object's read thread.
    EXPECT_EQ(oConnection.Send(kHello.data(), static_cast<uint32_t>(kHello.size())), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oPeer.Receive(kHello.size()), kHello);
    ASSERT_TRUE(oPeer.SendAll("world"));
    // WaitForBytes(5) waits until the read thread has delivered the five bytes of "world", so
    // Stream can be compared without racing that thread.
    ASSERT_TRUE(oConnection.WaitForBytes(5));
    EXPECT_EQ(oConnection.Stream(), "world");

    std::string strPeer;
    uint16_t nPeerPort = 0;
    ASSERT_EQ(oConnection.GetPeerAddress(strPeer, nPeerPort), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strPeer, strAddress);
    EXPECT_EQ(nPeerPort, nPort);
    std::string strLocal;
    uint16_t nLocalPort = 0;
    ASSERT_EQ(oConnection.GetLocalAddress(strLocal, nLocalPort), CLudTCPIPBase::RESULT_OK);
    // The local port the object reports must equal the source port the peer sees through
    // getpeername on the accepted socket.
    sockaddr_in oSeen{};
    socklen_t nLength = sizeof(oSeen);
    getpeername(oPeer.Get(), reinterpret_cast<sockaddr*>(&oSeen), &nLength);
    EXPECT_EQ(nLocalPort, ntohs(oSeen.sin_port));

    const std::string strPort = std::to_string(nPort);
    // Note the two spacings: this line has ", Port=" with a space, while the next has ",Port="
    // without one. Both must match the trace exactly as it is written.
    EXPECT_FALSE(oTrace.WaitForText("Connected to TCP/IP-Address=" + strAddress + ", Port=" + strPort).m_strText.empty());
    // The text ends at "socket=0x" because the socket handle that follows differs from run to run,
    // so only the prefix is matched.
    const auto oLine = oTrace.WaitForText("Connection established, TCP/IP-Address=" + strAddress + ",Port=" + strPort +
                                          ",Active=1,Timeout=" + std::to_string(TEST_WAIT_MS) + ",socket=0x");
    EXPECT_EQ(oLine.m_nLevel, CLudTrace::INFO);
}

TEST(TCPIPConnect, ActiveAsyncReturnsAtOnceAndConnectsLater)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(21);
    uint16_t nPort = 0;
    CRawSocket oListener = CRawSocket::Listening(strAddress, nPort);
    CTestConnection oConnection;
    // With TIMEOUT_ASYNC the call returns RESULT_OK at once, before the handshake. The connected
    // state is only awaited afterwards.
    ASSERT_EQ(oConnection.ConnectActive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC), CLudTCPIPBase::RESULT_OK);
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_CONNECTED));
    CRawSocket oPeer = oListener.Accept();
    ASSERT_TRUE(oPeer.SendAll(kHello));
    ASSERT_TRUE(oConnection.WaitForBytes(kHello.size()));
    // The first state report must carry true, meaning the asynchronous connect reported success
    // through the callback as well as through GetState.
    ASSERT_TRUE(oConnection.WaitForStateReports(1));
    EXPECT_TRUE(oConnection.StateReports()[0].first);
    // Matched letter for letter with the trace text the object writes for asynchronous requests.
    EXPECT_FALSE(oTrace.WaitForText("Asynchon. connection requested at TCP/IP-Address=" + strAddress +
                                    ",Port=" + std::to_string(nPort))
                     .m_strText.empty());
}

TEST(TCPIPConnect, PassiveSyncReturnsWhenAClientConnects)
{
    const std::string strAddress = TestAddress(22);
    const uint16_t nPort = TestPort(22);
    CTestConnection oConnection;
    CLudTCPIPBase::EResult nResult = CLudTCPIPBase::RESULT_FAILURE;
    // A passive synchronous connect blocks until a client arrives, so it runs on its own thread.
    // join makes the write to nResult visible before it is read.
    std::thread oWaiter([&] { nResult = oConnection.ConnectPassive(strAddress, nPort, TEST_WAIT_MS); });
    CRawSocket oClient;
    // The listener exists once the connection's parameters are set.
    EXPECT_TRUE(WaitUntil([&] {
        // Retried until it succeeds, because the thread may not have opened its listening socket
        // yet when the first attempt runs.
        oClient = CRawSocket::Connected(strAddress, nPort);
        return oClient.IsOpen();
    }));
    oWaiter.join();
    ASSERT_EQ(nResult, CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTED);
    ASSERT_EQ(oConnection.Send(kHello.data(), static_cast<uint32_t>(kHello.size())), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oClient.Receive(kHello.size()), kHello);
    ASSERT_TRUE(oClient.SendAll("abc"));
    ASSERT_TRUE(oConnection.WaitForBytes(3));
    EXPECT_EQ(oConnection.Stream(), "abc");
}

TEST(TCPIPConnect, PassiveAsyncListensUntilAClientComes)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(23);
    const uint16_t nPort = TestPort(23);
    CTestConnection oConnection;
    // In passive asynchronous mode the call returns at once and the object stays in
    // STATE_CONNECTING while it listens.
    ASSERT_EQ(oConnection.ConnectPassive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTING);
    // Waiting for the "Listening at" trace before connecting ensures the listening socket exists,
    // so the client's single attempt does not race the object.
    EXPECT_FALSE(
        oTrace.WaitForText("Listening at TCP/IP-Address=" + strAddress + ",Port=" + std::to_string(nPort)).m_strText.empty());
    CRawSocket oClient = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oClient.IsOpen());
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_CONNECTED));
    ASSERT_TRUE(oClient.SendAll(kHello));
    ASSERT_TRUE(oConnection.WaitForBytes(kHello.size()));
    EXPECT_EQ(oConnection.Stream(), kHello);
}

TEST(TCPIPConnect, RefusedSyncConnectTimesOutThenObjectConnectsElsewhere)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(24);
    uint16_t nClosedPort = 0;
    // Bound but not listening: the port stays ours and every SYN is refused.
    CRawSocket oClosed = CRawSocket::Bound(strAddress, nClosedPort);
    ASSERT_TRUE(oClosed.IsOpen());
    CTestConnection oConnection;
    // Each attempt is refused, yet the result after 200 ms is RESULT_TIMEOUT, not a refusal code.
    // The object comes back to STATE_DISCONNECTED.
    EXPECT_EQ(oConnection.ConnectActive(strAddress, nClosedPort, 200), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
    ASSERT_TRUE(oConnection.WaitForStateReports(1));
    // A refused attempt does produce one state report, and it carries false. The silent-peer test
    // below shows that a cancelled attempt produces none.
    EXPECT_FALSE(oConnection.StateReports()[0].first);
    const std::string strPort = std::to_string(nClosedPort);
    const auto oFailed = oTrace.WaitForText("connect to socket 0x");
    // Only the error code part is checked, because the socket handle before it varies between
    // runs.
    EXPECT_NE(oFailed.m_strText.find(" failed. WSA-RC=0x6f"), std::string::npos) << oFailed.m_strText;  // ECONNREFUSED
    EXPECT_EQ(oFailed.m_nLevel, CLudTrace::ERROR);
    EXPECT_FALSE(oTrace.WaitForText("Connect-Timeout, TCP/IP-Address=" + strAddress + ",Port=" + strPort +
                                    ",Active=1,Timeout=200,socket=0x")
                     .m_strText.empty());

    CRawSocket oListener;
    uint16_t nPort = 0;
    // The same object, after a timed-out attempt, connects to a fresh listener and receives data.
    // A failed connect leaves it fully reusable.
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    ASSERT_TRUE(oPeer.SendAll(kHello));
    ASSERT_TRUE(oConnection.WaitForBytes(kHello.size()));
}

TEST(TCPIPConnect, SilentPeerSyncConnectTimesOutWithoutReport)
{
    const std::string strAddress = TestAddress(25);
    // IsSilent is asserted because a listener that answers would turn this into an ordinary
    // connect, so the time-out would not be tested.
    CSilentListener oSilent(strAddress);
    ASSERT_TRUE(oSilent.IsSilent());
    CTestConnection oConnection;
    // With a 100 ms time-out the handshake never completes, so the connect ends with
    // RESULT_TIMEOUT and the object returns to STATE_DISCONNECTED.
    EXPECT_EQ(oConnection.ConnectActive(strAddress, oSilent.GetPort(), 100), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
    // The cancelled attempt closed its socket and reported nothing.
    std::string strLocal;
    uint16_t nLocalPort = 0;
    // Failing GetLocalAddress shows that no socket is left behind. The empty report list shows
    // that a time-out against a silent peer reports nothing, unlike the refused case above.
    EXPECT_EQ(oConnection.GetLocalAddress(strLocal, nLocalPort), CLudTCPIPBase::RESULT_FAILURE);
    EXPECT_TRUE(oConnection.StateReports().empty());
}

TEST(TCPIPConnect, SyncConnectIgnoresSignalOfEarlierAsyncConnection)
{
    const std::string strAddress = TestAddress(37);
    uint16_t nPort = 0;
    CRawSocket oListener = CRawSocket::Listening(strAddress, nPort);
    CTestConnection oConnection;
    // The asynchronous connection signals "connected" and nobody waits for it.
    ASSERT_EQ(oConnection.ConnectActive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC), CLudTCPIPBase::RESULT_OK);
    // After the state change the asynchronous connection's completion signal stays set, and no one
    // consumes it.
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_CONNECTED));
    ASSERT_EQ(oConnection.Disconnect(TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    CSilentListener oSilent(strAddress);
    ASSERT_TRUE(oSilent.IsSilent());
    // Had the leftover signal counted for this attempt, the connect would claim success. Against
    // the silent listener only RESULT_TIMEOUT is correct.
    EXPECT_EQ(oConnection.ConnectActive(strAddress, oSilent.GetPort(), 100), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
}

TEST(TCPIPConnect, ConnectWhileConnectedIsRefusedAndChangesNothing)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(26);
    CTestConnection oConnection;
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    std::string strLocal;
    uint16_t nLocalBefore = 0;
    ASSERT_EQ(oConnection.GetLocalAddress(strLocal, nLocalBefore), CLudTCPIPBase::RESULT_OK);

    // Port 1 is never contacted: the request is rejected on the current state alone, so no socket
    // is created or replaced.
    EXPECT_EQ(oConnection.ConnectPassive(strAddress, 1, 100), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTED);
    EXPECT_EQ(oConnection.GetPort(), nPort);
    uint16_t nLocalAfter = 0;
    ASSERT_EQ(oConnection.GetLocalAddress(strLocal, nLocalAfter), CLudTCPIPBase::RESULT_OK);
    // An unchanged local port after the refused request shows the live socket was kept. The send
    // and receive below show it still works.
    EXPECT_EQ(nLocalAfter, nLocalBefore);
    EXPECT_EQ(oConnection.Send(kHello.data(), static_cast<uint32_t>(kHello.size())), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oPeer.Receive(kHello.size()), kHello);
    const auto oLine =
        oTrace.WaitForText("Connect-Request failed (not allowed), TCP/IP-Address=" + strAddress + ",Port=1");
    // The whole line is compared, not just a prefix, so this trace carries no file or line suffix.
    EXPECT_EQ(oLine.m_strText, "Connect-Request failed (not allowed), TCP/IP-Address=" + strAddress + ",Port=1");
    EXPECT_EQ(oLine.m_nLevel, CLudTrace::ERROR);
}

TEST(TCPIPStates, ResultsByStateTable)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(27);
    const char kByte = 'x';

    // 1 disconnected
    CTestConnection oConnection;
    // Section 1: with no connection, Disconnect returns NOT_ALLOWED while Send returns
    // NOT_CONNECTED. The two calls refuse in different ways.
    EXPECT_EQ(oConnection.Disconnect(100), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    EXPECT_EQ(oConnection.Send(&kByte, 1), CLudTCPIPBase::RESULT_NOT_CONNECTED);
    const auto oLine = oTrace.WaitForText("DisconnectReq failed: current state=disconnected");
    // rfind(text, 0) == 0 checks that the line starts with the text. The line number after it may
    // change, so it is not matched.
    EXPECT_EQ(oLine.m_strText.rfind("DisconnectReq failed: current state=disconnected\tFile ludtcpipbase.cpp Line ", 0),
              0u)
        << oLine.m_strText;

    // 2 connecting (listening)
    ASSERT_EQ(oConnection.ConnectPassive(strAddress, TestPort(27), CLudTCPIPBase::TIMEOUT_ASYNC),
              CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTING);
    // Section 2: while listening, connect, disconnect and send all return RESULT_NOT_ALLOWED.
    EXPECT_EQ(oConnection.ConnectActive(strAddress, TestPort(27), 100), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    EXPECT_EQ(oConnection.Disconnect(100), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    EXPECT_EQ(oConnection.Send(&kByte, 1), CLudTCPIPBase::RESULT_NOT_ALLOWED);

    // 3 connected
    CRawSocket oClient = CRawSocket::Connected(strAddress, TestPort(27));
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_CONNECTED));
    EXPECT_EQ(oConnection.Send(&kByte, 1), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oClient.Receive(1), "x");

    // 4 disconnecting: held while the read thread reports the end.
    CLudEvent oInReport;
    CLudEvent oRelease;
    // The hook runs on the read thread before it reports the loss. It signals oInReport, then
    // blocks for at most TEST_WAIT_MS until oRelease. This holds the object in STATE_DISCONNECTING
    // long enough to test calls in that state.
    oConnection.m_pBeforeStateReport = [&](bool bConnected) {
        if (!bConnected)
        {
            oInReport.Signal();
            oRelease.Wait(TEST_WAIT_MS);
        }
    };
    CLudTCPIPBase::EResult nDisconnect = CLudTCPIPBase::RESULT_FAILURE;
    // Disconnect waits for the read thread, which the hook holds, so it runs on its own thread
    // while the test makes calls against the intermediate state.
    std::thread oDisconnecter([&] { nDisconnect = oConnection.Disconnect(TEST_WAIT_MS); });
    ASSERT_TRUE(oInReport.Wait(TEST_WAIT_MS));
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTING);
    EXPECT_EQ(oConnection.ConnectActive(strAddress, TestPort(27), 100), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    EXPECT_EQ(oConnection.Disconnect(100), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    EXPECT_EQ(oConnection.Send(&kByte, 1), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    // Releasing the hook lets the read thread finish its report. Only then can Disconnect return
    // RESULT_OK and the state reach disconnected.
    oRelease.Signal();
    oDisconnecter.join();
    EXPECT_EQ(nDisconnect, CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
    // WaitClosed on the client confirms the socket was really closed, not just marked as
    // disconnected.
    EXPECT_TRUE(oClient.WaitClosed());
}

TEST(TCPIPStates, ObjectWithoutThreadsIsNotInitializedAndRefusesEverything)
{
    CTraceCapture oTrace;
    {
        // The sanitizers' type checks look things up in files the first time.
        CTestConnection oWarmUp;
    }
    // The current limit is saved so that it can be restored right after construction. Otherwise
    // gtest and every later test could not open files.
    rlimit oLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &oLimit), 0);
    rlimit oNoFiles = oLimit;
    oNoFiles.rlim_cur = 0;
    // No descriptor can be made, so the wake-up descriptors cannot either.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &oNoFiles), 0);
    // This is the only step made under the zero limit. The object cannot create its descriptors,
    // so it starts in STATE_NOT_INITIALIZED instead of disconnected.
    auto poConnection = std::make_unique<CTestConnection>();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &oLimit), 0);

    EXPECT_EQ(poConnection->GetState(), CLudTCPIPBase::STATE_NOT_INITIALIZED);
    EXPECT_STREQ(poConnection->GetStateText(), "class not initialized");
    // Connect and Send return RESULT_NOT_INITIALIZED, but Disconnect returns RESULT_NOT_ALLOWED,
    // as it does for a plain disconnected object.
    EXPECT_EQ(poConnection->ConnectActive(TestAddress(38), 1, 100), CLudTCPIPBase::RESULT_NOT_INITIALIZED);
    EXPECT_EQ(poConnection->Send("x", 1), CLudTCPIPBase::RESULT_NOT_INITIALIZED);
    EXPECT_EQ(poConnection->Disconnect(100), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    EXPECT_EQ(oTrace.WaitForText("Startup of socket library failed. RC = 0x").m_strText,
              "Startup of socket library failed. RC = 0x18");  // EMFILE
    // Matched letter for letter with the text the object writes for this case.
    EXPECT_EQ(oTrace.WaitForText("Connect-Request failed (class not initialiszed)").m_strText,
              "Connect-Request failed (class not initialiszed), TCP/IP-Address=" + TestAddress(38) + ",Port=1");
    // The object is destroyed explicitly while the trace capture still exists, so any trace lines
    // from the destructor are captured.
    poConnection.reset();
}

TEST(TCPIPDisconnect, PeerCloseEndsConnectionAndObjectConnectsAgain)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(28);
    CTestConnection oConnection;
    // SetName("Peer") makes "Peer" the first part of every trace source, which the source checks
    // below depend on.
    oConnection.SetName("Peer");
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    // Closing the peer is the only trigger here. The object must detect the end of stream by
    // itself, change state and report it.
    oPeer.Close();
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_DISCONNECTED));
    ASSERT_TRUE(oConnection.WaitForStateReports(2));
    const auto vecReports = oConnection.StateReports();
    EXPECT_TRUE(vecReports[0].first);
    // Two reports in order: the connect with true, then the loss, which must be exactly (false,
    // -1).
    EXPECT_EQ(vecReports[1], std::make_pair(false, -1));
    EXPECT_EQ(oConnection.Send("x", 1), CLudTCPIPBase::RESULT_NOT_CONNECTED);

    const auto oClosed = oTrace.WaitForText("recv: connection has been gracefully closed for socket 0x");
    EXPECT_EQ(oClosed.m_nLevel, CLudTrace::DEBUG);
    EXPECT_NE(oClosed.m_strText.find("\tFile ludtcpipreadthread.cpp Line "), std::string::npos);
    // The read thread's lines carry the object name, the member name and the thread class. The
    // object's own lines carry only the name and the base class.
    EXPECT_EQ(oClosed.m_strSource, "Peer:m_poReadThread/CLudTCPIPBase::CReadThread");
    const auto oGone = oTrace.WaitForText("Disconnected from TCP/IP-Address=");
    EXPECT_EQ(oGone.m_strText, "Disconnected from TCP/IP-Address=" + strAddress + ", Port=" + std::to_string(nPort));
    EXPECT_EQ(oGone.m_strSource, "Peer/CLudTCPIPBase");

    // The listener from ConnectToPeer is still open on nPort, so a second synchronous connect to
    // the same port succeeds and can be accepted.
    ASSERT_EQ(oConnection.ConnectActive(strAddress, nPort, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    CRawSocket oSecond = oListener.Accept();
    ASSERT_TRUE(oSecond.SendAll(kHello));
    ASSERT_TRUE(oConnection.WaitForBytes(kHello.size()));
    EXPECT_EQ(oConnection.Stream(), kHello);
}

TEST(TCPIPDisconnect, DisconnectClosesSocketAndOnlyOnce)
{
    const std::string strAddress = TestAddress(29);
    CTestConnection oConnection;
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    EXPECT_EQ(oConnection.Disconnect(TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
    // WaitClosed shows the object closed its socket, not just its state. The second Disconnect
    // must then be refused.
    EXPECT_TRUE(oPeer.WaitClosed());
    EXPECT_EQ(oConnection.Disconnect(100), CLudTCPIPBase::RESULT_NOT_ALLOWED);
    const auto vecReports = oConnection.StateReports();
    // Exactly two reports: the repeated Disconnect adds no second loss report.
    ASSERT_EQ(vecReports.size(), 2u);
    EXPECT_EQ(vecReports[1], std::make_pair(false, -1));
    std::string strLocal;
    uint16_t nLocalPort = 0;
    // GetLocalAddress fails after disconnecting because no socket is left to query.
    EXPECT_EQ(oConnection.GetLocalAddress(strLocal, nLocalPort), CLudTCPIPBase::RESULT_FAILURE);
}

TEST(TCPIPSend, LargeBufferArrivesIntact)
{
    const std::string strAddress = TestAddress(30);
    CTestConnection oConnection;
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    // 8 MiB plus 13 bytes, so the total is not a multiple of any power-of-two chunk size and the
    // last, short piece is checked too.
    std::string strData(8u * 1024u * 1024u + 13u, '\0');
    for (size_t i = 0; i < strData.size(); ++i)
    {
        // Mixing in i >> 11 changes the pattern every 2048 bytes, so a misplaced chunk shows up.
        // For example, i = 0 gives 0, while i = 2048 gives 268288 ^ 1, whose low byte is 1.
        strData[i] = static_cast<char>((i * 131u) ^ (i >> 11));
    }
    std::string strReceived;
    // The reader starts before Send, because 8 MiB exceeds what both socket buffers hold. Without
    // a concurrent reader, Send could not finish.
    std::thread oReader([&] { strReceived = oPeer.Receive(strData.size()); });
    EXPECT_EQ(oConnection.Send(strData.data(), static_cast<uint32_t>(strData.size())), CLudTCPIPBase::RESULT_OK);
    oReader.join();
    ASSERT_EQ(strReceived.size(), strData.size());
    // Comparing with == keeps a failure from printing two strings of eight megabytes each.
    EXPECT_TRUE(strReceived == strData);
}

TEST(TCPIPSend, DisconnectReleasesSendBlockedByPeerThatDoesNotRead)
{
    const std::string strAddress = TestAddress(31);
    CTestConnection oConnection;
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    // At 64 MiB both socket buffers fill and Send stays blocked, because the peer reads nothing.
    const std::string strData(64u * 1024u * 1024u, 'z');  // far more than both socket buffers take
    // nResult starts at RESULT_OK, so only the Send itself can produce the RESULT_FAILURE expected
    // below.
    CLudTCPIPBase::EResult nResult = CLudTCPIPBase::RESULT_OK;
    std::thread oSender(
        [&] { nResult = oConnection.Send(strData.data(), static_cast<uint32_t>(strData.size())); });
    // Bytes at the peer: the send is under way and cannot finish.
    ASSERT_TRUE(oPeer.WaitReadable());
    // Disconnect from another thread must end the blocked Send instead of waiting for it to
    // finish. Otherwise join below would never return.
    EXPECT_EQ(oConnection.Disconnect(TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    oSender.join();
    EXPECT_EQ(nResult, CLudTCPIPBase::RESULT_FAILURE);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTED);
}

TEST(TCPIPSend, BuffersOfTwoSendersArriveWholeOneAfterTheOther)
{
    // The peer's small window makes the sockets take a buffer in pieces; no
    // piece of the other sender may come between them.
    const std::string strAddress = TestAddress(44);
    CTestConnection oConnection;
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToSmallBufferPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    // Each sender sends 50 buffers of 65000 bytes, which is 6,500,000 bytes in all. That is far
    // more than the small-buffer peer's window, so every buffer goes out in pieces.
    constexpr size_t kSize = 65000;  // about the largest gateway telegram
    constexpr int kEach = 50;
    const std::string strA(kSize, 'A');
    const std::string strB(kSize, 'B');
    // Returns false at the first send that is not RESULT_OK, so a failure stops that sender early
    // instead of piling up errors.
    const auto SendAll = [&](const std::string& strData) {
        for (int i = 0; i < kEach; ++i)
        {
            if (oConnection.Send(strData.data(), static_cast<uint32_t>(strData.size())) != CLudTCPIPBase::RESULT_OK)
            {
                return false;
            }
        }
        return true;
    };
    CBoundedCall<bool> oSenderA([&] { return SendAll(strA); });
    CBoundedCall<bool> oSenderB([&] { return SendAll(strB); });
    // Reading has to run at the same time as both senders, or they stall on the full socket. The 3
    // * TEST_WAIT_MS limit bounds the whole transfer.
    const std::string strReceived = oPeer.Receive(2 * kEach * kSize, 3 * TEST_WAIT_MS);
    // Printing the byte count on failure shows how far the transfer got before a sender stalled.
    ASSERT_TRUE(oSenderA.Wait(TEST_WAIT_MS) && oSenderB.Wait(TEST_WAIT_MS)) << strReceived.size() << " bytes came";
    EXPECT_TRUE(oSenderA.Get());
    EXPECT_TRUE(oSenderB.Get());
    ASSERT_EQ(strReceived.size(), 2 * kEach * kSize);
    int nTorn = 0;
    // Since every buffer is exactly kSize bytes, whole buffers fill aligned slots of kSize. A slot
    // whose first letter appears again inside the slot with the other letter counts as torn. For
    // example, a slot starting at 65000 with 'B' and holding an 'A' at 70000 gives 70000 < 130000,
    // which counts one.
    for (size_t nOffset = 0; nOffset < strReceived.size(); nOffset += kSize)
    {
        nTorn += strReceived.find_first_not_of(strReceived[nOffset], nOffset) < nOffset + kSize ? 1 : 0;
    }
    EXPECT_EQ(nTorn, 0) << "buffers with bytes of the other sender among theirs";
}

TEST(TCPIPSend, SendToAPeerThatStopsReadingTimesOutAndDropsTheConnection)
{
    CTraceCapture oTrace;
    constexpr uint32_t kTimeoutMs = 1000;
    const std::string strAddress = TestAddress(43);
    // The link sets a 1000 ms send time-out before connecting to a peer with a small buffer, which
    // then never reads.
    SSmallBufferLink oLink(strAddress, kTimeoutMs);
    ASSERT_TRUE(oLink.m_oPeer.IsOpen());
    CTestConnection& oConnection = oLink.m_oConnection;
    CRawSocket& oPeer = oLink.m_oPeer;
    const std::string strData(64u * 1024u * 1024u, 'z');  // far more than both socket buffers take
    // The 64 MiB send fills every buffer and then can only end by its time-out.
    CBoundedCall<CLudTCPIPBase::EResult> oStuck(
        [&] { return oConnection.Send(strData.data(), static_cast<uint32_t>(strData.size())); });
    // Bytes at the peer: the send is under way and cannot finish.
    ASSERT_TRUE(oPeer.WaitReadable());
    // Another sender meanwhile waits its turn, and no longer than its own time-out.
    CBoundedCall<CLudTCPIPBase::EResult> oNext(
        [&] { return oConnection.Send(kHello.data(), static_cast<uint32_t>(kHello.size())); });
    const bool bStuckReturned = oStuck.Wait(3 * kTimeoutMs);
    const bool bNextReturned = oNext.Wait(3 * kTimeoutMs);
    // Closing the peer ends any send still blocked, so the ASSERTs below fail in bounded time
    // instead of hanging on CBoundedCall's destruction.
    if (!bStuckReturned || !bNextReturned)
    {
        oPeer.Close();  // releases the sends, so that the test fails instead of hanging
    }
    ASSERT_TRUE(bStuckReturned) << "the send still waits after three times its time-out";
    ASSERT_TRUE(bNextReturned) << "the second send still waits after three times its time-out";
    EXPECT_EQ(oStuck.Get(), CLudTCPIPBase::RESULT_TIMEOUT);
    // The 1 ms slack allows for how ElapsedMs rounds. A send that returned early with
    // RESULT_TIMEOUT would still fail this check.
    EXPECT_GE(oStuck.ElapsedMs(), int64_t(kTimeoutMs) - 1);
    const CLudTCPIPBase::EResult nNext = oNext.Get();
    // Either result is accepted: the second send gets NOT_CONNECTED if the drop came before its
    // turn, and TIMEOUT if it waited out its own limit first.
    EXPECT_TRUE(nNext == CLudTCPIPBase::RESULT_NOT_CONNECTED || nNext == CLudTCPIPBase::RESULT_TIMEOUT) << nNext;
    // Part of the buffer went, so the connection is gone, and a later send says so at once.
    const auto tLater = std::chrono::steady_clock::now();
    EXPECT_EQ(oConnection.Send(kHello.data(), static_cast<uint32_t>(kHello.size())),
              CLudTCPIPBase::RESULT_NOT_CONNECTED);
    // Once the connection is dropped, a new send must fail at once and not wait for room. Taking
    // less than one time-out is the proof.
    EXPECT_LT(std::chrono::steady_clock::now() - tLater, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_DISCONNECTED));
    EXPECT_TRUE(oPeer.WaitClosed());
    const auto vecReports = oConnection.StateReports();
    ASSERT_EQ(vecReports.size(), 2u);
    // Two reports, as with any other loss: connected, then (false, -1). The timed-out send causes
    // no extra report.
    EXPECT_EQ(vecReports[1], std::make_pair(false, -1));
    const CCaptureTraceServer::SLine oLine = oTrace.WaitForText("Send-Timeout, TCP/IP-Address=" + strAddress);
    EXPECT_EQ(oLine.m_nLevel, CLudTrace::ERROR);
    // Searching for ",Timeout=1000," ties the trace line to this link's own send time-out, not a
    // default.
    EXPECT_NE(oLine.m_strText.find(",Timeout=1000,"), std::string::npos) << oLine.m_strText;
}

// The sender may hold a lock that the read thread's report of the lost
// connection needs: the send returns without waiting for that report.
TEST(TCPIPSend, ASendThatTimesOutDoesNotWaitForTheReadThreadToEndTheConnection)
{
    constexpr uint32_t kTimeoutMs = 1000;
    const std::string strAddress = TestAddress(45);
    // Before the connection: its read thread reports its last disconnection as it goes.
    std::mutex oHeldMutex;
    std::condition_variable oHeldChanged;
    bool bHeld = false;
    bool bReleased = false;
    CTestConnection oConnection;
    oConnection.SetSendTimeout(kTimeoutMs);
    // When the read thread reports a loss, the hook marks bHeld and blocks for at most
    // TEST_WAIT_MS until Release sets bReleased. A report of connecting passes through at once.
    oConnection.m_pBeforeStateReport = [&](bool bConnected) {
        if (bConnected)
        {
            return;
        }
        std::unique_lock<std::mutex> oGuard(oHeldMutex);
        bHeld = true;
        oHeldChanged.notify_all();
        oHeldChanged.wait_for(oGuard, std::chrono::milliseconds(TEST_WAIT_MS), [&] { return bReleased; });
    };
    const auto Release = [&] {
        std::lock_guard<std::mutex> oGuard(oHeldMutex);
        bReleased = true;
        oHeldChanged.notify_all();
    };
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToSmallBufferPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    const std::string strData(64u * 1024u * 1024u, 'z');
    // The 64 MiB send to the small-buffer peer can only end by its 1000 ms time-out.
    CBoundedCall<CLudTCPIPBase::EResult> oSend(
        [&] { return oConnection.Send(strData.data(), static_cast<uint32_t>(strData.size())); });
    const bool bReturned = oSend.Wait(3 * kTimeoutMs);
    // Releasing on failure frees the read thread before the ASSERT leaves the test, so the
    // object's destructor does not have to wait out the hook.
    if (!bReturned)
    {
        Release();
    }
    ASSERT_TRUE(bReturned) << "the send still waits after three times its time-out";
    EXPECT_EQ(oSend.Get(), CLudTCPIPBase::RESULT_TIMEOUT);
    // Under 1500 ms: the send returned after its own time-out, without waiting for the read
    // thread, which the hook holds inside its report.
    EXPECT_LT(oSend.ElapsedMs(), int64_t(kTimeoutMs) * 3 / 2) << "the send waited for the read thread";
    // The read thread is still held in its report: the connection is gone for every send all the same.
    {
        std::unique_lock<std::mutex> oGuard(oHeldMutex);
        // Confirms that the read thread really is inside the hook, so the state and send checks
        // below run while it is held.
        EXPECT_TRUE(oHeldChanged.wait_for(oGuard, std::chrono::milliseconds(TEST_WAIT_MS), [&] { return bHeld; }));
    }
    // The connection is already in STATE_DISCONNECTING and refuses sends with
    // RESULT_NOT_CONNECTED, even though the read thread has not finished its report.
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_DISCONNECTING);
    EXPECT_EQ(oConnection.Send(kHello.data(), static_cast<uint32_t>(kHello.size())),
              CLudTCPIPBase::RESULT_NOT_CONNECTED);
    // A new connection waits for the read thread to end the old one.
    CBoundedCall<CLudTCPIPBase::EResult> oConnect(
        [&] { return oConnection.ConnectActive(strAddress, nPort, TEST_WAIT_MS); });
    // Not finished within 100 ms: the new connect waits for the read thread to finish ending the
    // old connection.
    EXPECT_FALSE(oConnect.Wait(100));
    Release();
    // After Release the read thread finishes its report and the connect goes ahead. It reaches the
    // same listener, which is still open on nPort.
    ASSERT_TRUE(oConnect.Wait(TEST_WAIT_MS));
    EXPECT_EQ(oConnect.Get(), CLudTCPIPBase::RESULT_OK);
    CRawSocket oNextPeer = oListener.Accept();
    ASSERT_TRUE(oNextPeer.IsOpen());
    EXPECT_EQ(oConnection.Send(kHello.data(), static_cast<uint32_t>(kHello.size())), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(oNextPeer.Receive(kHello.size()), kHello);
}

// Small sends to a peer that reads nothing: the socket finds a little room
// now and then (its buffer grows), so a send that waited out its time may
// still go; the next one that has to wait does not start the time afresh.
TEST(TCPIPSend, APeerThatReadsNothingIsDroppedOneTimeOutAfterItsSocketFilled)
{
    constexpr uint32_t kTimeoutMs = 2000;
    // A 2000 ms send time-out to a peer that never reads. The 150-byte frames each fit into
    // whatever room the socket finds.
    SSmallBufferLink oLink(TestAddress(46), kTimeoutMs);
    ASSERT_TRUE(oLink.m_oPeer.IsOpen());
    CTestConnection& oConnection = oLink.m_oConnection;
    const std::string strFrame(150, 'f');
    using CClock = std::chrono::steady_clock;
    // Sends until one fails; notes each that waited more than half the time-out.
    CBoundedCall<std::pair<CLudTCPIPBase::EResult, std::vector<std::pair<CClock::time_point, CClock::time_point>>>>
        oSender([&] {
            std::vector<std::pair<CClock::time_point, CClock::time_point>> oLong;
            // Sends stop after at most 6 × 2000 = 12,000 ms, so a connection that is never dropped
            // still ends the loop and fails the checks below.
            const auto tEnd = CClock::now() + std::chrono::milliseconds(6 * kTimeoutMs);
            for (;;)
            {
                const auto tStart = CClock::now();
                const CLudTCPIPBase::EResult nResult =
                    oConnection.Send(strFrame.data(), static_cast<uint32_t>(strFrame.size()));
                const auto tDone = CClock::now();
                // Only sends that blocked longer than 1000 ms, half the time-out, are noted. Short
                // sends that found room are ignored.
                if (tDone - tStart > std::chrono::milliseconds(kTimeoutMs / 2))
                {
                    oLong.emplace_back(tStart, tDone);
                }
                if (nResult != CLudTCPIPBase::RESULT_OK || tDone > tEnd)
                {
                    return std::make_pair(nResult, oLong);
                }
            }
        });
    // TEST_WAIT_MS bounds the whole loop. If it passes, the loop never came back with a result.
    ASSERT_TRUE(oSender.Wait(TEST_WAIT_MS));
    const auto oResult = oSender.Get();
    EXPECT_EQ(oResult.first, CLudTCPIPBase::RESULT_TIMEOUT);
    ASSERT_FALSE(oResult.second.empty());
    // From the first wait for room to the drop: one time-out, not two.
    EXPECT_EQ(oResult.second.size(), 1u) << "sends that each waited out the time-out";
    // Time from the start of the first long send to the end of the last one. It must stay under
    // 3000 ms, one and a half time-outs.
    const auto nStalledMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(oResult.second.back().second - oResult.second.front().first)
            .count();
    EXPECT_LT(nStalledMs, int64_t(kTimeoutMs) * 3 / 2);
    EXPECT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_DISCONNECTED));
}

// A peer that reads, if slowly, keeps its connection though sends wait for room.
TEST(TCPIPSend, APeerThatReadsSlowlyIsKeptThoughSendsWaitForRoom)
{
    constexpr uint32_t kTimeoutMs = 1000;
    // A 1000 ms send time-out. The peer reads, but slowly enough that sends often have to wait for
    // room.
    SSmallBufferLink oLink(TestAddress(47), kTimeoutMs);
    ASSERT_TRUE(oLink.m_oPeer.IsOpen());
    CTestConnection& oConnection = oLink.m_oConnection;
    CRawSocket& oPeer = oLink.m_oPeer;
    const std::string strFrame(150, 'f');
    // Atomic because the test thread clears it while the sender thread reads it.
    std::atomic<bool> bSending{true};
    CBoundedCall<std::pair<CLudTCPIPBase::EResult, uint64_t>> oSender([&] {
        uint64_t nSent = 0;
        while (bSending.load())
        {
            const CLudTCPIPBase::EResult nResult =
                oConnection.Send(strFrame.data(), static_cast<uint32_t>(strFrame.size()));
            if (nResult != CLudTCPIPBase::RESULT_OK)
            {
                return std::make_pair(nResult, nSent);
            }
            ++nSent;
        }
        return std::make_pair(CLudTCPIPBase::RESULT_OK, nSent);
    });
    // 16 KB every 100 ms for three time-outs, once the sockets are full.
    ASSERT_TRUE(oPeer.WaitReadable());
    // Waiting one full time-out after the first bytes arrive lets the sockets fill before the slow
    // reading starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs));
    size_t nRead = 0;
    // Thirty reads of at most 16 KB with 100 ms pauses: at least 3000 ms, three time-outs, during
    // which each freed chunk lets waiting sends go on.
    for (int i = 0; i < 30; ++i)
    {
        nRead += oPeer.Receive(16u * 1024u, 1000).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    bSending.store(false);
    // Whatever is still queued lets the last send go.
    std::thread oDrain([&] { oPeer.Receive(64u * 1024u * 1024u, 3 * int(kTimeoutMs)); });
    ASSERT_TRUE(oSender.Wait(TEST_WAIT_MS));
    oDrain.join();
    const auto oResult = oSender.Get();
    // RESULT_OK together with STATE_CONNECTED shows that no send timed out, because room kept
    // coming. The count of sends is printed on failure.
    EXPECT_EQ(oResult.first, CLudTCPIPBase::RESULT_OK) << "after " << oResult.second << " sends";
    EXPECT_GT(nRead, 0u);
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTED);
}

TEST(TCPIPDestroy, WhileConnectedToASilentPeer)
{
    const std::string strAddress = TestAddress(32);
    auto poConnection = std::make_unique<CTestConnection>();
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(*poConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    // The instance count is read right before destruction. It must drop by one as soon as reset
    // returns, with the peer seeing the close.
    const int32_t nInstances = CLudTCPIPBase::GetInstanceCount();
    poConnection.reset();
    EXPECT_EQ(CLudTCPIPBase::GetInstanceCount(), nInstances - 1);
    EXPECT_TRUE(oPeer.WaitClosed());
}

TEST(TCPIPDestroy, WhileConnectingToASilentAddress)
{
    const std::string strAddress = TestAddress(33);
    CSilentListener oSilent(strAddress);
    ASSERT_TRUE(oSilent.IsSilent());
    auto poConnection = std::make_unique<CTestConnection>();
    // The async connect to a silent listener stays in STATE_CONNECTING. The test passes only if
    // reset below returns instead of waiting for a handshake that never comes.
    ASSERT_EQ(poConnection->ConnectActive(strAddress, oSilent.GetPort(), CLudTCPIPBase::TIMEOUT_ASYNC),
              CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(poConnection->GetState(), CLudTCPIPBase::STATE_CONNECTING);
    poConnection.reset();
}

TEST(TCPIPDestroy, WhileListeningGivesServerSocketBack)
{
    const std::string strAddress = TestAddress(34);
    auto poConnection = std::make_unique<CTestConnection>();
    ASSERT_EQ(poConnection->ConnectPassive(strAddress, TestPort(34), CLudTCPIPBase::TIMEOUT_ASYNC),
              CLudTCPIPBase::RESULT_OK);
    // The passive connect holds one reference on the shared server socket for this address and
    // port. Destroying the object must release it to zero.
    EXPECT_EQ(GetServerSocketRefCount(strAddress, TestPort(34), CLudTCPIPBase::SOCKET_TCP), 1);
    poConnection.reset();
    EXPECT_EQ(GetServerSocketRefCount(strAddress, TestPort(34), CLudTCPIPBase::SOCKET_TCP), 0);
    // The listening socket is closed: nobody answers there any more.
    EXPECT_FALSE(CRawSocket::Connected(strAddress, TestPort(34)).IsOpen());
}

TEST(TCPIPDestroy, WhileThePeerFloodsFrames)
{
    const std::string strAddress = TestAddress(35);
    auto poConnection = std::make_unique<CTestConnection>();
    // The framed stream is only counted by WaitForBytes; the frames are not kept.
    poConnection->m_bKeepFrames = false;
    // SetFraming must succeed before connecting, so the data is parsed as frames with a two-byte
    // length field while the object is destroyed.
    ASSERT_TRUE(poConnection->SetFraming(2, CLudTCPIPBase::BYTE_ORDER_NATIVE));
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(*poConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    std::string strBurst;
    // The same seven bytes, repeated a thousand times: 7000 bytes per burst.
    for (int i = 0; i < 1000; ++i)
    {
        strBurst += Bytes({5, 0, 1, 2, 3, 4, 5});
    }
    // The flooder sends bursts until SendAll fails, so data keeps coming in while the object is
    // destroyed.
    std::thread oFlooder([&] {
        while (oPeer.SendAll(strBurst))
        {
        }
    });
    // Once one burst has been received, the read thread is busy with frames before reset runs.
    ASSERT_TRUE(poConnection->WaitForBytes(strBurst.size()));
    poConnection.reset();
    oFlooder.join();  // ends when the closed connection refuses more
}

TEST(TCPIPDestroy, ShutdownsBegunTogetherWaitOneShutdownTimeForReadThreadsHeldInOnData)
{
    const std::string strAddress = TestAddress(42);
    CLudTCPIPBase::STimings oTimings;
    // A shutdown time of 500 ms. The limit checked below is 500 * 5 / 2 = 1250 ms, while four held
    // objects shut down one after the other would need 2000 ms.
    oTimings.m_nShutdownDisconnectMs = 500;
    constexpr size_t HELD = 4;
    // OnData of the held connections waits until the test lets it go, as a
    // callback that does not come back; the last connection is not held.
    std::mutex oMutex;
    std::condition_variable oChanged;
    size_t nEntered = 0;
    bool bLetGo = false;
    std::vector<std::unique_ptr<CTestConnection>> oConnections;
    // Sized ahead and never resized, so each oListeners[i] passed by reference to ConnectToPeer
    // stays at its address.
    std::vector<CRawSocket> oListeners(HELD + 1);
    std::vector<CRawSocket> oPeers;
    for (size_t i = 0; i <= HELD; ++i)
    {
        oConnections.push_back(std::make_unique<CTestConnection>(oTimings));
        if (i < HELD)
        {
            // OnData of connections 0 to 3 counts itself in nEntered and then blocks until bLetGo,
            // standing in for a callback that does not return. Connection 4 keeps the default
            // OnData.
            oConnections.back()->m_pOnData = [&](const std::string&) {
                std::unique_lock<std::mutex> oGuard(oMutex);
                ++nEntered;
                oChanged.notify_all();
                oChanged.wait(oGuard, [&] { return bLetGo; });
            };
        }
        uint16_t nPort = 0;
        oPeers.push_back(ConnectToPeer(*oConnections.back(), strAddress, oListeners[i], nPort));
        ASSERT_TRUE(oPeers.back().IsOpen());
        ASSERT_TRUE(oPeers.back().SendAll(kHello));
    }
    {
        std::unique_lock<std::mutex> oGuard(oMutex);
        // All four held read threads must be inside OnData before shutdown starts, or the test
        // would time unheld objects.
        ASSERT_TRUE(
            oChanged.wait_for(oGuard, std::chrono::milliseconds(TEST_WAIT_MS), [&] { return nEntered == HELD; }));
    }
    // The unheld connection has taken its five bytes, so its read thread is idle when shutdown
    // begins.
    ASSERT_TRUE(oConnections[HELD]->WaitForBytes(kHello.size()));

    // One after the other the held ones would take four shutdown times.
    const auto oStart = std::chrono::steady_clock::now();
    // BeginShutdown starts all five shutdowns before any is waited for, so their time-outs run
    // side by side.
    for (const auto& poConnection : oConnections)
    {
        poConnection->BeginShutdown();
    }
    for (size_t i = 0; i <= HELD; ++i)
    {
        // WaitShutdown gives false for the four held connections, whose read threads never ended,
        // and true only for the last one, index HELD.
        EXPECT_EQ(oConnections[i]->WaitShutdown(), i == HELD) << i;
    }
    const auto nWaitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - oStart).count();
    EXPECT_LT(nWaitedMs, oTimings.m_nShutdownDisconnectMs * 5 / 2);
    // Every peer was told at once, held or not.
    for (const CRawSocket& oPeer : oPeers)
    {
        // Each peer sees its socket closed, even where the read thread is still stuck in OnData.
        EXPECT_TRUE(oPeer.WaitClosed());
    }

    // Once the callbacks come back, the objects end as usual.
    {
        std::lock_guard<std::mutex> oGuard(oMutex);
        // bLetGo is set under the mutex and notify is called after it is released. The hooks see
        // the change and return, so the destructors can end their threads.
        bLetGo = true;
    }
    oChanged.notify_all();
    const int32_t nInstances = CLudTCPIPBase::GetInstanceCount();
    oConnections.clear();
    // All five objects are gone when clear returns: the count drops by HELD + 1 = 5.
    EXPECT_EQ(CLudTCPIPBase::GetInstanceCount(), nInstances - int32_t(HELD + 1));
}

TEST(TCPIPNames, SetNameNamesThreadsChannels)
{
    CTraceCapture oTrace;
    const std::string strAddress = TestAddress(36);
    CTestConnection oConnection;
    // "Dev" becomes the prefix of every trace source. The thread sources add the member name,
    // while the object's own lines add only the base class.
    oConnection.SetName("Dev");
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    const auto oSetting = oTrace.WaitForText("Setting connection parameters: ");
    // Matched letter for letter, including the spacing around the port and Active as this line is
    // written, up to the file name. The line number after it is not checked.
    EXPECT_EQ(oSetting.m_strText.rfind("Setting connection parameters: TCP/IP-Address=" + strAddress +
                                           ", Port=" + std::to_string(nPort) +
                                           "Active=1\tFile ludtcpipconnectthread.cpp Line ",
                                       0),
              0u)
        << oSetting.m_strText;
    EXPECT_EQ(oSetting.m_strSource, "Dev:m_poConnectThread/CLudTCPIPBase::CConnectThread");
    EXPECT_EQ(oSetting.m_nLevel, CLudTrace::DEBUG3);
    // Signalling the connect thread is traced by the object itself, so its source has no thread
    // part.
    const auto oSignalling = oTrace.WaitForText("Signalling event STARTCONNECTING (Connect-Request)\tFile ");
    EXPECT_EQ(oSignalling.m_strSource, "Dev/CLudTCPIPBase");
    const auto oConnected = oTrace.WaitForText("connect to socket 0x");
    // The handle before " successful." varies, so only the part after it is checked, together with
    // the DEBUG2 level.
    EXPECT_NE(oConnected.m_strText.find(" successful.\tFile ludtcpipconnectthread.cpp Line "), std::string::npos)
        << oConnected.m_strText;
    EXPECT_EQ(oConnected.m_nLevel, CLudTrace::DEBUG2);
    const auto oMainLoop = oTrace.WaitForText("Main loop of read thread is running now.\tFile ludtcpipreadthread.cpp");
    EXPECT_EQ(oMainLoop.m_nLevel, CLudTrace::DEBUG2);
}

TEST(TCPIPCallbacks, LostConnectionReportMayListenAgain)
{
    const std::string strAddress = TestAddress(39);
    const uint16_t nPort = TestPort(39);
    CTestConnection oConnection;
    // Zero means the callback has not run yet. After it runs, the value holds the result of its
    // ConnectPassive.
    std::atomic<int> nRelistened{0};
    // The callback runs after the read thread has reported the loss and listens again from within
    // it. The zero check keeps this to the first loss.
    oConnection.m_pAfterStateReport = [&](bool bConnected) {
        if (!bConnected && nRelistened.load() == 0)
        {
            nRelistened = oConnection.ConnectPassive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC);
        }
    };
    ASSERT_EQ(oConnection.ConnectPassive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC), CLudTCPIPBase::RESULT_OK);
    CRawSocket oFirst = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_CONNECTED));
    oFirst.Close();
    // The read thread's report of the loss starts listening again.
    ASSERT_TRUE(WaitUntil([&] { return nRelistened.load() != 0; }));
    EXPECT_EQ(nRelistened.load(), CLudTCPIPBase::RESULT_OK);
    CRawSocket oSecond = CRawSocket::Connected(strAddress, nPort);
    ASSERT_TRUE(oSecond.IsOpen());
    // Three reports: the first connect, its loss, and the connect of oSecond through the listener
    // the callback opened.
    ASSERT_TRUE(oConnection.WaitForStateReports(3));
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_CONNECTED));
    ASSERT_TRUE(oSecond.SendAll(kHello));
    ASSERT_TRUE(oConnection.WaitForBytes(kHello.size()));
    EXPECT_EQ(oConnection.Stream(), kHello);
}

TEST(TCPIPCallbacks, FailedConnectReportMayConnectElsewhere)
{
    const std::string strAddress = TestAddress(40);
    uint16_t nClosedPort = 0;
    // Bound but not listening: the first asynchronous attempt there is refused, which triggers the
    // callback.
    CRawSocket oClosed = CRawSocket::Bound(strAddress, nClosedPort);
    uint16_t nPort = 0;
    CRawSocket oListener = CRawSocket::Listening(strAddress, nPort);
    CTestConnection oConnection;
    std::atomic<int> nRetried{0};
    // A failed connect is reported from the connect thread. The callback starts a new asynchronous
    // connect from there, once.
    oConnection.m_pAfterStateReport = [&](bool bConnected) {
        if (!bConnected && nRetried.load() == 0)
        {
            // In the connect thread, right after its own attempt failed.
            nRetried = oConnection.ConnectActive(strAddress, nPort, CLudTCPIPBase::TIMEOUT_ASYNC);
        }
    };
    ASSERT_EQ(oConnection.ConnectActive(strAddress, nClosedPort, CLudTCPIPBase::TIMEOUT_ASYNC),
              CLudTCPIPBase::RESULT_OK);
    // Accept returns only after the retry started by the callback has reached the real listener,
    // so this also checks that the callback's ConnectActive was accepted.
    CRawSocket oPeer = oListener.Accept();
    ASSERT_TRUE(oPeer.IsOpen());
    EXPECT_EQ(nRetried.load(), CLudTCPIPBase::RESULT_OK);
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_CONNECTED));
    ASSERT_TRUE(oPeer.SendAll(kHello));
    ASSERT_TRUE(oConnection.WaitForBytes(kHello.size()));
}

TEST(TCPIPCallbacks, DisconnectFromOnDataDoesNotWaitForItself)
{
    const std::string strAddress = TestAddress(41);
    CTestConnection oConnection;
    std::atomic<int> nDisconnect{0};
    // Runs on the read thread. Receiving "bye" makes it disconnect the object from inside its own
    // data callback.
    oConnection.m_pOnData = [&](const std::string& strData) {
        if (strData.find("bye") != std::string::npos)
        {
            // Without limit: waiting for the read thread here would never end.
            nDisconnect = oConnection.Disconnect(LUD_INFINITE);
        }
    };
    CRawSocket oListener;
    uint16_t nPort = 0;
    CRawSocket oPeer = ConnectToPeer(oConnection, strAddress, oListener, nPort);
    ASSERT_TRUE(oPeer.IsOpen());
    ASSERT_TRUE(oPeer.SendAll("bye"));
    // With LUD_INFINITE, Disconnect would never return if it waited for the read thread that is
    // calling it. Reaching the disconnected state proves it did not wait.
    ASSERT_TRUE(oConnection.WaitForState(CLudTCPIPBase::STATE_DISCONNECTED));
    EXPECT_EQ(nDisconnect.load(), CLudTCPIPBase::RESULT_OK);
    EXPECT_TRUE(oPeer.WaitClosed());
    ASSERT_TRUE(oConnection.WaitForStateReports(2));
    // The loss is still reported once with (false, -1), even when the disconnect comes from
    // OnData.
    EXPECT_EQ(oConnection.StateReports()[1], std::make_pair(false, -1));
}
