// What the settings panel tests share: one Busvane application per test
// process under the display (HOME of its own, settings back at their defaults
// for each test), a parent window for the panels, a connection that stands
// for an open one, and a driver that answers the modal boxes and dialogs a
// panel opens and records what they showed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "busvaneapp.h"
#include "candevice.h"
#include "canfilterrules.h"
#include "messagelinesink.h"
#include "file_test_dir.h"
#include "testapplication.h"

// A message window as far as the connection sees one: makes HasWindow true.
class CNullLineSink : public CMessageLineSink
{
public:
    void AddLine(const char*, size_t, FX::FXColor, int32_t) override {}
    void PostScriptError(const char*) override {}
};

// One modal window as the driver met it.
struct SModalSeen
{
    std::string strTitle;
    std::string strClass;
    // Every label text inside it, in window order (a message box's text among them).
    std::vector<std::string> vTexts;

    bool Shows(const std::string& strText) const
    {
        for (const std::string& s : vTexts)
        {
            if (s.find(strText) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
};

// Polls for modal windows while the toolkit runs a modal loop. Each one is
// recorded and handed to the next scripted action; without one it is
// cancelled, so a test never hangs on an unexpected box.
class CModalDriver : public FX::FXObject
{
    FXDECLARE(CModalDriver)

public:
    enum
    {
        ID_POLL = 1
    };
    using FAction = std::function<void(FX::FXTopWindow*)>;

    void Arm() { FX::FXApp::instance()->addTimeout(this, ID_POLL, POLL_MS); }
    void Disarm() { FX::FXApp::instance()->removeTimeout(this, ID_POLL); }
    void Then(FAction fnAction) { m_vActions.push_back(std::move(fnAction)); }

    long onPoll(FX::FXObject*, FX::FXSelector, void*)
    {
        FX::FXTopWindow* poModal = dynamic_cast<FX::FXTopWindow*>(FX::FXApp::instance()->getModalWindow());
        if (poModal != nullptr && poModal->shown())
        {
            SModalSeen oSeen;
            oSeen.strTitle = poModal->getTitle().text();
            oSeen.strClass = poModal->getClassName();
            CollectTexts(poModal, oSeen.vTexts);
            m_vSeen.push_back(oSeen);
            if (m_nNext < m_vActions.size())
            {
                m_vActions[m_nNext++](poModal);
            }
            else
            {
                FX::FXApp::instance()->stopModal(poModal, 0);
            }
        }
        Arm();
        return 1;
    }

    static void CollectTexts(FX::FXWindow* poWindow, std::vector<std::string>& vTexts)
    {
        for (FX::FXWindow* p = poWindow->getFirst(); p != nullptr; p = p->getNext())
        {
            if (FX::FXLabel* poLabel = dynamic_cast<FX::FXLabel*>(p))
            {
                vTexts.push_back(poLabel->getText().text());
            }
            CollectTexts(p, vTexts);
        }
    }

    std::vector<SModalSeen> m_vSeen;

private:
    static constexpr FX::FXuint POLL_MS = 20;
    std::vector<FAction> m_vActions;
    size_t m_nNext = 0;
};

struct PanelTest : ::testing::Test
{
    // The connection the panels edit; attaching oSink makes it an open one.
    CCANDevice oDevice;
    CNullLineSink oSink;
    FX::FXMainWindow* poWindow = nullptr;
    CModalDriver oModals;

    void SetUp() override
    {
        REQUIRE_TEST_DISPLAY(TestApplication());
        ResetSettings();
        poWindow = new FX::FXMainWindow(TestApplication(), "panels", nullptr, nullptr, FX::DECOR_ALL, 0, 0, 800, 600);
        oModals.Arm();
    }
    void TearDown() override
    {
        oDevice.ClearWindow();
        if (TestApplication() != nullptr)
        {
            oModals.Disarm();
            delete poWindow;
        }
    }

    static CBusvaneApp& App() { return *TestApplication(); }

    // The settings as on a first start.
    static void ResetSettings()
    {
        CBusvaneApp& oApp = App();
        oApp.SetIPAddress("127.0.0.1");
        oApp.SetPort(5001);
        oApp.SetBaudrateIndex(6);
        oApp.SetMCPRegisterCNF1(0);
        oApp.SetMCPRegisterCNF2(0);
        oApp.SetMCPRegisterCNF3(0);
        oApp.SetMsgViewType(0);
        oApp.SetDataFile("");
        oApp.SetLuaInterpreter("");
        oApp.SetLuaSend("");
        oApp.SetUseLuaInterpreter(false);
        oApp.SetUseLuaSend(false);
        oApp.SetUseCANOpenSend(false);
        const int32_t anMask[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const int32_t anRange[8] = {0, 0x1FFFFFFF, 0, 0x1FFFFFFF, 0, 0x1FFFFFFF, 0, 0x1FFFFFFF};
        oApp.SetFilters(anMask, CCANFilterRules::KIND_MASK);
        oApp.SetFilters(anRange, CCANFilterRules::KIND_RANGE);
        oApp.m_bAdmin = false;
    }

    // Creates the panels' windows and lets every data target show its value.
    void Show()
    {
        poWindow->create();
        Refresh();
    }
    static void Refresh()
    {
        TestApplication()->forceRefresh();
        TestApplication()->runWhileEvents();
    }

    static long Command(FX::FXObject* poTarget, FX::FXSelector nId, void* ptr = nullptr)
    {
        return poTarget->handle(nullptr, FXSEL(FX::SEL_COMMAND, nId), ptr);
    }
    // A click on a check button: its state flips and its target hears of it.
    static void Click(FX::FXCheckButton* poCheck)
    {
        poCheck->setCheck(poCheck->getCheck() != TRUE, TRUE);
    }
    // The user picks an item: the list box tells its target.
    static void Pick(FX::FXListBox* poList, FX::FXint nItem)
    {
        poList->setCurrentItem(nItem, TRUE);
    }
    // Typing a new text into a field: it replaces the old one as the field's
    // own insert command does, so the field's check may refuse it (the old
    // text stays) and its target hears of each change; then Enter.
    static bool Type(FX::FXTextField* poField, const char* pszText)
    {
        const FX::FXString strOld = poField->getText();
        poField->setText("");
        poField->handle(poField, FXSEL(FX::SEL_COMMAND, FX::FXTextField::ID_INSERT_STRING), const_cast<char*>(pszText));
        if (poField->getText() != pszText)
        {
            poField->setText(strOld);
            return false;
        }
        if (poField->getTarget() != nullptr)
        {
            poField->getTarget()->handle(poField, FXSEL(FX::SEL_COMMAND, poField->getSelector()),
                                         const_cast<char*>(pszText));
        }
        return true;
    }
    static std::string Text(FX::FXTextField* poField) { return poField->getText().text(); }
    static std::string Text(FX::FXLabel* poLabel) { return poLabel->getText().text(); }
    static bool Enabled(FX::FXWindow* poWindow) { return poWindow->isEnabled() == TRUE; }
    static bool Checked(FX::FXCheckButton* poCheck) { return poCheck->getCheck() == TRUE; }
};

FXDEFMAP(CModalDriver) CModalDriverMap[] = {FXMAPFUNC(FX::SEL_TIMEOUT, CModalDriver::ID_POLL, CModalDriver::onPoll)};
FXIMPLEMENT(CModalDriver, FX::FXObject, CModalDriverMap, ARRAYNUMBER(CModalDriverMap))
