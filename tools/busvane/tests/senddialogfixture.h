// What the send dialog tests share: the panel fixture's application, window
// and modal driver, a connection to the stand-in gateway, and waits for the
// frames it took (through the event loop: interval ticks arrive through it).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "corvexsim.h"
#include "corvexsimcan.h"
#include "fxtextfieldwb.h"
#include "panelfixture.h"
#include "senddialogparts.h"
#include "sendintervalthread.h"

struct SendDialogTest : PanelTest
{
    static constexpr int WAIT_MS = 20000;
    static constexpr int32_t MARKER = 0x7EE;

    CCorvexSim oSim;
    CCorvexSimCAN oCAN{oSim};

    void TearDown() override
    {
        PanelTest::TearDown();
        oSim.Stop();
    }

    void Open(const char* pszAddress)
    {
        ASSERT_EQ(oSim.Start(pszAddress, 0), 0);
        oDevice.Init(pszAddress, oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        ASSERT_EQ(oDevice.Connect(), 0);
        oDevice.SetWindow(&oSink);
    }

    // A new dialog of type T for the connection, created, its fields shown.
    template <class T>
    T* MakeDialog(std::unique_ptr<T>& poDialog)
    {
        Show();
        poDialog.reset(new T(poWindow, &oDevice));
        poDialog->create();
        Refresh();
        return poDialog.get();
    }

    // The frames the gateway took, once at least nCount arrived.
    std::vector<CCorvexSimCANFrame> WaitWritten(uint64_t nCount)
    {
        EXPECT_TRUE(PumpUntil([&] { return oCAN.GetWrittenCount() >= nCount; })) << "written " << oCAN.GetWrittenCount();
        return oCAN.GetWrittenFrames();
    }
    CCorvexSimCANFrame LastWritten(uint64_t nCount)
    {
        const std::vector<CCorvexSimCANFrame> vFrames = WaitWritten(nCount);
        return vFrames.empty() ? CCorvexSimCANFrame() : vFrames.back();
    }

    // Sends a marker frame straight through the connection and runs the
    // event loop until the gateway has it: everything written before is in.
    void Marker(int32_t nIdentifier)
    {
        ASSERT_EQ(oDevice.SendTelegram(nIdentifier, nullptr, 0, 0), 0);
        EXPECT_TRUE(PumpUntil([&] {
            const std::vector<CCorvexSimCANFrame> vFrames = oCAN.GetWrittenFrames();
            return !vFrames.empty() && vFrames.back().m_nIdentifier == static_cast<uint32_t>(nIdentifier);
        }));
    }
    // After a dialog's interval sending ended: a marker round trip and every
    // pending event later, nothing but the marker was sent.
    void ExpectNothingMoreSent()
    {
        const uint32_t nSent = oDevice.GetSentCount();
        Marker(MARKER);
        TestApplication()->runWhileEvents();
        EXPECT_EQ(oDevice.GetSentCount(), nSent + 1);
    }

    // A value was refused while interval sending ran: one "Error" box naming
    // the range, interval sending off, and the gateway took nothing but the
    // telegrams of before (all nIdentifier) and a marker.
    void ExpectIntervalEndedByRefusal(const SendDialogParts::SIntervalRow& oRow, const CIntervalSending& oInterval,
                                      const char* pszRange, uint32_t nIdentifier)
    {
        ASSERT_TRUE(PumpUntil([&] { return BoxesTitled("Error") > 0; }));
        EXPECT_FALSE(Checked(oRow.m_poCheck));
        EXPECT_FALSE(oInterval.IsRunning());
        EXPECT_FALSE(Enabled(oRow.m_poField));
        ExpectNothingMoreSent();
        ASSERT_EQ(oModals.m_vSeen.size(), 1u);
        EXPECT_TRUE(oModals.m_vSeen[0].Shows(pszRange));
        const std::vector<CCorvexSimCANFrame> vFrames = oCAN.GetWrittenFrames();
        ASSERT_GE(vFrames.size(), 4u);
        for (size_t i = 0; i + 1 < vFrames.size(); ++i)
        {
            ASSERT_EQ(vFrames[i].m_nIdentifier, nIdentifier) << i;
        }
        EXPECT_EQ(vFrames.back().m_nIdentifier, static_cast<uint32_t>(MARKER));
    }

    // A frame as "7ff" or, with its flags, "7ff/1", and a blank after it.
    static std::string FrameText(uint32_t nIdentifier, uint8_t nFlags, bool bFlags)
    {
        char szText[32];
        if (bFlags)
        {
            std::snprintf(szText, sizeof(szText), "%x/%u ", static_cast<unsigned>(nIdentifier),
                          static_cast<unsigned>(nFlags));
        }
        else
        {
            std::snprintf(szText, sizeof(szText), "%x ", static_cast<unsigned>(nIdentifier));
        }
        return szText;
    }
    // Every frame the gateway took, in order, as FrameText.
    std::string WrittenText(bool bFlags) const
    {
        std::string strText;
        for (const CCorvexSimCANFrame& oFrame : oCAN.GetWrittenFrames())
        {
            strText += FrameText(oFrame.m_nIdentifier, oFrame.m_nFlags, bFlags);
        }
        return strText;
    }

    size_t BoxesTitled(const char* pszTitle) const
    {
        size_t nCount = 0;
        for (const SModalSeen& oSeen : oModals.m_vSeen)
        {
            nCount += oSeen.strTitle == pszTitle ? 1 : 0;
        }
        return nCount;
    }
};
