// Stand-in gateway: cutting the received stream into frames by the length
// prefix, and the wire form of sent telegrams.
#include <gtest/gtest.h>

#include "corvexsimframer.h"
#include "corvexsimtestclient.h"

using namespace corvexsimtest;

namespace
{
// Feeds the bytes in pieces of nPiece and returns the frames in hex, one per entry.
std::vector<std::string> Cut(const std::string& strStream, size_t nPiece)
{
    CCorvexSimFramer oFramer;
    std::vector<std::string> oFrames;
    // Each piece is fed with Append and then the framer is drained with Next, so a frame that
    // completes inside a piece comes out before the next piece arrives; substr makes the last
    // piece shorter when the stream does not divide evenly.
    for (size_t n = 0; n < strStream.size(); n += nPiece)
    {
        const std::string strPiece = strStream.substr(n, nPiece);
        EXPECT_TRUE(oFramer.Append(strPiece.data(), strPiece.size()));
        const uint8_t* pFrame = nullptr;
        size_t nFrame = 0;
        while (oFramer.Next(pFrame, nFrame))
            oFrames.push_back(Hex(std::string(reinterpret_cast<const char*>(pFrame), nFrame)));
    }
    return oFrames;
}
}  // namespace

TEST(CorvexSimFramer, CutsByTheLengthFieldWhateverThePieces)
{
    struct Case
    {
        const char* pszName;
        const char* pszStream;
        std::vector<std::string> oFrames;
    };
    // The first two bytes give the length little-endian, and a frame is that length plus 2: "05
    // 00" gives 7 bytes and "00 00" gives 2. "09 00 41 02" announces 11 bytes but brings 4, so no
    // frame comes out, and a lone "05" cannot even give the length.
    const Case kCases[] = {
        {"one telegram", "05 00 01 02 01 00 02", {"05 00 01 02 01 00 02"}},
        {"two telegrams", "05 00 01 02 01 00 02 06 00 01 82 01 00 00 82",
         {"05 00 01 02 01 00 02", "06 00 01 82 01 00 00 82"}},
        // Too short for a telegram, still cut off as the client does.
        {"length 0", "00 00 05 00 01 02 01 00 02", {"00 00", "05 00 01 02 01 00 02"}},
        {"length 3", "03 00 AA BB CC 05 00 01 02 01 00 02", {"03 00 AA BB CC", "05 00 01 02 01 00 02"}},
        {"unfinished", "05 00 01 02 01 00 02 09 00 41 02", {"05 00 01 02 01 00 02"}},
        {"only a length byte", "05", {}},
    };
    for (const Case& oCase : kCases)
    {
        // Pieces of 1 and 2 split the length field itself, 7 matches one telegram exactly, and 64
        // takes each stream in a single Append.
        for (size_t nPiece : {1u, 2u, 3u, 7u, 64u})
        {
            SCOPED_TRACE(std::string(oCase.pszName) + ", pieces of " + std::to_string(nPiece));
            EXPECT_EQ(Cut(Bytes(oCase.pszStream), nPiece), oCase.oFrames);
        }
    }
}

TEST(CorvexSimFramer, LargestFrameFitsAndNothingIsReadBeyondIt)
{
    CCorvexSimFramer oFramer;
    const std::string strFrame = Telegram(0x0277, 1, std::string(CGatewayTelegram::MAX_PAYLOAD_SIZE, 'z'));
    // Guards the premise that the largest payload gives the largest frame, so the sizes checked
    // below mean what they say.
    ASSERT_EQ(strFrame.size(), CGatewayTelegram::MAX_FRAME_SIZE);
    // Arrives in the biggest reads there are, with the next frame's start behind it.
    const std::string strStream = strFrame + Bytes("FF FF 01 02");
    size_t nDone = 0;
    std::vector<size_t> oSizes;
    while (nDone < strStream.size())
    {
        size_t nSpace = 0;
        uint8_t* p = oFramer.GetWriteSpace(nSpace);
        // Room for a whole read chunk must be offered at every step, including while most of a
        // largest frame is still waiting in the buffer.
        ASSERT_GE(nSpace, CCorvexSimFramer::READ_CHUNK);
        // The last read takes only what is left of the stream, which is shorter than READ_CHUNK.
        const size_t n = std::min(CCorvexSimFramer::READ_CHUNK, strStream.size() - nDone);
        std::copy(strStream.begin() + static_cast<std::ptrdiff_t>(nDone),
                  strStream.begin() + static_cast<std::ptrdiff_t>(nDone + n), p);
        oFramer.Commit(n);
        nDone += n;
        const uint8_t* pFrame = nullptr;
        size_t nFrame = 0;
        while (oFramer.Next(pFrame, nFrame))
        {
            oSizes.push_back(nFrame);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pFrame), nFrame), strFrame);
        }
    }
    // Exactly one frame comes out, and it is checked byte for byte inside the loop above.
    EXPECT_EQ(oSizes, std::vector<size_t>{CGatewayTelegram::MAX_FRAME_SIZE});
    // The announced 65537-byte frame waits for its bytes.
    EXPECT_EQ(oFramer.GetBuffered(), 4u);
    // Clear drops the partly received frame along with its four bytes.
    oFramer.Clear();
    EXPECT_EQ(oFramer.GetBuffered(), 0u);
}

