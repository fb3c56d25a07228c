// What the send dialog tests share: the panel fixture's application, window
// and modal driver, a connection to the stand-in gateway, and waits for the
// frames it took (through the event loop: interval ticks arrive through it).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corvexsim.h"
#include "corvexsimcan.h"
#include "panelfixture.h"

struct SendDialogTest : PanelTest
{
    static constexpr int WAIT_MS = 20000;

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
        Marker(0x7EE);
        TestApplication()->runWhileEvents();
        EXPECT_EQ(oDevice.GetSentCount(), nSent + 1);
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
