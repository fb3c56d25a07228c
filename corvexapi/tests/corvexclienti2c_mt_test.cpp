// I2C client against the stand-in gateway over loopback: every request
// vector, the reply rules, sequences of items, result codes and trace lines.
#include <gtest/gtest.h>

#include <functional>

#include "corvexclienti2c.h"
#include "kindclientfixture.h"

using namespace kindtest;

namespace
{
class I2cClient : public CKindFixture<CCorvexClientI2C>
{
protected:
    I2cClient() : CKindFixture(CCorvexClient::DEVICE_I2C, "127.0.0.5") {}
};

// Returns the string's bytes as the uint8_t pointer the client's data parameters take, so the
// string must outlive the call.
const uint8_t* Data(const std::string& strBytes)
{
    return reinterpret_cast<const uint8_t*>(strBytes.data());
}
}  // namespace

TEST_F(I2cClient, EveryCommandSendsItsRequestVector)
{
    const std::string strThree = Bytes("01 02 03");
    const std::string strTwo = Bytes("09 08");
    const std::string strSequence = Bytes("A0 00 01 00 55");
    uint8_t acBuffer[16];
    uint16_t nCount = 0, nValue = 0;
    uint8_t nByte = 0;
    uint32_t nBaud = 0;
    struct Case
    {
        const char* pszName;
        std::function<int32_t(CCorvexClientI2C&)> fnCall;
        uint16_t nCommand;
        std::string strPayload;
    };
    // Addresses and lengths go out as 16-bit little-endian: Read(0xA0, 16) sends A0 00 10 00,
    // Write(0x1A2) sends A2 01 and then the data with no length field, and Sequence puts the read
    // length 4 first as 04 00. SetGlobals sends a 32-bit rate: 400 and 100 are scaled to 400000
    // (80 1A 06 00) and 100000 (A0 86 01 00), while 50000 goes out as given, 50 C3 00 00.
    const Case kCases[] = {
        {"SetGlobals 400", [](CCorvexClientI2C& c) { return c.SetGlobals(400); }, 0x107, Bytes("80 1A 06 00")},
        {"SetGlobals 100", [](CCorvexClientI2C& c) { return c.SetGlobals(100); }, 0x107, Bytes("A0 86 01 00")},
        {"SetGlobals 50000", [](CCorvexClientI2C& c) { return c.SetGlobals(50000); }, 0x107, Bytes("50 C3 00 00")},
        {"GetGlobals", [&](CCorvexClientI2C& c) { return c.GetGlobals(nBaud); }, 0x108, ""},
        {"Read", [&](CCorvexClientI2C& c) { return c.Read(0xA0, acBuffer, 16, nCount); }, 0x110, Bytes("A0 00 10 00")},
        {"Write", [&](CCorvexClientI2C& c) { return c.Write(0x1A2, Data(strThree), 3, nullptr); }, 0x111,
         Bytes("A2 01 01 02 03")},
        {"ReadEEPROM mode 3", [&](CCorvexClientI2C& c) { return c.ReadEEPROM(0, 0x5A3, 0x308, acBuffer, 16, nCount); },
         0x112, Bytes("AA 00 01 00 00 05 A3 10 00")},
        {"ReadEEPROM two address bytes",
         [&](CCorvexClientI2C& c) { return c.ReadEEPROM(5, 0x1234, 0x010, acBuffer, 2, nCount); }, 0x112,
         Bytes("AA 00 02 00 00 12 34 02 00")},
        {"WriteEEPROM mode 5", [&](CCorvexClientI2C& c) { return c.WriteEEPROM(1, 0x10123, 0x510, Data(strTwo), 2); },
         0x113, Bytes("AA 00 02 00 01 01 23 09 08")},
        {"WriteEEPROMEx",
         [&](CCorvexClientI2C& c) { return c.WriteEEPROMEx(0, 0x7F, 0x008, Data(strTwo), 1, 0xBEEF); }, 0x119,
         Bytes("A0 00 EF BE 01 00 00 00 7F 09")},
        {"Reset", [](CCorvexClientI2C& c) { return c.Reset(); }, 0x104, ""},
        {"RawStart", [](CCorvexClientI2C& c) { return c.RawStart(); }, 0x115, ""},
        {"RawSend", [](CCorvexClientI2C& c) { return c.RawSend(0x12, 0x34); }, 0x116, Bytes("12 34")},
        {"RawGet", [&](CCorvexClientI2C& c) { return c.RawGet(0x56, nByte); }, 0x117, Bytes("56")},
        {"RawStop", [](CCorvexClientI2C& c) { return c.RawStop(); }, 0x118, ""},
        {"Sequence", [&](CCorvexClientI2C& c) { return c.Sequence(Data(strSequence), 5, acBuffer, 4, nCount, &nValue); },
         0x114, Bytes("04 00 A0 00 01 00 55")},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.fnCall(*m_poClient), 0) << c.pszName;
        EXPECT_EQ(Hex(NextPayload(c.nCommand)), Hex(c.strPayload)) << c.pszName;
    }
}

