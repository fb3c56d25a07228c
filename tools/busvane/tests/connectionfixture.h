// What the connection tests share: the main window of the test application
// against an in-process stand-in gateway, the scripted answers to the
// connection dialog and its boxes, data indications and the gateway's log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hexbytes.h"
#include "candevice.h"
#include "connectwindow.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "ludcolorlist.h"
#include "mainframe.h"
#include "messagewindowbase.h"
#include "panelfixture.h"

using namespace FX;
using hexbytes::Bytes;

// Runs a function once from the event loop, after the current handler has
// returned (a modal action that opens a further modal box must not block
// the driver that answers it).
class CLater : public FXObject
{
    FXDECLARE(CLater)

public:
    enum
    {
        ID_RUN = 1
    };
    void Run(std::function<void()> fnAction)
    {
        m_fnAction = std::move(fnAction);
        FXApp::instance()->addTimeout(this, ID_RUN, 1);
    }
    long onRun(FXObject*, FXSelector, void*)
    {
        std::function<void()> fnAction;
        fnAction.swap(m_fnAction);
        if (fnAction)
        {
            fnAction();
        }
        return 1;
    }
    ~CLater() override { FXApp::instance()->removeTimeout(this, ID_RUN); }

private:
    std::function<void()> m_fnAction;
};

FXDEFMAP(CLater) CLaterMap[] = {FXMAPFUNC(SEL_TIMEOUT, CLater::ID_RUN, CLater::onRun)};
FXIMPLEMENT(CLater, FXObject, CLaterMap, ARRAYNUMBER(CLaterMap))

// Payload of a data indication: identifier, flags, data.
inline std::string DataPayload(uint32_t nIdentifier, const std::string& strData)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
    {
        s.push_back(static_cast<char>(nIdentifier >> (8 * i)));
    }
    s.push_back('\0');
    return s + strData;
}

struct ConnectionTest : PanelTest
{
    CCorvexSim oSim{CCorvexSim::DEVICE_TYPE_CAN};
    CCorvexSimCAN oCAN{oSim};
    CMainFrame* poFrame = nullptr;
    CLater oLater;

    void SetUp() override
    {
        PanelTest::SetUp();
        if (TestApplication() == nullptr)
        {
            return;
        }
        poFrame = new CMainFrame(TestApplication());
        poFrame->create();
    }
    void TearDown() override
    {
        if (TestApplication() != nullptr)
        {
            // Quitting with open windows: the main window takes them along.
            delete poFrame;
        }
        PanelTest::TearDown();
        oSim.Stop();
    }

    // A stand-in gateway on the address at CAN port A, the address stored as the last one.
    void StartGateway(const char* pszAddress)
    {
        ASSERT_EQ(oSim.Start(pszAddress, 5001), 0);
        App().SetIPAddress(pszAddress);
    }
    // The scripted answer to the connection dialog: press Accept (from the
    // event loop, so that the boxes it opens are answered too).
    void AcceptDialog()
    {
        oModals.Then([this](FXTopWindow* poModal) {
            CConnectWindow* poDialog = dynamic_cast<CConnectWindow*>(poModal);
            ASSERT_NE(poDialog, nullptr) << poModal->getClassName();
            oLater.Run([poDialog] { poDialog->handle(nullptr, FXSEL(SEL_COMMAND, CConnectWindow::ID_APPLYSETTINGS), nullptr); });
        });
    }
    // Answers the next modal box with its first button (OK).
    void AnswerBox()
    {
        oModals.Then([](FXTopWindow* poModal) { FXApp::instance()->stopModal(poModal, 1); });
    }
    // A connection to the running gateway, capturing, in its window (no
    // dialog); logging into strDataFile unless it is empty; its client waits
    // nTimeoutMs for each confirmation.
    CMessageWindowBase* ShowConnection(const std::string& strDataFile = std::string(),
                                       int32_t nTimeoutMs = CCANDevice::CLIENT_TIMEOUT_MS)
    {
        CCANDevice* poDevice = new CCANDevice(nTimeoutMs);
        poDevice->Init(oSim.GetAddress(), oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        EXPECT_TRUE(poDevice->SetWindowSettings(100, 1, !strDataFile.empty(), true, true, strDataFile, false, false));
        EXPECT_EQ(poDevice->Connect(), 0);
        EXPECT_EQ(poDevice->ApplyFilterAndConfig(), 0);
        return poFrame->ShowConnection(poDevice);
    }
    // "New connection" with the stored address, the dialog accepted.
    CMessageWindowBase* NewConnection()
    {
        AcceptDialog();
        return poFrame->OpenConnection(App().m_strIPAddress.c_str());
    }
    static std::vector<std::string> Rows(CMessageWindowBase* poWindow)
    {
        std::vector<std::string> oRows;
        LudColorList* poList = poWindow->GetList();
        for (FXint i = 0; i < poList->getNumItems(); ++i)
        {
            oRows.push_back(poList->getItemText(i).text());
        }
        return oRows;
    }
    // Row n of the list, empty when there is none.
    static std::string Row(CMessageWindowBase* poWindow, size_t n)
    {
        const std::vector<std::string> oRows = Rows(poWindow);
        return n < oRows.size() ? oRows[n] : std::string();
    }
    void SendFrame(uint32_t nIdentifier, const char* pszData)
    {
        const std::string strPayload = DataPayload(nIdentifier, Bytes(pszData));
        oSim.SendIndication(CCorvexSim::ALL_CONNECTIONS, 0x203, strPayload.data(), strPayload.size());
    }
    std::vector<uint16_t> Commands() const
    {
        std::vector<uint16_t> oWords;
        for (const CCorvexSimRequest& oRequest : oSim.GetLog().GetRequests())
        {
            oWords.push_back(oRequest.m_nCommand);
        }
        return oWords;
    }
    static long Send(FXObject* poTarget, FXSelector nType, FXSelector nId, FXObject* poSender = nullptr)
    {
        return poTarget->handle(poSender, FXSEL(nType, nId), nullptr);
    }
};
