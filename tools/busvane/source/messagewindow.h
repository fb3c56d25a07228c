// The continuous message window: a running list, newest line on top, at
// most the connection's line limit of lines.
#pragma once

#include <fx.h>

#include <vector>

#include "ludcolorlist.h"
#include "messagelinequeue.h"
#include "messagewindowbase.h"

class CMessageWindow : public CMessageWindowBase
{
    FXDECLARE(CMessageWindow)

protected:
    CMessageWindow() = default;

public:
    CMessageWindow(CCANDevice* poDevice, FX::FXMDIClient* poClient, FX::FXIcon* poIcon, FX::FXPopup* poMenu);
    ~CMessageWindow() override;

    using CMessageLineSink::AddLine;
    // Any thread: the group is not used.
    void AddLine(const char* pszText, size_t nLength, FX::FXColor nColor, int32_t nGroup) override;
    void UpdateView() override;

    // Lines waiting for the next update (tests and the benchmark).
    size_t GetPendingCount();

private:
    size_t GetLineLimit() const;

    // Guarded by the line lock; the receiving threads add to it.
    CMessageLineQueue m_oPending;
    // GUI thread: the lines taken out for one update, and their rows.
    CMessageLineQueue m_oTaken;
    std::vector<LudColorRow> m_oRows;
};