TEST_F(I2cClient, OpenSetsTheRateOnlyAfterASuccessfulOpen)
{
    // Open with a rate sends an OPEN with an empty payload and then a SET GLOBALS holding the
    // scaled rate.
    EXPECT_EQ(m_poClient->Open(400), 0);
    EXPECT_EQ(Hex(NextPayload(0x101)), "");
    EXPECT_EQ(Hex(NextPayload(0x107)), "80 1A 06 00");

    // A failing SET GLOBALS is not reported.
    m_oKinds.QueueReply(0x107, Reply("21"));
    EXPECT_EQ(m_poClient->Open(100), 0);
    EXPECT_EQ(Hex(NextPayload(0x107)), "A0 86 01 00");

    // A failing OPEN sends no SET GLOBALS.
    m_oSim.SetFault(0x101, Once(CCorvexSimFault::ReturnByte(0x01)));
    EXPECT_EQ(m_poClient->Open(400), 0x101);
    // A RESET is sent and awaited before the count is taken, so the count comes after a later
    // request has arrived. The two SET GLOBALS counted are those of the first two Opens.
    EXPECT_EQ(m_poClient->Reset(), 0);
    NextPayload(0x104);
    EXPECT_EQ(m_oSim.GetLog().GetRequests(0x107).size(), 2u);
    // The plain OPEN of the base stays callable.
    EXPECT_EQ(m_poClient->Open(), 0);
}

TEST_F(I2cClient, GetGlobalsReadsTheRateWhenTheReplyHoldsIt)
{
    struct Case
    {
        const char* pszReply;
        int32_t nResult;
        uint32_t nBaud;
    };
    // The reply is the return byte and then a 32-bit little-endian rate, so 80 1A 06 00 is 400000.
    // Return byte 0x20 gives result 0x120 but the rate is still taken, while a reply with three or
    // fewer rate bytes keeps the sentinel 7.
    const Case kCases[] = {
        {"00 80 1A 06 00", 0, 400000},
        {"20 A0 86 01 00", 0x120, 100000},
        {"00 80 1A 06", 0, 7},
        {"00", 0, 7},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x108, Reply(c.pszReply));
        uint32_t nBaud = 7;
        EXPECT_EQ(m_poClient->GetGlobals(nBaud), c.nResult) << c.pszReply;
        EXPECT_EQ(nBaud, c.nBaud) << c.pszReply;
    }
    // An empty payload has no return byte at all: the call fails with 0xC0000 and leaves the rate
    // alone.
    m_oSim.SetFault(0x108, Once(CCorvexSimFault::EmptyPayload()));
    uint32_t nBaud = 7;
    EXPECT_EQ(m_poClient->GetGlobals(nBaud), 0xC0000);
    EXPECT_EQ(nBaud, 7u);
}

