// Flash programmer client against the stand-in gateway over loopback: every
// request vector, the reply rules, result codes and trace lines.
#include <gtest/gtest.h>

#include <functional>

#include "corvexclientrenesas.h"
#include "kindclientfixture.h"

using namespace kindtest;

namespace
{
class RenesasClient : public CKindFixture<CCorvexClientRenesas>
{
protected:
    RenesasClient() : CKindFixture(CCorvexClient::DEVICE_RENESAS, "127.0.0.3") {}
};

// Returns nCount copies of c, NUL by default; used for the zero padding expected after short page
// data, e.g. Count(246) fills a ten-byte write up to 256.
std::string Count(size_t nCount, char c = 0)
{
    return std::string(nCount, c);
}

// Builds the bytes 1, 2, 3, ... so each position holds a different value and a shifted, dropped or
// repeated byte shows up in the hex comparison.
std::string Sequence(size_t nCount)
{
    std::string strBytes;
    for (size_t i = 0; i < nCount; ++i)
    {
        strBytes.push_back(static_cast<char>(i + 1));
    }
    return strBytes;
}
}  // namespace

TEST_F(RenesasClient, EveryCommandSendsItsRequestVector)
{
    const uint8_t acThree[] = {0xAA, 0xBB, 0xCC};
    const uint8_t acNine[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
    const std::string strTen = Sequence(10);
    const std::string strLong = Sequence(300);
    // Shared by the lambdas below through reference capture; only the request they produce is
    // checked, not what lands here.
    uint8_t acBuffer[16];
    uint32_t nCount = 0;
    uint16_t nValue = 0;
    struct Case
    {
        const char* pszName;
        std::function<int32_t(CCorvexClientRenesas&)> fnCall;
        uint16_t nCommand;
        std::string strPayload;
    };
    // The expected payloads show the encoding: 16-bit addresses go low byte first (0x1234 as 34
    // 12), CheckID always sends seven ID bytes, filling a missing position i with i+1 and dropping
    // bytes past the seventh, and WritePage always sends 256 data bytes after its address, zero
    // padded or cut.
    const Case kCases[] = {
        {"Init", [](CCorvexClientRenesas& c) { return c.Init(); }, 0x920, ""},
        {"CheckID three bytes", [&](CCorvexClientRenesas& c) { return c.CheckID(acThree, 3); }, 0x921,
         Bytes("AA BB CC 04 05 06 07")},
        {"CheckID nine bytes", [&](CCorvexClientRenesas& c) { return c.CheckID(acNine, 9); }, 0x921,
         Bytes("11 12 13 14 15 16 17")},
        {"CheckID none", [](CCorvexClientRenesas& c) { return c.CheckID(nullptr, 5); }, 0x921,
         Bytes("01 02 03 04 05 06 07")},
        {"SetBaudrate", [](CCorvexClientRenesas& c) { return c.SetBaudrate(0x05); }, 0x922, Bytes("05")},
        {"ReadPage", [&](CCorvexClientRenesas& c) { return c.ReadPage(0x1234, acBuffer, 16, nCount); }, 0x923,
         Bytes("34 12")},
        {"EraseAll", [](CCorvexClientRenesas& c) { return c.EraseAll(); }, 0x924, ""},
        {"WritePage ten bytes padded",
         [&](CCorvexClientRenesas& c)
         { return c.WritePage(0x0100, reinterpret_cast<const uint8_t*>(strTen.data()), 10); },
         0x925, Bytes("00 01") + strTen + Count(246)},
        {"WritePage 300 bytes cut",
         [&](CCorvexClientRenesas& c)
         { return c.WritePage(0xFF00, reinterpret_cast<const uint8_t*>(strLong.data()), 300); },
         0x925, Bytes("00 FF") + strLong.substr(0, 256)},
        {"WritePage without data", [](CCorvexClientRenesas& c) { return c.WritePage(2, nullptr, 40); }, 0x925,
         Bytes("02 00") + Count(256)},
        {"GetVersion", [&](CCorvexClientRenesas& c) { return c.GetVersion(acBuffer, 16); }, 0x926, ""},
        {"Complete", [](CCorvexClientRenesas& c) { return c.Complete(); }, 0x927, ""},
        {"VerifyCheck", [&](CCorvexClientRenesas& c) { return c.VerifyCheck(0x1000, 0x1FFF, nValue); }, 0x928,
         Bytes("00 10 FF 1F")},
        {"BlockErase", [](CCorvexClientRenesas& c) { return c.BlockErase(0x0203); }, 0x929, Bytes("03 02")},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.fnCall(*m_poClient), 0) << c.pszName;
        EXPECT_EQ(Hex(NextPayload(c.nCommand)), Hex(c.strPayload)) << c.pszName;
    }
}

