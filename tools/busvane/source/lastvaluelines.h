// The grouped message window's lines: the last line of every group (a
// telegram's CAN identifier; -1 for every line without one), as the
// receiving threads add them (CLastValueLines, under the window's line lock)
// and as the list shows them (CLastValueRows, GUI thread only), highest
// group on top.
//
// Notes: a line that replaces its group's line only marks the group
// changed; an update copies just the changed groups into the rows (into
// buffers they already own), so the lock is held for the changes alone and
// the list touches only rows whose text changed. Only a new group makes
// the list be laid out anew.
#pragma once

#include <fx.h>

#include <cstdint>
#include <map>
#include <vector>

#include "messageline.h"

class CLastValueRows;

class CLastValueLines
{
public:
    // Replaces the group's line, or enters the group.
    void Add(const char* pszText, size_t nLength, FX::FXColor nColor, int32_t nGroup);
    // Copies the groups changed since the last call into the rows.
    void MoveChangesTo(CLastValueRows& oRows);
    void Clear();
    size_t GetGroupCount() const { return m_oGroups.size(); }

private:
    struct SRecord
    {
        CMessageLine m_oLine;
        bool m_bChanged = false;
    };

    std::map<int32_t, SRecord> m_oGroups;
    // Groups whose m_bChanged is set, each once.
    std::vector<int32_t> m_oChanged;
};

class CLastValueRows
{
public:
    struct SRow
    {
        int32_t m_nGroup;
        CMessageLine m_oLine;
    };

    // Row 0 is the top one (the highest group).
    size_t Size() const { return m_oRows.size(); }
    const SRow& At(size_t nRow) const { return m_oRows[nRow]; }
    // True when a group was added since the last Acknowledge: the whole
    // list must be filled anew.
    bool IsLayoutChanged() const { return m_bLayoutChanged; }
    // Rows whose line changed since the last Acknowledge (valid while the
    // layout did not change).
    const std::vector<size_t>& GetChangedRows() const { return m_oChangedRows; }
    void Acknowledge();
    void Clear();

private:
    friend class CLastValueLines;
    // Replaces a group's line in place, or keeps a new group for InsertNewRows.
    void Set(int32_t nGroup, const CMessageLine& oLine);
    // Puts the new groups of a batch in their places.
    void InsertNewRows();

    std::vector<SRow> m_oRows;
    std::vector<SRow> m_oNewRows;
    std::vector<size_t> m_oChangedRows;
    bool m_bLayoutChanged = false;
};