TEST_F(I2cClient, ReadAndEepromReadCopyAtMostTheLength)
{
    struct Case
    {
        const char* pszName;
        bool bEeprom;
        std::function<void()> fnScript;
        int32_t nResult;
        uint16_t nCount;
        const char* pszBuffer;
    };
    const std::string strTwenty = Bytes("D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF E0 E1 E2 E3");
    // Read copies at most the 16 requested bytes and counts what it copied, even on a nonzero
    // return byte (0x20 gives 0x120 with three bytes). ReadEEPROM does the same, except when the
    // data is exactly two bytes longer than requested. Then the first two bytes are dropped, so 18
    // bytes D0..E1 give D2..E1, while 16 or 20 bytes start at D0.
    const Case kCases[] = {
        {"read short", false, [&] { m_oKinds.QueueReply(0x110, Reply("00 D0 D1 D2 D3")); }, 0, 4, "D0 D1 D2 D3"},
        {"read long", false, [&] { m_oKinds.QueueReply(0x110, CCorvexSimKinds::MakeReply(0, strTwenty)); }, 0, 16,
         "D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF"},
        {"read nack", false, [&] { m_oKinds.QueueReply(0x110, Reply("20 D0 D1 D2")); }, 0x120, 3, "D0 D1 D2"},
        {"read return byte alone", false, [&] { m_oKinds.QueueReply(0x110, Reply("00")); }, 0, 0, ""},
        {"read empty", false, [&] { m_oSim.SetFault(0x110, Once(CCorvexSimFault::EmptyPayload())); }, 0xC0000, 0, ""},
        {"read wrong check", false, [&] { m_oSim.SetFault(0x110, Once(CCorvexSimFault::WrongCheck())); }, 0xA0000, 0,
         ""},
        {"eeprom two bytes more", true,
         [&] { m_oKinds.QueueReply(0x112, CCorvexSimKinds::MakeReply(0, strTwenty.substr(0, 18))); }, 0, 16,
         "D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF E0 E1"},
        {"eeprom exact", true,
         [&] { m_oKinds.QueueReply(0x112, CCorvexSimKinds::MakeReply(0, strTwenty.substr(0, 16))); }, 0, 16,
         "D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF"},
        {"eeprom longer", true, [&] { m_oKinds.QueueReply(0x112, CCorvexSimKinds::MakeReply(0, strTwenty)); }, 0, 16,
         "D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF"},
        {"eeprom short", true, [&] { m_oKinds.QueueReply(0x112, Reply("00 D0 D1 D2 D3 D4")); }, 0, 5,
         "D0 D1 D2 D3 D4"},
        {"eeprom polling time-out", true, [&] { m_oKinds.QueueReply(0x112, Reply("25 D0")); }, 0x125, 1, "D0"},
        {"eeprom return byte alone", true, [&] { m_oKinds.QueueReply(0x112, Reply("00")); }, 0, 0, ""},
        {"eeprom empty", true, [&] { m_oSim.SetFault(0x112, Once(CCorvexSimFault::EmptyPayload())); }, 0xC0000, 0,
         ""},
    };
    for (const Case& c : kCases)
    {
        c.fnScript();
        // Only 16 of the 17 bytes are offered, so the last one must stay EE; that shows nothing is
        // written past the given length.
        uint8_t acBuffer[17];
        std::fill(std::begin(acBuffer), std::end(acBuffer), 0xEE);
        uint16_t nCount = 99;
        const int32_t nResult = c.bEeprom ? m_poClient->ReadEEPROM(0, 0x10, 0x008, acBuffer, 16, nCount)
                                          : m_poClient->Read(0xA1, acBuffer, 16, nCount);
        EXPECT_EQ(nResult, c.nResult) << c.pszName;
        if (c.nResult == 0xA0000)
        {
            EXPECT_EQ(nCount, 0) << c.pszName;  // Read clears the count before asking
        }
        else
        {
            EXPECT_EQ(nCount, c.nCount) << c.pszName;
        }
        // Only the counted bytes are compared, capped at the 16 offered.
        EXPECT_EQ(Hex(acBuffer, std::min<size_t>(nCount, 16)), Hex(Bytes(c.pszBuffer))) << c.pszName;
        EXPECT_EQ(acBuffer[16], 0xEE) << c.pszName << ": written past the buffer";
    }
}

TEST_F(I2cClient, EepromReadWithoutConfirmationLeavesTheCount)
{
    // A client time-out of 1000 keeps the NoReply cases short; both faults stay active until the
    // end of the test.
    ConnectClient(1000);
    m_oSim.SetFault(0x112, CCorvexSimFault::NoReply());
    m_oSim.SetFault(0x110, CCorvexSimFault::NoReply());
    uint8_t acBuffer[4];
    uint16_t nCount = 99;
    // Without a reply ReadEEPROM fails with 0x40000 and keeps the caller's count of 99, whereas
    // Read below has already cleared it to 0.
    EXPECT_EQ(m_poClient->ReadEEPROM(0, 0, 8, acBuffer, 4, nCount), 0x40000);
    EXPECT_EQ(nCount, 99);
    EXPECT_EQ(m_poClient->Read(0xA1, acBuffer, 4, nCount), 0x40000);
    EXPECT_EQ(nCount, 0);
}

