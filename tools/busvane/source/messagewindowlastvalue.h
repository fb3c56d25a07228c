// The grouped message window: the last line of every CAN identifier, the
// highest on top; lines without one (connection texts, CANopen lines) share
// the bottom row.
#pragma once

#include <fx.h>

#include <vector>

#include "lastvaluelines.h"
#include "ludcolorlist.h"
#include "messagewindowbase.h"

class CMessageWindowLastValue : public CMessageWindowBase
{
    FXDECLARE(CMessageWindowLastValue)

protected:
    CMessageWindowLastValue() = default;

public:
    CMessageWindowLastValue(CCANDevice* poDevice, FX::FXMDIClient* poClient, FX::FXIcon* poIcon,
                            FX::FXPopup* poMenu);
    ~CMessageWindowLastValue() override;

    using CMessageLineSink::AddLine;
    // Any thread.
    void AddLine(const char* pszText, size_t nLength, FX::FXColor nColor, int32_t nGroup) override;
    void UpdateView() override;
    void ClearView() override;

private:
    // Guarded by the line lock.
    CLastValueLines m_oLines;
    // GUI thread.
    CLastValueRows m_oRows;
    std::vector<LudColorRow> m_oListRows;
};