TEST_F(RenesasClient, ReadPageCopiesWhatCameUpToTheBuffer)
{
    struct Case
    {
        const char* pszName;
        std::function<void()> fnScript;
        int32_t nResult;
        uint32_t nCount;
    };
    const std::string strPage = Sequence(256);
    // Data after the return byte is copied up to the 16-byte limit; a device error byte 0x23
    // becomes 0x923 yet its three bytes still arrive; telegram faults (0xC0000 empty, 0xA0000
    // check byte, 0xB0000 command) copy nothing and set the count to 0. Faults are wrapped in Once
    // so each case leaves a normal gateway for the next.
    const Case kCases[] = {
        {"full page into 16 bytes",
         [&] { m_oKinds.QueueReply(0x923, CCorvexSimKinds::MakeReply(0, strPage)); }, 0, 16},
        {"short reply", [&] { m_oKinds.QueueReply(0x923, Reply("00 01 02 03 04")); }, 0, 4},
        {"device error still copies", [&] { m_oKinds.QueueReply(0x923, Reply("23 01 02 03")); }, 0x923, 3},
        {"return byte alone", [&] { m_oKinds.QueueReply(0x923, Reply("00")); }, 0, 0},
        {"empty confirmation", [&] { m_oSim.SetFault(0x923, Once(CCorvexSimFault::EmptyPayload())); }, 0xC0000, 0},
        {"wrong check byte", [&] { m_oSim.SetFault(0x923, Once(CCorvexSimFault::WrongCheck())); }, 0xA0000, 0},
        {"wrong command", [&] { m_oSim.SetFault(0x923, Once(CCorvexSimFault::WrongCommand())); }, 0xB0000, 0},
    };
    for (const Case& c : kCases)
    {
        c.fnScript();
        // Seventeen bytes are filled with EE while only 16 are offered, so the last byte catches
        // writes past the stated size and acBuffer[nCount] catches writes past the count.
        uint8_t acBuffer[17];
        std::fill(std::begin(acBuffer), std::end(acBuffer), 0xEE);
        // Starting at 99 shows that every outcome, failures included, writes the count.
        uint32_t nCount = 99;
        EXPECT_EQ(m_poClient->ReadPage(0x10, acBuffer, 16, nCount), c.nResult) << c.pszName;
        // ASSERT rather than EXPECT: the next lines index acBuffer with nCount, which must stay
        // within its 17 bytes.
        ASSERT_EQ(nCount, c.nCount) << c.pszName;
        // The replies reuse the bytes of strPage, so whatever was copied must equal its first
        // nCount bytes.
        EXPECT_EQ(Hex(acBuffer, nCount), Hex(strPage.substr(0, nCount))) << c.pszName;
        EXPECT_EQ(acBuffer[nCount], 0xEE) << c.pszName << ": written past the count";
        EXPECT_EQ(acBuffer[16], 0xEE) << c.pszName << ": written past the buffer";
    }
}