TEST_F(I2cClient, ValuesAreReadOnlyWhenTheReplyHoldsThem)
{
    const std::string strData = Bytes("01");
    struct Case
    {
        const char* pszReply;
        int32_t nResult;
        uint16_t nValue;
    };
    // A Write reply is the return byte and then an optional 16-bit little-endian value. The value
    // is taken only when both of its bytes are present, even on return byte 0x20, so 00 34 leaves
    // 0x5555.
    const Case kCases[] = {
        {"00 34 12", 0, 0x1234},
        {"20 CD AB", 0x120, 0xABCD},
        {"00 34", 0, 0x5555},
        {"00", 0, 0x5555},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x111, Reply(c.pszReply));
        uint16_t nValue = 0x5555;
        EXPECT_EQ(m_poClient->Write(0xA0, Data(strData), 1, &nValue), c.nResult) << c.pszReply;
        EXPECT_EQ(nValue, c.nValue) << c.pszReply;
        // The same reply with a null value pointer must give the same result while writing no
        // value.
        m_oKinds.QueueReply(0x111, Reply(c.pszReply));
        EXPECT_EQ(m_poClient->Write(0xA0, Data(strData), 1, nullptr), c.nResult) << c.pszReply;
    }
}

TEST_F(I2cClient, RawGetTakesTheByteOnlyOnSuccess)
{
    struct Case
    {
        const char* pszReply;
        int32_t nResult;
        uint8_t nOut;
    };
    // Unlike Write's value, the RawGet byte is taken only on return byte 0, so 21 77 gives 0x121
    // and keeps 0x55.
    const Case kCases[] = {
        {"00 77", 0, 0x77},
        {"21 77", 0x121, 0x55},
        {"00", 0, 0x55},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x117, Reply(c.pszReply));
        uint8_t nOut = 0x55;
        EXPECT_EQ(m_poClient->RawGet(1, nOut), c.nResult) << c.pszReply;
        EXPECT_EQ(nOut, c.nOut) << c.pszReply;
    }
}

TEST_F(I2cClient, SequenceRepliesGiveValueAndData)
{
    const std::string strSequence = Bytes("A1 00 04 00");
    struct Case
    {
        const char* pszReply;
        int32_t nResult;
        uint16_t nValue;
        uint16_t nCount;
        const char* pszBuffer;
    };
    // The reply is the return byte, a 16-bit value, and then read data copied up to the 4 bytes
    // offered, with the count of bytes copied. The value needs both of its bytes (00 34 leaves
    // 0x5555). Data is copied even on return byte 0x25, which gives result 0x125 and count 1.
    const Case kCases[] = {
        {"00 34 12 AA BB CC", 0, 0x1234, 3, "AA BB CC EE EE"},
        {"00 34 12 AA BB CC DD EE FF", 0, 0x1234, 4, "AA BB CC DD EE"},
        {"25 34 12 AA", 0x125, 0x1234, 1, "AA EE EE EE EE"},
        {"00 34 12", 0, 0x1234, 0, "EE EE EE EE EE"},
        {"00 34", 0, 0x5555, 0, "EE EE EE EE EE"},
        {"00", 0, 0x5555, 0, "EE EE EE EE EE"},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x114, Reply(c.pszReply));
        uint8_t acBuffer[5];
        std::fill(std::begin(acBuffer), std::end(acBuffer), 0xEE);
        uint16_t nValue = 0x5555, nCount = 99;
        EXPECT_EQ(m_poClient->Sequence(Data(strSequence), 4, acBuffer, 4, nCount, &nValue), c.nResult) << c.pszReply;
        EXPECT_EQ(nValue, c.nValue) << c.pszReply;
        EXPECT_EQ(nCount, c.nCount) << c.pszReply;
        EXPECT_EQ(Hex(acBuffer, 5), Hex(Bytes(c.pszBuffer))) << c.pszReply;
    }
    // With an empty payload the value stays 0x5555, but the count is cleared to 0.
    m_oSim.SetFault(0x114, Once(CCorvexSimFault::EmptyPayload()));
    uint16_t nValue = 0x5555, nCount = 99;
    uint8_t acBuffer[4];
    EXPECT_EQ(m_poClient->Sequence(Data(strSequence), 4, acBuffer, 4, nCount, &nValue), 0xC0000);
    EXPECT_EQ(nValue, 0x5555);
    EXPECT_EQ(nCount, 0);
}

