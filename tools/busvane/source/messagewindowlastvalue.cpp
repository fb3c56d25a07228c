// Grouped message window.
#include "messagewindowlastvalue.h"

using namespace FX;

FXIMPLEMENT(CMessageWindowLastValue, CMessageWindowBase, nullptr, 0)

CMessageWindowLastValue::CMessageWindowLastValue(CCANDevice* poDevice, FXMDIClient* poClient, FXIcon* poIcon,
                                                 FXPopup* poMenu)
    : CMessageWindowBase(poDevice, poClient, poIcon, poMenu)
{
    // Paired with DetachConnection in the destructor, so the window is attached for exactly its
    // lifetime.
    AttachConnection();
}

CMessageWindowLastValue::~CMessageWindowLastValue()
{
    DetachConnection();
}

void CMessageWindowLastValue::AddLine(const char* pszText, size_t nLength, FXColor nColor, int32_t nGroup)
{
    {
        // The lock covers only the store into m_oLines; NotifyChange runs after it is released, so
        // an adder on any thread holds the lock as briefly as possible.
        std::lock_guard<CLineLock> oLock(m_oLineMutex);
        m_oLines.Add(pszText, nLength, nColor, nGroup);
    }
    NotifyChange();
}

void CMessageWindowLastValue::UpdateView()
{
    {
        // With false the lock is only tried: when it is busy, the GUI thread returns at once and
        // re-arms the refresh instead of blocking.
        CLineLock::CAhead oLock(m_oLineMutex, false);
        if (!oLock.IsLocked())
        {
            // An adder lost its processor holding the lock: the next period takes the lines.
            NotifyChange();
            return;
        }
        // The changes move from the shared lines into the GUI-only rows while the lock is held;
        // everything after this runs without the lock.
        m_oLines.MoveChangesTo(m_oRows);
    }
    UpdateTitle(true);
    LudColorList* poList = GetList();
    // A changed layout hands every row to the list again; otherwise only the rows whose text or
    // color changed are rewritten in place.
    if (m_oRows.IsLayoutChanged())
    {
        m_oListRows.clear();
        for (size_t i = 0; i < m_oRows.Size(); ++i)
        {
            const CMessageLine& oLine = m_oRows.At(i).m_oLine;
            m_oListRows.push_back(LudColorRow{oLine.m_strText.data(), static_cast<FXint>(oLine.m_strText.size()),
                                              oLine.m_nColor});
        }
        const FXint nCount = static_cast<FXint>(m_oListRows.size());
        poList->PrependRows(m_oListRows.data(), nCount, nCount);
    }
    else
    {
        for (const size_t nRow : m_oRows.GetChangedRows())
        {
            const CMessageLine& oLine = m_oRows.At(nRow).m_oLine;
            poList->SetRow(static_cast<FXint>(nRow), oLine.m_strText.data(),
                           static_cast<FXint>(oLine.m_strText.size()), oLine.m_nColor);
        }
    }
    // Clears the change marks that IsLayoutChanged and GetChangedRows read, so it must come after
    // the list has been updated.
    m_oRows.Acknowledge();
}

void CMessageWindowLastValue::ClearView()
{
    {
        // Unlike UpdateView, this passes true and takes the lock even if it must wait, because a
        // clear cannot be put off to the next period.
        CLineLock::CAhead oLock(m_oLineMutex, true);
        m_oLines.Clear();
    }
    m_oRows.Clear();
    // The base clears the list only after both the shared lines and the rows are empty, so no
    // stale row can return.
    CMessageWindowBase::ClearView();
}
