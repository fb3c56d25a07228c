// Pending lines of a continuous message window.
#include "messagelinequeue.h"

#include <algorithm>

void CMessageLineQueue::Add(const char* pszText, size_t nLength, FX::FXColor nColor, size_t nLimit)
{
    if (nLimit == 0)
    {
        Clear();
        return;
    }
    // A lowered limit: the oldest surplus lines go first.
    while (m_nCount >= nLimit)
    {
        m_nHead = (m_nHead + 1) % m_oSlots.size();
        --m_nCount;
    }
    if (m_nCount == m_oSlots.size())
    {
        // Full ring below the limit: grow it, oldest line first again.
        std::rotate(m_oSlots.begin(), m_oSlots.begin() + static_cast<std::ptrdiff_t>(m_nHead), m_oSlots.end());
        m_nHead = 0;
        m_oSlots.emplace_back();
    }
    m_oSlots[(m_nHead + m_nCount) % m_oSlots.size()].Set(pszText, nLength, nColor);
    ++m_nCount;
}

void CMessageLineQueue::Clear()
{
    m_nHead = 0;
    m_nCount = 0;
}

void CMessageLineQueue::Swap(CMessageLineQueue& oOther)
{
    m_oSlots.swap(oOther.m_oSlots);
    std::swap(m_nHead, oOther.m_nHead);
    std::swap(m_nCount, oOther.m_nCount);
}
