// Where a connection puts its lines: the message window that shows it (or,
// in tests, a recorder). A connection holds one while a window is attached.
#pragma once

#include <fx.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

class CMessageLineSink
{
public:
    virtual ~CMessageLineSink() = default;

    // Any thread. The text (nLength bytes, no zero needed) is copied; the
    // group is the CAN identifier of a telegram line, -1 for other lines.
    virtual void AddLine(const char* pszText, size_t nLength, FX::FXColor nColor, int32_t nGroup) = 0;
    void AddLine(const char* pszText, FX::FXColor nColor, int32_t nGroup)
    {
        AddLine(pszText, pszText != nullptr ? std::strlen(pszText) : 0, nColor, nGroup);
    }

    // Any thread: a script error, shown by the window in a "Lua error" box
    // on the GUI thread. The text is copied.
    virtual void PostScriptError(const char* pszText) = 0;
    // Any thread: why the connection's data file failed, shown by the window
    // in an "Error" box on the GUI thread. The text is copied. A sink that
    // shows no boxes may leave it.
    virtual void PostDataFileError(const char*) {}
};
