// Two connections logging into one data file, as two windows do with the
// name every new connection proposes: the stand-in gateway sends counting
// traffic to both as fast as they read, and the file must hold every frame
// line of each, whole and in order, and nothing else.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "candevice.h"
#include "canframe.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "corvexsimcantraffic.h"
#include "countingcheck.h"
#include "file_test_dir.h"
#include "waituntil.h"

namespace
{
const char kAddress[] = "127.0.46.20";
// Frames per connection: a second or two at full rate (several seconds
// under the thread sanitizer, hence the longer deadline).
constexpr uint64_t FRAMES = 150000;
constexpr int FRAMES_WAIT_MS = 3 * TEST_WAIT_MS;

// "DD.MM.YYYY HH:MM:SS.mmm" and the four blanks of a frame without the gateway's stamp.
constexpr char kTimeColumn[] = "dd.dd.dddd dd:dd:dd.ddd    ";
constexpr size_t TIME_COLUMN = sizeof(kTimeColumn) - 1;

bool HasTimeColumn(const std::string& strLine)
{
    if (strLine.size() < TIME_COLUMN)
    {
        return false;
    }
    for (size_t i = 0; i < TIME_COLUMN; ++i)
    {
        const bool bDigit = std::isdigit(static_cast<unsigned char>(strLine[i])) != 0;
        if (kTimeColumn[i] == 'd' ? !bDigit : strLine[i] != kTimeColumn[i])
        {
            return false;
        }
    }
    return true;
}

// One gateway port with its connection, logging received frames into the file.
struct SPort
{
    CCorvexSim oSim{CCorvexSim::DEVICE_TYPE_CAN};
    CCorvexSimCAN oCAN{oSim};
    std::unique_ptr<CCANDevice> poDevice;
    bool bExtended = false;
    // What the file holds of this port: whole frame lines, and how often the
    // sequence did not go on from the line before (a line lost or torn).
    uint64_t nLines = 0;
    uint64_t nGaps = 0;
    uint64_t nNext = 0;

    // The frame line this port's traffic gives for nSequence, after its time column.
    std::string LineAfterTime(uint64_t nSequence) const
    {
        uint8_t aData[8];
        for (int i = 0; i < 8; ++i)
        {
            aData[i] = static_cast<uint8_t>(nSequence >> (8 * i));
        }
        const uint32_t nIdentifier =
            bExtended ? CCountingCheck::FIRST_IDENTIFIER + static_cast<uint32_t>(nSequence)
                      : (CCountingCheck::FIRST_IDENTIFIER + static_cast<uint32_t>(nSequence)) %
                            CCountingCheck::STANDARD_RANGE;
        const CCANFrame oFrame(static_cast<int32_t>(nIdentifier), aData, 8,
                               bExtended ? CCANFrame::FLAG_EXTENDED : 0, true, false);
        char acLine[CCANFrame::MAX_LINE_LENGTH + 1];
        const size_t nLength = oFrame.Format(acLine, sizeof(acLine));
        return std::string(acLine + TIME_COLUMN, nLength - TIME_COLUMN);
    }
    // True when strLine (its time column checked) is a whole frame line of this port.
    bool Take(const std::string& strLine)
    {
        uint64_t nSequence = 0;
        if (!CCountingCheck::ReadSequence(strLine.data(), strLine.size(), nSequence) ||
            strLine.compare(TIME_COLUMN, std::string::npos, LineAfterTime(nSequence)) != 0)
        {
            return false;
        }
        nGaps += nLines > 0 && nSequence != nNext ? 1 : 0;
        nNext = nSequence + 1;
        ++nLines;
        return true;
    }
};
}  // namespace

TEST(SharedDataFile, TwoConnectionsAtFullRateWriteOnlyWholeFrameLinesIntoOneFile)
{
    CFileTestDir oDir;
    ASSERT_TRUE(oDir.IsValid());
    const std::string strFile = oDir.Path("Busvane.dat");
    SPort aoPorts[2];
    aoPorts[1].bExtended = true;
    for (SPort& oPort : aoPorts)
    {
        ASSERT_EQ(oPort.oSim.Start(kAddress, 0), 0);
        oPort.poDevice = std::make_unique<CCANDevice>();
        oPort.poDevice->Init(kAddress, oPort.oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        ASSERT_TRUE(oPort.poDevice->SetWindowSettings(100, 1, true, false, true, strFile, false, false));
        ASSERT_EQ(oPort.poDevice->Connect(), 0);
        ASSERT_EQ(oPort.poDevice->ApplyFilterAndConfig(), 0);
    }
    // Capturing is on: every frame from here on reaches its connection.
    for (SPort& oPort : aoPorts)
    {
        CCorvexSimCANTraffic oTraffic;
        oTraffic.m_nRate = 0;
        oTraffic.m_nCount = FRAMES;
        oTraffic.m_eFormat = oPort.bExtended ? CCorvexSimCANTraffic::FORMAT_EXTENDED
                                             : CCorvexSimCANTraffic::FORMAT_STANDARD;
        oTraffic.m_nFirstIdentifier = CCountingCheck::FIRST_IDENTIFIER;
        ASSERT_TRUE(oPort.oCAN.StartTraffic(oTraffic));
    }
    for (SPort& oPort : aoPorts)
    {
        ASSERT_TRUE(WaitUntil([&] { return oPort.poDevice->GetReceivedCount() >= FRAMES; }, FRAMES_WAIT_MS))
            << oPort.poDevice->GetReceivedCount();
        // Logging off writes out the rest.
        oPort.poDevice->SetWindowSettings(100, 1, false, false, true, strFile, false, false);
        EXPECT_TRUE(oPort.poDevice->GetDataFileError().empty());
    }

    // Lines that are no whole frame line of either connection.
    size_t nOther = 0;
    std::string strFirstOther;
    std::ifstream oFile(strFile);
    for (std::string strLine; std::getline(oFile, strLine);)
    {
        const bool bExtended = strLine.find("E(0x") != std::string::npos;
        if (!HasTimeColumn(strLine) || !aoPorts[bExtended ? 1 : 0].Take(strLine))
        {
            if (nOther++ == 0)
            {
                strFirstOther = strLine;
            }
        }
    }
    EXPECT_EQ(nOther, 0u) << "first: \"" << strFirstOther << "\"";
    for (const SPort& oPort : aoPorts)
    {
        EXPECT_EQ(oPort.nLines, oPort.poDevice->GetReceivedCount()) << oPort.bExtended;
        EXPECT_EQ(oPort.nLines, FRAMES) << oPort.bExtended;
        EXPECT_EQ(oPort.nGaps, 0u) << oPort.bExtended;
    }
    for (SPort& oPort : aoPorts)
    {
        oPort.poDevice.reset();
        oPort.oCAN.StopTraffic();
        oPort.oSim.Stop();
    }
}