TEST_F(I2cClient, SequenceItemsShareTheReadBytesInOrder)
{
    uint8_t acWrite[2] = {0x01, 0x02};
    uint8_t acFirst[3] = {0xEE, 0xEE, 0xEE};
    uint8_t acSecond[2] = {0xEE, 0xEE};
    // The A0 item carries its two write bytes, and the A1 and A3 items receive data. Their lengths
    // 3 + 2 become the leading count 05 00, and each item goes out as a little-endian 16-bit
    // address and length, followed by any write bytes.
    const CCorvexClientI2C::CSequenceItem aItems[] = {
        {0xA0, 2, acWrite},
        {0xA1, 3, acFirst},
        {0xA3, 2, acSecond},
    };
    // After return byte 00 and value BE BA (0xBABE), bytes 11..55 are handed out in item order:
    // three to the A1 item and two to the A3 item.
    m_oKinds.QueueReply(0x114, Reply("00 BE BA 11 22 33 44 55"));
    uint16_t nValue = 0;
    EXPECT_EQ(m_poClient->SequenceItems(aItems, 3, &nValue), 0);
    EXPECT_EQ(Hex(NextPayload(0x114)), "05 00 A0 00 02 00 01 02 A1 00 03 00 A3 00 02 00");
    EXPECT_EQ(nValue, 0xBABE);
    EXPECT_EQ(Hex(acFirst, 3), "11 22 33");
    EXPECT_EQ(Hex(acSecond, 2), "44 55");

    // A short reply: the first item is served first, the rest stays as it was.
    std::fill(std::begin(acFirst), std::end(acFirst), 0xEE);
    std::fill(std::begin(acSecond), std::end(acSecond), 0xEE);
    m_oKinds.QueueReply(0x114, Reply("20 00 00 11 22 33 44"));
    // Return byte 0x20 gives 0x120, and the four bytes present are still handed out.
    EXPECT_EQ(m_poClient->SequenceItems(aItems, 3, nullptr), 0x120);
    EXPECT_EQ(Hex(acFirst, 3), "11 22 33");
    EXPECT_EQ(Hex(acSecond, 2), "44 EE");

    // No confirmation: nothing is handed out.
    ConnectClient(1000);
    m_oSim.SetFault(0x114, Once(CCorvexSimFault::NoReply()));
    std::fill(std::begin(acFirst), std::end(acFirst), 0xEE);
    EXPECT_EQ(m_poClient->SequenceItems(aItems, 3, nullptr), 0x40000);
    EXPECT_EQ(Hex(acFirst, 3), "EE EE EE");
}

TEST_F(I2cClient, RequestsThatCannotBeCarriedAreRefusedBeforeSending)
{
    // Sizes at the limit: 65528 data bytes plus the 2-byte address make the 65530-byte payload
    // that is accepted below, while 65529 sequence bytes plus the 2-byte count make 65531 and are
    // refused. Two reads of 0xFFFF and 1 bytes overflow the 16-bit count, and a data-less A0 item
    // and a null item array are refused too.
    std::vector<uint8_t> oBig(0xFFFF, 0x11);
    std::vector<CCorvexClientI2C::CSequenceItem> oReads(2);
    oReads[0] = {0xA1, 0xFFFF, oBig.data()};
    oReads[1] = {0xA1, 1, oBig.data()};
    const CCorvexClientI2C::CSequenceItem oNoData = {0xA0, 4, nullptr};
    uint16_t nCount = 0;
    EXPECT_EQ(m_poClient->Write(0xA0, oBig.data(), 0xFFFF, nullptr), 0x920000);
    EXPECT_EQ(m_poClient->WriteEEPROM(0, 0, 8, oBig.data(), 0xFFFF), 0x920000);
    EXPECT_EQ(m_poClient->Sequence(oBig.data(), 65529, oBig.data(), 1, nCount, nullptr), 0x920000);
    EXPECT_EQ(m_poClient->SequenceItems(oReads.data(), 2, nullptr), 0x920000);  // reads more than 16 bits count
    EXPECT_EQ(m_poClient->SequenceItems(&oNoData, 1, nullptr), 0x920000);
    EXPECT_EQ(m_poClient->SequenceItems(nullptr, 1, nullptr), 0x920000);
    EXPECT_EQ(m_poClient->Write(0xA0, oBig.data(), 65528, nullptr), 0);  // the largest that fits
    EXPECT_EQ(NextPayload(0x111).size(), 65530u);
    // Only the final Write reached the gateway.
    EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(I2cClient, NullDataWithALengthIsRefusedBeforeSending)
{
    struct Case
    {
        const char* pszName;
        std::function<int32_t(CCorvexClientI2C&)> fnCall;
    };
    const Case kCases[] = {
        {"Write", [](CCorvexClientI2C& c) { return c.Write(0xA0, nullptr, 3, nullptr); }},
        {"WriteEEPROM", [](CCorvexClientI2C& c) { return c.WriteEEPROM(0, 0x10, 8, nullptr, 2); }},
        {"WriteEEPROMEx", [](CCorvexClientI2C& c) { return c.WriteEEPROMEx(0, 0x10, 8, nullptr, 1, 0xBEEF); }},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.fnCall(*m_poClient), 0x920000) << c.pszName;
    }
    // None of the refused calls sent a request.
    EXPECT_EQ(RequestCount(), 0u);
    // Without data bytes a null pointer is fine.
    EXPECT_EQ(m_poClient->Write(0xA0, nullptr, 0, nullptr), 0);
    // With no data the payload is just the address, A0 00, and below the EEPROM header with
    // nothing after it.
    EXPECT_EQ(Hex(NextPayload(0x111)), "A0 00");
    EXPECT_EQ(m_poClient->WriteEEPROM(0, 0x10, 8, nullptr, 0), 0);
    EXPECT_EQ(Hex(NextPayload(0x113)), "A0 00 01 00 00 00 10");
}

