// TCP/IP connection receive path over loopback: length-prefix framing in
// both byte orders with frames split over reads or packed into one, the
// frame-size limit, and the matching receive operations with time-outs.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tcpiptestpeer.h"

using namespace tcpiptest;

namespace
{
// One connection to a peer on a listener of its own.
struct CLink
{
    // CTestConnection receives the timings. m_nPort is already 0 when the body runs, so Listening
    // starts from port 0 and writes the port it got into m_nPort. Connect then uses that port.
    CLink(const std::string& strAddress, const CLudTCPIPBase::STimings& oTimings = CLudTCPIPBase::STimings())
        : m_poConnection(std::make_unique<CTestConnection>(oTimings))
    {
        m_oListener = CRawSocket::Listening(strAddress, m_nPort);
        m_strAddress = strAddress;
    }
    // The connection connects actively first and the listener accepts afterwards. The listener is
    // open, so the kernel finishes the handshake and queues the client until Accept takes it.
    // Calling Connect again after a Disconnect makes a fresh link to a new accepted peer on the
    // same listener.
    bool Connect()
    {
        if (m_poConnection->ConnectActive(m_strAddress, m_nPort, TEST_WAIT_MS) != CLudTCPIPBase::RESULT_OK)
        {
            return false;
        }
        m_oPeer = m_oListener.Accept();
        return m_oPeer.IsOpen();
    }

    std::string m_strAddress;
    uint16_t m_nPort = 0;
    CRawSocket m_oListener;
    // This object is the one under test. The tests reach it through the pointer to set framing and
    // options before Connect.
    std::unique_ptr<CTestConnection> m_poConnection;
    // This is the far end of the link. It stays closed until Connect accepts, and each later
    // Connect replaces it.
    CRawSocket m_oPeer;
};

std::string Repeat(char c, size_t nCount)
{
    return std::string(nCount, c);
}
}  // namespace

TEST(TCPIPFraming, FramesComeWholeWhateverTheReadSize)
{
    struct Case
    {
        const char* pszName;
        uint32_t nFieldSize;
        CLudTCPIPBase::EByteOrder nOrder;
        std::vector<std::string> vecFrames;  // sent back to back in one write
    };
    // The LE cases use BYTE_ORDER_NATIVE with little-endian headers, so they hold only on a
    // little-endian host.
    const auto kLE = CLudTCPIPBase::BYTE_ORDER_NATIVE;
    const auto kBE = CLudTCPIPBase::BYTE_ORDER_BIG_ENDIAN;
    // The length field counts only the body, while each delivered frame includes its header. For
    // example, 80 00 big-endian is 128 body bytes plus 2 header bytes, which makes 130. A one-byte
    // FF is 255 plus 1, which makes 256.
    const Case kCases[] = {
        {"2 LE, 05 00 + 5 bytes is one frame of 7", 2, kLE, {Bytes({5, 0, 1, 2, 3, 4, 5})}},
        {"2 LE, two frames in order", 2, kLE, {Bytes({2, 0, 'a', 'b'}), Bytes({1, 0, 'c'})}},
        {"2 LE, empty frame between two", 2, kLE, {Bytes({1, 0, 'x'}), Bytes({0, 0}), Bytes({1, 0, 'y'})}},
        {"2 LE, 0x0102 bytes", 2, kLE, {Bytes({2, 1}) + Repeat('q', 0x102)}},
        {"2 BE, 0x0080 gives 130 bytes", 2, kBE, {Bytes({0, 0x80}) + Repeat('b', 0x80)}},
        {"1, 0xFF gives 256 bytes", 1, kLE, {Bytes({0xFF}) + Repeat('f', 0xFF)}},
        {"1, three short frames", 1, kBE, {Bytes({0}), Bytes({1, 9}), Bytes({2, 8, 7})}},
        {"4 LE, 03 00 00 00", 4, kLE, {Bytes({3, 0, 0, 0, 'a', 'b', 'c'}), Bytes({0, 0, 0, 0})}},
        {"4 BE, 00 00 00 03", 4, kBE, {Bytes({0, 0, 0, 3, 'a', 'b', 'c'}), Bytes({0, 0, 0, 1, 'z'})}},
        {"4 LE, 0x011170 bytes", 4, kLE, {Bytes({0x70, 0x11, 0x01, 0}) + Repeat('m', 0x011170)}},
        {"4 BE, 0x011170 bytes", 4, kBE, {Bytes({0, 0x01, 0x11, 0x70}) + Repeat('n', 0x011170)}},
    };
    // Read size 1 hands every byte to the framing alone; odd sizes cut
    // length fields and bodies at every position.
    const uint32_t kReadSizes[] = {1, 2, 3, 5, 1024};
    // This counts the combinations that really ran, so the final check can catch a skip rule that
    // drops too many.
    int nCase = 0;
    for (const Case& c : kCases)
    {
        // All frames of a case are joined into one stream and sent in one SendAll. Frame
        // boundaries therefore come only from the length fields, never from the writes.
        std::string strStream;
        for (const std::string& strFrame : c.vecFrames)
        {
            strStream += strFrame;
        }
        for (uint32_t nReadSize : kReadSizes)
        {
            // Only the two 0x011170 cases exceed 4096 bytes. Each skips four read sizes, so 11 × 5
            // − 8 = 47 combinations run.
            if (strStream.size() > 4096 && nReadSize < 1024)
            {
                continue;  // large frames: split often enough by the 1024-byte reads
            }
            SCOPED_TRACE(std::string(c.pszName) + ", read size " + std::to_string(nReadSize));
            // Every combination gets a fresh link, so no framing state or leftover bytes carry
            // over between read sizes.
            CLink oLink(TestAddress(50), CTestConnection::ReadSize(nReadSize));
            // Framing is set before Connect, so the first received byte is already parsed as a
            // length field.
            ASSERT_TRUE(oLink.m_poConnection->SetFraming(c.nFieldSize, c.nOrder));
            ASSERT_TRUE(oLink.Connect());
            ASSERT_TRUE(oLink.m_oPeer.SendAll(strStream));
            ASSERT_TRUE(oLink.m_poConnection->WaitForFrames(c.vecFrames.size()));
            EXPECT_EQ(oLink.m_poConnection->Frames(), c.vecFrames);
            // Well-formed frames, including empty ones, must leave the connection up.
            EXPECT_EQ(oLink.m_poConnection->GetState(), CLudTCPIPBase::STATE_CONNECTED);
            ++nCase;
        }
    }
    EXPECT_GT(nCase, 40);
}

