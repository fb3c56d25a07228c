// Continuous message window.
#include "messagewindow.h"

#include "candevice.h"

using namespace FX;

FXIMPLEMENT(CMessageWindow, CMessageWindowBase, nullptr, 0)

namespace
{
// The limit of a window without a connection.
constexpr size_t DEFAULT_LINE_LIMIT = 10000;
}

CMessageWindow::CMessageWindow(CCANDevice* poDevice, FXMDIClient* poClient, FXIcon* poIcon, FXPopup* poMenu)
    : CMessageWindowBase(poDevice, poClient, poIcon, poMenu)
{
    AttachConnection();
}

CMessageWindow::~CMessageWindow()
{
    // Runs while m_oPending still exists; the base destructor's later call then returns at once.
    DetachConnection();
}

size_t CMessageWindow::GetLineLimit() const
{
    const CCANDevice* poDevice = GetDevice();
    // A window without a connection keeps up to DEFAULT_LINE_LIMIT lines.
    return poDevice != nullptr ? poDevice->GetMaxLines() : DEFAULT_LINE_LIMIT;
}

void CMessageWindow::AddLine(const char* pszText, size_t nLength, FXColor nColor, int32_t)
{
    // Read before locking, so the lock covers only the copy into a record.
    const size_t nLimit = GetLineLimit();
    {
        std::lock_guard<CLineLock> oLock(m_oLineMutex);
        m_oPending.Add(pszText, nLength, nColor, nLimit);
    }
    NotifyChange();
}

size_t CMessageWindow::GetPendingCount()
{
    std::lock_guard<CLineLock> oLock(m_oLineMutex);
    return m_oPending.Size();
}

void CMessageWindow::UpdateView()
{
    {
        CLineLock::CAhead oLock(m_oLineMutex, false);
        if (!oLock.IsLocked())
        {
            // An adder lost its processor holding the lock: the next period takes the lines.
            NotifyChange();
            return;
        }
        // Constant-time exchange: m_oTaken, emptied at the last update, becomes the adders' queue,
        // and its records are reused.
        m_oPending.Swap(m_oTaken);
    }
    UpdateTitle(false);
    // Newest on top: the taken lines in reverse order.
    m_oRows.clear();
    // Example: taken lines A, B, C with A the oldest give the rows C, B, A.
    for (size_t i = m_oTaken.Size(); i > 0; --i)
    {
        const CMessageLine& oLine = m_oTaken.At(i - 1);
        m_oRows.push_back(LudColorRow{oLine.m_strText.data(), static_cast<FXint>(oLine.m_strText.size()),
                                      oLine.m_nColor});
    }
    // The rows point into m_oTaken's texts, which stay as they are until the next Swap hands those
    // records to the adders.
    GetList()->PrependRows(m_oRows.data(), static_cast<FXint>(m_oRows.size()), static_cast<FXint>(GetLineLimit()));
    m_oTaken.Clear();
}
