// Lines of the grouped message window.
#include "lastvaluelines.h"

#include <algorithm>
#include <iterator>

void CLastValueLines::Add(const char* pszText, size_t nLength, FX::FXColor nColor, int32_t nGroup)
{
    // operator[] enters a new group with a default record. The flag keeps each group in m_oChanged
    // once: three lines of one group before an update leave one entry with the last text.
    SRecord& oRecord = m_oGroups[nGroup];
    oRecord.m_oLine.Set(pszText, nLength, nColor);
    if (!oRecord.m_bChanged)
    {
        oRecord.m_bChanged = true;
        m_oChanged.push_back(nGroup);
    }
}

void CLastValueLines::MoveChangesTo(CLastValueRows& oRows)
{
    for (const int32_t nGroup : m_oChanged)
    {
        SRecord& oRecord = m_oGroups[nGroup];
        // Clearing the flag lets the next Add list the group again.
        oRecord.m_bChanged = false;
        oRows.Set(nGroup, oRecord.m_oLine);
    }
    m_oChanged.clear();
    // New groups that Set kept aside are placed once, after all changes of the batch.
    oRows.InsertNewRows();
}

void CLastValueLines::Clear()
{
    m_oGroups.clear();
    m_oChanged.clear();
}

void CLastValueRows::Set(int32_t nGroup, const CMessageLine& oLine)
{
    // Rows stand in descending group order.
    auto it = std::lower_bound(m_oRows.begin(), m_oRows.end(), nGroup,
                               [](const SRow& oRow, int32_t nValue) { return oRow.m_nGroup > nValue; });
    // A group not yet shown waits in m_oNewRows, so rows do not shift and recorded indexes stay
    // valid during the batch; MoveChangesTo passes each group once per call, so no group waits
    // twice.
    if (it == m_oRows.end() || it->m_nGroup != nGroup)
    {
        m_oNewRows.push_back(SRow{nGroup, oLine});
        return;
    }
    it->m_oLine.Set(oLine.m_strText.data(), oLine.m_strText.size(), oLine.m_nColor);
    // The same row index may be recorded again by a later update before Acknowledge.
    m_oChangedRows.push_back(static_cast<size_t>(it - m_oRows.begin()));
}

void CLastValueRows::InsertNewRows()
{
    if (m_oNewRows.empty())
    {
        return;
    }
    // One sort and one merge for the whole batch: the first refresh of a
    // busy bus brings thousands of new groups at once.
    const auto oDescending = [](const SRow& a, const SRow& b) { return a.m_nGroup > b.m_nGroup; };
    std::sort(m_oNewRows.begin(), m_oNewRows.end(), oDescending);
    const size_t nOld = m_oRows.size();
    m_oRows.insert(m_oRows.end(), std::make_move_iterator(m_oNewRows.begin()),
                   std::make_move_iterator(m_oNewRows.end()));
    // Both ranges are descending, so the merge keeps that order: rows 5, 2, -1 with new group 3
    // give 5, 3, 2, -1.
    std::inplace_merge(m_oRows.begin(), m_oRows.begin() + static_cast<std::ptrdiff_t>(nOld), m_oRows.end(),
                       oDescending);
    m_oNewRows.clear();
    m_bLayoutChanged = true;
    // Indexes shifted with the insertion, so the changed rows are dropped; the layout flag makes
    // the list refill every row.
    m_oChangedRows.clear();
}

void CLastValueRows::Acknowledge()
{
    m_bLayoutChanged = false;
    m_oChangedRows.clear();
}

void CLastValueRows::Clear()
{
    m_oRows.clear();
    m_oNewRows.clear();
    Acknowledge();
}