TEST(TCPIPFraming, FrameSplitOverSeparateWritesWaitsForItsEnd)
{
    CLink oLink(TestAddress(51));
    ASSERT_TRUE(oLink.m_poConnection->SetFraming(2, CLudTCPIPBase::BYTE_ORDER_NATIVE));
    ASSERT_TRUE(oLink.Connect());
    // A frame and a half, then the rest with a whole one behind it.
    ASSERT_TRUE(oLink.m_oPeer.SendAll(Bytes({1, 0, 'a', 4, 0, 'b'})));
    // Waiting here proves that frame 1 is delivered while the second frame is still partial,
    // before any more bytes are sent.
    ASSERT_TRUE(oLink.m_poConnection->WaitForFrames(1));
    ASSERT_TRUE(oLink.m_oPeer.SendAll(Bytes({'c'})));
    // The first two bytes complete the body b c d e. The trailing 00 00 is an empty frame that
    // must still come out as a frame of its own.
    ASSERT_TRUE(oLink.m_oPeer.SendAll(Bytes({'d', 'e', 0, 0})));
    ASSERT_TRUE(oLink.m_poConnection->WaitForFrames(3));
    const std::vector<std::string> vecExpected = {Bytes({1, 0, 'a'}), Bytes({4, 0, 'b', 'c', 'd', 'e'}), Bytes({0, 0})};
    EXPECT_EQ(oLink.m_poConnection->Frames(), vecExpected);
}