TEST_F(RenesasClient, ReadPageWithoutConfirmationReportsNothing)
{
    ConnectClient(1000);
    // NoReply is not wrapped in Once, so the fault stays for the rest of this test.
    m_oSim.SetFault(0x923, CCorvexSimFault::NoReply());
    uint8_t acBuffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t nCount = 99;
    // Without a confirmation the call fails with 0x40000, the count is still reset to 0 and the
    // buffer is left untouched.
    EXPECT_EQ(m_poClient->ReadPage(0x10, acBuffer, 4, nCount), 0x40000);
    EXPECT_EQ(nCount, 0u);
    EXPECT_EQ(acBuffer[0], 0xEE);
}

TEST_F(RenesasClient, GetVersionCopiesAfterTheReturnByte)
{
    struct Case
    {
        const char* pszReply;
        uint32_t nBuffer;
        int32_t nResult;
        const char* pszBuffer;
    };
    // A version reply is copied from the byte after the return byte and cut to nBuffer; the device
    // error 0x20 yields 0x920 but copies anyway, and a lone return byte succeeds while copying
    // nothing.
    const Case kCases[] = {
        {"00 56 31 2E 32", 8, 0, "56 31 2E 32 EE EE EE EE"},
        {"00 56 31 2E 32", 2, 0, "56 31 EE EE EE EE EE EE"},
        {"20 56 31", 8, 0x920, "56 31 EE EE EE EE EE EE"},
        {"00", 8, 0, "EE EE EE EE EE EE EE EE"},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x926, Reply(c.pszReply));
        uint8_t acBuffer[8];
        std::fill(std::begin(acBuffer), std::end(acBuffer), 0xEE);
        EXPECT_EQ(m_poClient->GetVersion(acBuffer, c.nBuffer), c.nResult) << c.pszReply;
        EXPECT_EQ(Hex(acBuffer, 8), Hex(Bytes(c.pszBuffer))) << c.pszReply;
    }
    // Set after the loop and without Once, so it cannot disturb the queued cases; an empty
    // confirmation fails with 0xC0000 and leaves the buffer alone.
    m_oSim.SetFault(0x926, CCorvexSimFault::EmptyPayload());
    uint8_t acBuffer[2] = {0xEE, 0xEE};
    EXPECT_EQ(m_poClient->GetVersion(acBuffer, 2), 0xC0000);
    EXPECT_EQ(acBuffer[0], 0xEE);
}

TEST_F(RenesasClient, VerifyCheckReadsTheValueOfEveryConfirmation)
{
    struct Case
    {
        const char* pszReply;
        int32_t nResult;
        uint16_t nValue;
    };
    // The value is the two bytes after the return byte, low byte first (34 12 gives 0x1234); extra
    // bytes are ignored, and fewer than two still succeed with the value set to 0, not left at
    // 0x5555.
    const Case kCases[] = {
        {"00 34 12", 0, 0x1234},
        {"00 34 12 99", 0, 0x1234},
        {"00", 0, 0},
        {"00 34", 0, 0},
        {"21 CD AB", 0x921, 0xABCD},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x928, Reply(c.pszReply));
        uint16_t nValue = 0x5555;
        EXPECT_EQ(m_poClient->VerifyCheck(1, 2, nValue), c.nResult) << c.pszReply;
        EXPECT_EQ(nValue, c.nValue) << c.pszReply;
    }
    // An empty confirmation zeroes the value like a short one, while the bad check byte below
    // leaves 0x5555, so the value is reset only once a confirmation passes the telegram check.
    m_oSim.SetFault(0x928, CCorvexSimFault::EmptyPayload());
    uint16_t nValue = 0x5555;
    EXPECT_EQ(m_poClient->VerifyCheck(1, 2, nValue), 0xC0000);
    EXPECT_EQ(nValue, 0);
    m_oSim.SetFault(0x928, CCorvexSimFault::WrongCheck());
    nValue = 0x5555;
    EXPECT_EQ(m_poClient->VerifyCheck(1, 2, nValue), 0xA0000);
    EXPECT_EQ(nValue, 0x5555);
}