TEST_F(I2cClient, TraceLinesNameCommandAndAddress)
{
    uint8_t acBuffer[4] = {0};
    uint16_t nCount = 0;
    uint8_t nByte = 0;
    uint32_t nBaud = 0;
    ASSERT_EQ(m_poClient->SetGlobals(400), 0);
    ASSERT_EQ(m_poClient->GetGlobals(nBaud), 0);
    ASSERT_EQ(m_poClient->Read(0xA1, acBuffer, 4, nCount), 0);
    ASSERT_EQ(m_poClient->Write(0xB0, acBuffer, 1, nullptr), 0);
    ASSERT_EQ(m_poClient->ReadEEPROM(12, 0x5A3, 0x308, acBuffer, 4, nCount), 0);
    ASSERT_EQ(m_poClient->WriteEEPROM(3, 0, 0x008, acBuffer, 1), 0);
    ASSERT_EQ(m_poClient->WriteEEPROMEx(2, 0, 0x008, acBuffer, 1, 7), 0);
    ASSERT_EQ(m_poClient->Reset(), 0);
    ASSERT_EQ(m_poClient->RawStart(), 0);
    ASSERT_EQ(m_poClient->RawSend(1, 2), 0);
    ASSERT_EQ(m_poClient->RawGet(1, nByte), 0);
    ASSERT_EQ(m_poClient->RawStop(), 0);
    ASSERT_EQ(m_poClient->Sequence(acBuffer, 1, acBuffer, 1, nCount, nullptr), 0);
    // The GLOBALS lines are compared whole, and they show the rate scaled as it was sent, 400000.
    EXPECT_EQ(TraceLine("SET GLOBALS"), "SET GLOBALS requested to 127.0.0.5,Baudrate=400000");
    EXPECT_EQ(TraceLine("GET GLOBALS"), "GET GLOBALS requested to 127.0.0.5");
    // Each line below must begin with its expected text followed by what Tail builds for
    // corvexclienti2c.cpp, and only that leading part is compared. The EEPROM lines show the slave
    // address worked out from chip address and mode: chips 3 and 2 with mode 0x008 give 0xa6 and
    // 0xa4.
    const std::string strTail = Tail("corvexclienti2c.cpp");
    const std::string kTailed[] = {
        "READ requested to 127.0.0.5,slave address=0xa1",
        "WRITE requested to 127.0.0.5,slave address=0xb0",
        "READ EEPROM requested to 127.0.0.5,chip address=12,slave address=0xaa",
        "WRITE EEPROM requested to 127.0.0.5,chip address=3,slave address=0xa6",
        "WRITE EEPROM requested to 127.0.0.5,chip address=2,slave address=0xa4",
        "RESET requested to 127.0.0.5",
        "RAW_START requested to 127.0.0.5",
        "RAW_SEND requested to 127.0.0.5",
        "RAW_GET requested to 127.0.0.5",
        "RAW_STOP requested to 127.0.0.5",
        "SEQUENCE requested to 127.0.0.5",
    };
    for (const std::string& strExpected : kTailed)
    {
        EXPECT_EQ(Head(TraceLine(strExpected), strExpected + strTail), strExpected + strTail);
    }
}
