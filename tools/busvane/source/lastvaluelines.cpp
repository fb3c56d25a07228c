// Lines of the grouped message window.
#include "lastvaluelines.h"

#include <algorithm>

void CLastValueLines::Add(const char* pszText, size_t nLength, FX::FXColor nColor, int32_t nGroup)
{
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
        oRecord.m_bChanged = false;
        oRows.Set(nGroup, oRecord.m_oLine);
    }
    m_oChanged.clear();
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
    if (it == m_oRows.end() || it->m_nGroup != nGroup)
    {
        it = m_oRows.insert(it, SRow{nGroup, CMessageLine()});
        m_bLayoutChanged = true;
    }
    it->m_oLine.Set(oLine.m_strText.data(), oLine.m_strText.size(), oLine.m_nColor);
    if (!m_bLayoutChanged)
    {
        m_oChangedRows.push_back(static_cast<size_t>(it - m_oRows.begin()));
    }
}

void CLastValueRows::Acknowledge()
{
    m_bLayoutChanged = false;
    m_oChangedRows.clear();
}

void CLastValueRows::Clear()
{
    m_oRows.clear();
    Acknowledge();
}