TEST(CorvexSimFramer, FullBufferRefusesMoreAndCommitIsClamped)
{
    CCorvexSimFramer oFramer;
    // An unfinished largest frame and a read after it fill the buffer.
    const std::string strStart = Bytes("FF FF");
    // The two bytes announce a largest frame, so nothing can come out until the buffer holds
    // MAX_FRAME_SIZE bytes.
    ASSERT_TRUE(oFramer.Append(strStart.data(), strStart.size()));
    size_t nSpace = 0;
    oFramer.GetWriteSpace(nSpace);
    // The count passed is 1000 over the space offered; the checks below show the framer counts
    // only up to its capacity.
    oFramer.Commit(nSpace + 1000);  // a wrong count cannot push past the end
    oFramer.GetWriteSpace(nSpace);
    EXPECT_EQ(nSpace, 0u);
    // Append reports the lack of room with false instead of dropping the bytes.
    EXPECT_FALSE(oFramer.Append("x", 1));
    const uint8_t* pFrame = nullptr;
    size_t nFrame = 0;
    // The buffer is large enough for one whole largest frame, so the clamped commit completes it;
    // the content of those bytes is not checked.
    EXPECT_TRUE(oFramer.Next(pFrame, nFrame));
    EXPECT_EQ(nFrame, CGatewayTelegram::MAX_FRAME_SIZE);
}

TEST(CorvexSimFramer, AppendTelegramWritesTheTelegramWireForm)
{
    struct Case
    {
        uint16_t nCommand;
        uint16_t nNumber;
        std::string strPayload;
    };
    const Case kCases[] = {
        {0x0000, 0, ""},
        {0x0201, 1, ""},
        {0x8209, 0xFFFF, Bytes("00 03 02 01 00")},
        {0x0203, 0x1234, std::string(300, '\xA5')},
    };
    // The prefix shows that AppendTelegram appends to the string and does not overwrite it.
    std::string strOut = "prefix";
    std::string strExpected = "prefix";
    for (const Case& oCase : kCases)
    {
        ASSERT_TRUE(CCorvexSimFramer::AppendTelegram(strOut, oCase.nCommand, oCase.nNumber, oCase.strPayload.data(),
                                                     oCase.strPayload.size()));
        strExpected += Telegram(oCase.nCommand, oCase.nNumber, oCase.strPayload);
    }
    EXPECT_EQ(Hex(strOut), Hex(strExpected));
    // The offset skips the six bytes of "prefix" and the 7-byte empty telegram of the first case.
    // The second case reads as length 5, command 0x0201 as "01 02", number 1 as "01 00", and a
    // last byte 02, which matches the XOR of those four bytes.
    EXPECT_EQ(Hex(strOut.substr(6 + 7, 7)), "05 00 01 02 01 00 02");
    const std::string strTooLong(CGatewayTelegram::MAX_PAYLOAD_SIZE + 1, 'x');
    // A payload one byte over the limit would need a length of 65536, which does not fit in two
    // bytes; the call returns false and leaves strOut as it was.
    EXPECT_FALSE(CCorvexSimFramer::AppendTelegram(strOut, 1, 1, strTooLong.data(), strTooLong.size()));
    EXPECT_EQ(Hex(strOut), Hex(strExpected));
}