TEST(TCPIPFraming, OversizedFrameEndsConnectionBeforeItsBodyArrives)
{
    struct Case
    {
        const char* pszName;
        CLudTCPIPBase::EByteOrder nOrder;
        std::string strHeader;
        uint32_t nReadSize;
        const char* pszLength;
    };
    const auto kLE = CLudTCPIPBase::BYTE_ORDER_NATIVE;
    const auto kBE = CLudTCPIPBase::BYTE_ORDER_BIG_ENDIAN;
    // The reported length includes the 4-byte header. For example, LE 00 00 00 01 is 16777216 body
    // bytes, giving 16777220. BE 00 FF FF FD is 16777213 + 4 = 16777217, one over the 16777216
    // limit. FF FF FF FF + 4 gives 4294967299, so the reported value must not wrap at 32 bits.
    const Case kCases[] = {
        {"16 MiB body, LE", kLE, Bytes({0, 0, 0, 1}), 1024, "16777220"},
        {"16 MiB body, BE, header byte by byte", kBE, Bytes({1, 0, 0, 0}), 1, "16777220"},
        {"one byte over the limit, BE", kBE, Bytes({0, 0xFF, 0xFF, 0xFD}), 1024, "16777217"},
        {"largest length, after a good frame", kLE, Bytes({1, 0, 0, 0, 'k', 0xFF, 0xFF, 0xFF, 0xFF}), 3, "4294967299"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        // The capture is created before the link, so the error trace written when the frame is
        // rejected cannot be missed.
        CTraceCapture oTrace;
        CLink oLink(TestAddress(52), CTestConnection::ReadSize(c.nReadSize));
        ASSERT_TRUE(oLink.m_poConnection->SetFraming(4, c.nOrder));
        ASSERT_TRUE(oLink.Connect());
        // Only the header is sent, never the body. The disconnect must therefore come from the
        // length check alone, not from reading the body.
        ASSERT_TRUE(oLink.m_oPeer.SendAll(c.strHeader));
        ASSERT_TRUE(oLink.m_poConnection->WaitForState(CLudTCPIPBase::STATE_DISCONNECTED));
        // The peer sees its socket closed, which shows the connection actually shut the socket
        // rather than only changing state.
        EXPECT_TRUE(oLink.m_oPeer.WaitClosed());
        const auto oLine = oTrace.WaitForText("Frame too long, length=");
        // rfind at position 0 checks that the line starts with this text. The socket value after
        // 0x is left free.
        EXPECT_EQ(oLine.m_strText.rfind(std::string("Frame too long, length=") + c.pszLength + ", limit=16777216, socket=0x", 0),
                  0u)
            << oLine.m_strText;
        EXPECT_EQ(oLine.m_nLevel, CLudTrace::ERROR);
        const auto vecFrames = oLink.m_poConnection->Frames();
        // The last case sends a valid frame ahead of the bad header. The check accepts either no
        // frame or that single frame, and nothing else.
        EXPECT_TRUE(vecFrames.empty() || vecFrames == std::vector<std::string>{Bytes({1, 0, 0, 0, 'k'})});
    }
}

TEST(TCPIPFraming, FrameOfExactlyTheLimitPasses)
{
    CLink oLink(TestAddress(53));
    ASSERT_TRUE(oLink.m_poConnection->SetFraming(4, CLudTCPIPBase::BYTE_ORDER_BIG_ENDIAN));
    ASSERT_TRUE(oLink.Connect());
    // The body is chosen so that header plus body equals MAX_FRAME_LENGTH exactly, the largest
    // total that must still pass.
    const uint32_t nBody = CLudTCPIPBase::MAX_FRAME_LENGTH - 4;
    std::string strFrame = Bytes({int(nBody >> 24), int((nBody >> 16) & 0xFF), int((nBody >> 8) & 0xFF), int(nBody & 0xFF)});
    strFrame += std::string(nBody, 'L');
    // The sender runs on its own thread because a write this large can block until the connection
    // reads. Sending from the test thread could deadlock.
    std::thread oSender([&] { oLink.m_oPeer.SendAll(strFrame); });
    // This uses a 60 s wait instead of the default because the frame is the full limit in size.
    ASSERT_TRUE(oLink.m_poConnection->WaitForFrames(1, 60000));
    oSender.join();
    const auto vecFrames = oLink.m_poConnection->Frames();
    ASSERT_EQ(vecFrames.size(), 1u);
    EXPECT_EQ(vecFrames[0].size(), CLudTCPIPBase::MAX_FRAME_LENGTH);
    // EXPECT_TRUE is used rather than EXPECT_EQ so that a mismatch does not print two strings of
    // this size.
    EXPECT_TRUE(vecFrames[0] == strFrame);
    EXPECT_EQ(oLink.m_poConnection->GetState(), CLudTCPIPBase::STATE_CONNECTED);
}

TEST(TCPIPFraming, SetFramingTakesOnlyKnownSizesAndOrders)
{
    CTestConnection oConnection;
    ASSERT_TRUE(oConnection.SetFraming(2, CLudTCPIPBase::BYTE_ORDER_BIG_ENDIAN));
    // Sizes 3, 5, 8 and 0xFFFFFFFF are rejected, and byte order value 3 is rejected as well.
    for (uint32_t nSize : {3u, 5u, 8u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(oConnection.SetFraming(nSize, CLudTCPIPBase::BYTE_ORDER_NATIVE)) << nSize;
    }
    EXPECT_FALSE(oConnection.SetFraming(4, static_cast<CLudTCPIPBase::EByteOrder>(3)));
    // The rejected calls left the earlier setting (2, big-endian) untouched.
    EXPECT_EQ(oConnection.GetLengthFieldSize(), 2u);
    EXPECT_EQ(oConnection.GetByteOrder(), CLudTCPIPBase::BYTE_ORDER_BIG_ENDIAN);
    // Size 0 is accepted along with 1, 2 and 4.
    for (uint32_t nSize : {0u, 1u, 2u, 4u})
    {
        EXPECT_TRUE(oConnection.SetFraming(nSize, CLudTCPIPBase::BYTE_ORDER_NATIVE)) << nSize;
        EXPECT_EQ(oConnection.GetLengthFieldSize(), nSize);
    }
}

TEST(TCPIPReceive, TerminatorTakesFrontAndTimeOutTakesTheRest)
{
    CLink oLink(TestAddress(54));
    ASSERT_TRUE(oLink.Connect());
    CTestConnection& oConnection = *oLink.m_poConnection;
    ASSERT_TRUE(oLink.m_oPeer.SendAll("ab\r\ncd"));
    // All six bytes are buffered before any receive call, so the results depend only on buffer
    // content and not on timing.
    ASSERT_TRUE(oConnection.WaitForBytes(6));
    std::string strResult;
    // The returned text includes the terminator, and only the bytes up to it are consumed.
    EXPECT_EQ(oConnection.ReceiveTerminated("\r\n", strResult, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "ab\r\n");
    // On a time-out the call hands back what is buffered ("cd") and consumes it. That is why the
    // next zero-wait ReceiveCount finds nothing and returns an empty string.
    EXPECT_EQ(oConnection.ReceiveTerminated("\r\n", strResult, 50), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(strResult, "cd");
    EXPECT_EQ(oConnection.ReceiveCount(1, strResult, 0), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(strResult, "");
    // Every raw block went to OnData as well.
    EXPECT_EQ(oConnection.Stream(), "ab\r\ncd");
}

TEST(TCPIPReceive, TerminatorSplitOverReadsIsFound)
{
    // Read size 1 delivers "-END" one byte at a time, so the terminator only completes across
    // several reads.
    CLink oLink(TestAddress(55), CTestConnection::ReadSize(1));
    ASSERT_TRUE(oLink.Connect());
    CTestConnection& oConnection = *oLink.m_poConnection;
    std::string strResult;
    std::thread oSender([&] { oLink.m_oPeer.SendAll("xy-END-END"); });
    // The sender runs concurrently, so the receive must wait for data still arriving rather than
    // only scan what is already buffered.
    EXPECT_EQ(oConnection.ReceiveTerminated("-END", strResult, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "xy-END");
    oSender.join();
    // Only the first match was consumed. The second "-END" stays buffered and comes back on its
    // own.
    EXPECT_EQ(oConnection.ReceiveTerminated("-END", strResult, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "-END");
}

TEST(TCPIPReceive, CountWaitsForItsBytes)
{
    CLink oLink(TestAddress(56), CTestConnection::ReadSize(3));
    ASSERT_TRUE(oLink.Connect());
    CTestConnection& oConnection = *oLink.m_poConnection;
    std::string strResult;
    // A count of zero succeeds at once with an empty result, even with a zero time-out and no
    // data.
    EXPECT_EQ(oConnection.ReceiveCount(0, strResult, 0), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "");
    std::thread oSender([&] { oLink.m_oPeer.SendAll("0123456789"); });
    // With read size 3, the 7 bytes arrive over at least three reads, so the call must keep
    // gathering until it has all seven.
    EXPECT_EQ(oConnection.ReceiveCount(7, strResult, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "0123456");
    oSender.join();
    // The wait ensures that all ten bytes have arrived. The time-out below then depends only on
    // "789" being one byte short of 4.
    ASSERT_TRUE(oConnection.WaitForBytes(10));
    EXPECT_EQ(oConnection.ReceiveCount(4, strResult, 30), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(strResult, "789");
}

TEST(TCPIPReceive, AnyMatchesInListOrderAndEmptyTerminatorAtOnce)
{
    CLink oLink(TestAddress(57));
    ASSERT_TRUE(oLink.Connect());
    CTestConnection& oConnection = *oLink.m_poConnection;
    ASSERT_TRUE(oLink.m_oPeer.SendAll("abXcd"));
    ASSERT_TRUE(oConnection.WaitForBytes(5));
    std::string strResult;
    // "b" occurs earlier in the stream than "X", yet the result ends at "X". The candidate that
    // comes first in the list wins, not the match that comes first in the data.
    EXPECT_EQ(oConnection.ReceiveAny({"X", "b"}, strResult, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "abX");
    // An empty terminator succeeds immediately with an empty result and consumes nothing.
    EXPECT_EQ(oConnection.ReceiveTerminated("", strResult, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "");
    // Neither candidate is present, so the time-out returns and consumes the remaining "cd".
    EXPECT_EQ(oConnection.ReceiveAny({"Q", "R"}, strResult, 20), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(strResult, "cd");

    // A candidate that arrives later is still found.
    std::thread oSender([&] { oLink.m_oPeer.SendAll("12R34"); });
    EXPECT_EQ(oConnection.ReceiveAny({"Q", "R"}, strResult, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "12R");
    oSender.join();
}

TEST(TCPIPReceive, ClearAndReconnectEmptyTheBuffer)
{
    CLink oLink(TestAddress(58));
    ASSERT_TRUE(oLink.Connect());
    CTestConnection& oConnection = *oLink.m_poConnection;
    ASSERT_TRUE(oLink.m_oPeer.SendAll("old"));
    ASSERT_TRUE(oConnection.WaitForBytes(3));
    // The three buffered bytes are dropped, so "old" must not appear before "new;".
    oConnection.ClearReceiveBuffer();
    ASSERT_TRUE(oLink.m_oPeer.SendAll("new;"));
    std::string strResult;
    EXPECT_EQ(oConnection.ReceiveTerminated(";", strResult, TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    EXPECT_EQ(strResult, "new;");

    ASSERT_TRUE(oLink.m_oPeer.SendAll("left"));
    // The count of 11 is "old" + "new;" + "left". WaitForBytes counts everything passed to OnData,
    // including bytes that were cleared or already consumed.
    ASSERT_TRUE(oConnection.WaitForBytes(11));
    ASSERT_EQ(oConnection.Disconnect(TEST_WAIT_MS), CLudTCPIPBase::RESULT_OK);
    // The buffer outlives the connection until the next Connect.
    ASSERT_TRUE(oLink.Connect());
    // A zero-wait read finding nothing shows that Connect discarded the unread "left".
    EXPECT_EQ(oConnection.ReceiveCount(1, strResult, 0), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_EQ(strResult, "");
}

TEST(TCPIPReceive, UnreadBytesAreBoundedNewestKept)
{
    CTraceCapture oTrace;
    CLink oLink(TestAddress(59));
    oLink.m_poConnection->m_bKeepFrames = false;
    ASSERT_TRUE(oLink.Connect());
    CTestConnection& oConnection = *oLink.m_poConnection;
    // One MiB over the limit guarantees that the buffer overflows while nothing reads from it.
    const size_t nTotal = CLudTCPIPBase::MAX_RECEIVE_BUFFER + 1024u * 1024u;
    std::string strData(nTotal, '\0');
    for (size_t i = 0; i < nTotal; ++i)
    {
        // A period of 251 does not divide the power-of-two sizes involved, so the tail comparison
        // below fails if the kept bytes are shifted.
        strData[i] = static_cast<char>(i % 251);
    }
    std::thread oSender([&] { oLink.m_oPeer.SendAll(strData); });
    ASSERT_TRUE(oConnection.WaitForBytes(nTotal, 60000));
    oSender.join();
    std::string strResult;
    // Asking for more than was ever kept forces a time-out that returns everything buffered. What
    // survived must be between half and all of MAX_RECEIVE_BUFFER and must be the newest bytes.
    EXPECT_EQ(oConnection.ReceiveCount(static_cast<uint32_t>(nTotal), strResult, 0), CLudTCPIPBase::RESULT_TIMEOUT);
    EXPECT_LE(strResult.size(), CLudTCPIPBase::MAX_RECEIVE_BUFFER);
    EXPECT_GE(strResult.size(), CLudTCPIPBase::MAX_RECEIVE_BUFFER / 2);
    EXPECT_TRUE(strResult == strData.substr(nTotal - strResult.size()));
    const auto oLine = oTrace.WaitForText("Receive buffer full, ");
    EXPECT_EQ(oLine.m_nLevel, CLudTrace::WARNING);
    // Overflow discards old bytes and logs a warning, but it does not drop the connection.
    EXPECT_EQ(oConnection.GetState(), CLudTCPIPBase::STATE_CONNECTED);
}
