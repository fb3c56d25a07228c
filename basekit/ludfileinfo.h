// Times, size and attribute bits of a file or directory (GetFileInfo).
//
// Notes: Linux keeps no attribute word, so the bits are derived: read-only
// when the owner may not write, hidden for a name that begins with a dot,
// directory for a directory; the other bits stay clear. Times are UTC with
// 10 ns resolution; the creation time is the birth time where the file
// system keeps one, else the last write time. Symbolic links are followed.
#pragma once

#include <cstdint>

#include "ludtime.h"

constexpr uint32_t LUD_FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t LUD_FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t LUD_FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr uint32_t LUD_FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t LUD_FILE_ATTRIBUTE_ARCHIVE = 0x20;

struct CLudFileInfo
{
    CLudTime m_oCreationTime;
    CLudTime m_oLastWriteTime;
    CLudTime m_oLastAccessTime;
    // Bytes of a file; 0 for a directory.
    uint64_t m_nSize = 0;
    uint32_t m_nAttributes = 0;
};

// False when the path names nothing; oInfo is then left as it was.
bool GetFileInfo(const char* pszPath, CLudFileInfo& oInfo);
