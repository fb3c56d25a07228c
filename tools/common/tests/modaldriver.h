// Drives the modal dialogs and boxes that a command opens, from inside their
// own modal loops: a toolkit timeout polls for the next modal window and
// hands it to the test's step, which ends its loop.
//
// Notes: a step must end the window's modal loop (accept, cancel or
// stopModal). Should the next window not come within the deadline, the
// driver gives up (ending a modal loop still running), so the test fails on
// the count of windows taken instead of hanging.
#pragma once

#include <fx.h>

#include <functional>
#include <string>
#include <vector>

class CModalDriver : public FX::FXObject
{
    FXDECLARE(CModalDriver)

public:
    using FStep = std::function<void(FX::FXTopWindow*)>;

    static constexpr FX::FXuint POLL_MS = 20;
    static constexpr int DEADLINE_POLLS = 1500;  // 30 s

    CModalDriver() = default;
    explicit CModalDriver(FX::FXApp* poApp) : m_poApp(poApp) {}
    ~CModalDriver() override
    {
        if (m_poApp != nullptr)
        {
            m_poApp->removeTimeout(this, ID_POLL);
        }
    }

    // Each step takes the next modal window that appears, in order, after
    // those of earlier calls.
    void Arm(const std::vector<FStep>& oSteps)
    {
        m_oSteps.insert(m_oSteps.end(), oSteps.begin(), oSteps.end());
        m_nPolls = 0;
        m_poApp->addTimeout(this, ID_POLL, POLL_MS);
    }

    // Steps that end a window's loop.
    static void Accept(FX::FXTopWindow* poWindow)
    {
        poWindow->handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXDialogBox::ID_ACCEPT), nullptr);
    }
    static void Cancel(FX::FXTopWindow* poWindow)
    {
        poWindow->handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXDialogBox::ID_CANCEL), nullptr);
    }
    static void Close(FX::FXTopWindow* poWindow) { poWindow->getApp()->stopModal(poWindow, 0); }

    // Texts of every label and button below a window, in tree order.
    static std::vector<std::string> Texts(FX::FXWindow* poWindow)
    {
        std::vector<std::string> oTexts;
        for (FX::FXWindow* poChild = poWindow->getFirst(); poChild != nullptr; poChild = poChild->getNext())
        {
            if (FX::FXLabel* poLabel = dynamic_cast<FX::FXLabel*>(poChild))
            {
                oTexts.push_back(poLabel->getText().text());
            }
            const std::vector<std::string> oBelow = Texts(poChild);
            oTexts.insert(oTexts.end(), oBelow.begin(), oBelow.end());
        }
        return oTexts;
    }
    // The first child of type T below a window, in tree order.
    template <class T>
    static T* Find(FX::FXWindow* poWindow)
    {
        for (FX::FXWindow* poChild = poWindow->getFirst(); poChild != nullptr; poChild = poChild->getNext())
        {
            if (T* poFound = dynamic_cast<T*>(poChild))
            {
                return poFound;
            }
            if (T* poFound = Find<T>(poChild))
            {
                return poFound;
            }
        }
        return nullptr;
    }

    long onPoll(FX::FXObject*, FX::FXSelector, void*)
    {
        FX::FXTopWindow* poWindow = dynamic_cast<FX::FXTopWindow*>(m_poApp->getModalWindow());
        // The window a step has ended stays modal until its loop unwinds.
        const bool bTaken = poWindow == m_poLast && poWindow != nullptr && poWindow->id() == m_nLastId;
        if (poWindow != nullptr && poWindow->shown() && !bTaken && m_nTaken < static_cast<int>(m_oSteps.size()))
        {
            m_poLast = poWindow;
            m_nLastId = poWindow->id();
            m_oTitles.push_back(poWindow->getTitle().text());
            m_oWindowTexts.push_back(Texts(poWindow));
            m_oSteps[static_cast<size_t>(m_nTaken++)](poWindow);
            m_nPolls = 0;
        }
        if (m_nTaken >= static_cast<int>(m_oSteps.size()))
        {
            return 1;
        }
        if (++m_nPolls < DEADLINE_POLLS)
        {
            m_poApp->addTimeout(this, ID_POLL, POLL_MS);
        }
        else if (poWindow != nullptr)
        {
            // Given up: the test fails on the count, but does not hang.
            m_poApp->stopModal(poWindow, 0);
        }
        return 1;
    }

    enum
    {
        ID_POLL = 1
    };

    // Windows taken so far, their titles and texts.
    int m_nTaken = 0;
    std::vector<std::string> m_oTitles;
    std::vector<std::vector<std::string>> m_oWindowTexts;

private:
    FX::FXApp* m_poApp = nullptr;
    std::vector<FStep> m_oSteps;
    int m_nPolls = 0;
    FX::FXTopWindow* m_poLast = nullptr;
    FX::FXID m_nLastId = 0;
};

// In exactly one source file of a test program.
#define MODAL_DRIVER_IMPLEMENTATION()                                                             \
    FXDEFMAP(CModalDriver) CModalDriverMap[] = {                                                  \
        FXMAPFUNC(FX::SEL_TIMEOUT, CModalDriver::ID_POLL, CModalDriver::onPoll),                  \
    };                                                                                            \
    FXIMPLEMENT(CModalDriver, FX::FXObject, CModalDriverMap, ARRAYNUMBER(CModalDriverMap))
