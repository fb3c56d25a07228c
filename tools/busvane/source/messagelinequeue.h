// The lines a continuous message window has not shown yet, oldest first, in
// a ring of reused records.
//
// Notes: the window shows at most its line limit, newest on top, so a line
// older than the newest "limit" pending ones could never be seen: Add
// overwrites the oldest pending line once the limit is reached. Pending lines
// therefore never exceed the limit, however fast lines arrive and however
// long the GUI thread is busy, and after the records have grown to the limit
// adding a line allocates nothing (a text fits the buffer of the record it
// replaces). Not locked: the window guards it with its line lock.
#pragma once

#include <fx.h>

#include <cstddef>
#include <vector>

#include "messageline.h"

class CMessageLineQueue
{
public:
    // Appends a line; with nLimit lines pending the oldest goes. With a limit
    // of 0 nothing is kept.
    void Add(const char* pszText, size_t nLength, FX::FXColor nColor, size_t nLimit);
    size_t Size() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    // Line i of the pending ones, 0 the oldest.
    const CMessageLine& At(size_t i) const { return m_oSlots[(m_nHead + i) % m_oSlots.size()]; }
    // Forgets the pending lines; the records stay for reuse.
    void Clear();
    // Exchanges contents with another queue (records included), in constant time.
    void Swap(CMessageLineQueue& oOther);

private:
    std::vector<CMessageLine> m_oSlots;
    size_t m_nHead = 0;
    size_t m_nCount = 0;
};