TEST_F(RenesasClient, DeviceErrorsCarryTheRenesasType)
{
    struct Case
    {
        uint8_t nByte;
        int32_t nResult;
        const char* pszText;
    };
    // Device error bytes 0x20 to 0x23 come back as 0x900 plus the byte, 0x920 to 0x923, and each
    // code has its own text from GetErrorText.
    const Case kCases[] = {
        {0x20, 0x920, "Renesas timeout"},
        {0x21, 0x921, "Renesas invalid ID"},
        {0x22, 0x922, "Renesas failed erase the flash"},
        {0x23, 0x923, "Renesas program the page failed"},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x924, CCorvexSimKinds::MakeReply(c.nByte));
        const int32_t nResult = m_poClient->EraseAll();
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_EQ(CCorvexClient::GetErrorText(nResult), c.pszText);
    }
}

TEST_F(RenesasClient, TraceLinesNameCommandAndAddress)
{
    const uint8_t acID[] = {0xA1, 0xB2};
    uint8_t acBuffer[4];
    uint32_t nCount = 0;
    uint16_t nValue = 0;
    // Each command runs once so each leaves a trace line; the arguments give recognizable hex in
    // those lines (0xab12, 0xc00, 0x100 to 0x1ff).
    ASSERT_EQ(m_poClient->Init(), 0);
    ASSERT_EQ(m_poClient->CheckID(acID, 2), 0);
    ASSERT_EQ(m_poClient->SetBaudrate(0x1F), 0);
    ASSERT_EQ(m_poClient->ReadPage(0xAB12, acBuffer, 4, nCount), 0);
    ASSERT_EQ(m_poClient->EraseAll(), 0);
    ASSERT_EQ(m_poClient->WritePage(0x0C00, acID, 2), 0);
    ASSERT_EQ(m_poClient->GetVersion(acBuffer, 4), 0);
    ASSERT_EQ(m_poClient->Complete(), 0);
    ASSERT_EQ(m_poClient->VerifyCheck(0x100, 0x1FF, nValue), 0);
    ASSERT_EQ(m_poClient->BlockErase(3), 0);
    const std::string strTail = Tail("corvexclientrenesas.cpp");
    struct Case
    {
        std::string strStart;
        std::string strExpected;  // whole line, or its start when it carries the tail
    };
    // The expected text is exactly what the client writes, such as the RENESASA WRITE prefix and
    // ID= directly after the address; CheckID shows its seven ID bytes, the two given followed by
    // 03 to 07.
    const Case kCases[] = {
        {"RENESAS INIT", "RENESAS INIT requested to 127.0.0.3"},
        {"RENESAS CheckID", "RENESAS CheckID requested to 127.0.0.3ID=0xa1b20304050607"},
        {"RENESAS SetBaudrate", "RENESAS SetBaudrate requested to 127.0.0.3Baudrate Index=0x1f"},
        {"RENESAS READ", "RENESAS READ requested to 127.0.0.3,page address=0xab12" + strTail},
        {"RENESAS ERASE ALL", "RENESAS ERASE ALL requested to 127.0.0.3"},
        {"RENESASA WRITE", "RENESASA WRITE requested to 127.0.0.3,page address=0xc00" + strTail},
        {"RENESAS GET VERSION", "RENESAS GET VERSION requested to 127.0.0.3" + strTail},
        {"RENESAS COMPLETE", "RENESAS COMPLETE requested to 127.0.0.3"},
        {"RENESAS VERIFY CHECK",
         "RENESAS VERIFY CHECK requested to 127.0.0.3,start address=0x100,end address=0x1ff" + strTail},
        {"RENESAS BLOCK ERASE", "RENESAS BLOCK ERASE requested to 127.0.0.3"},
    };
    for (const Case& c : kCases)
    {
        const std::string strLine = TraceLine(c.strStart);
        // Lines that carry the source file tail end in a line number the test cannot fix, so those
        // are compared through Head against the expected start; other lines must match whole.
        const bool bTail = c.strExpected.find("\tFile") != std::string::npos;
        EXPECT_EQ(bTail ? Head(strLine, c.strExpected) : strLine, c.strExpected);
    }
}
