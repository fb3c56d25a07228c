// Debug allocation and the source-file tail of trace texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ludinfinite.h"
#include "ludnew.h"
#include "ludtracesite.h"

namespace
{
struct CProbe
{
    explicit CProbe(int n) : m_n(n) {}
    int m_n;
};

struct CThrows
{
    CThrows() { throw 42; }
};
}  // namespace

TEST(LudNew, RecordsFileAndLineAndDeletesWithPlainDelete)
{
    CProbe* poProbe = LUD_NEW CProbe(5);
    // The allocation sits on the line just above, so subtracting one gives the line LUD_NEW must
    // have recorded; putting any line between the two breaks the check.
    const int nLine = __LINE__ - 1;
    EXPECT_EQ(poProbe->m_n, 5);
    EXPECT_EQ(std::string(LudBaseName(LudLastAllocFile())), "debugalloc_test.cpp");
    EXPECT_EQ(LudLastAllocLine(), nLine);
    // Plain delete and delete[] release what LUD_NEW gave, so debug allocations pair with the
    // ordinary operators.
    delete poProbe;
    char* pBuffer = LUD_NEW char[16];
    pBuffer[15] = 'x';
    delete[] pBuffer;
}

TEST(LudNew, ThrowingConstructorFreesMemory)
{
    // ASan's leak check fails the run if the matching placement delete is missing.
    EXPECT_THROW({ CThrows* p = LUD_NEW CThrows; delete p; }, int);
}

TEST(LudBaseName, StripsDirectories)
{
    struct Case
    {
        const char* pszPath;
        const char* pszBase;
    };
    // A backslash also splits, and a path ending in a separator, like an empty path, gives an
    // empty name.
    const Case kCases[] = {
        {"/a/b/c.cpp", "c.cpp"}, {"c.cpp", "c.cpp"}, {"a\\b.cpp", "b.cpp"}, {"dir/", ""}, {"", ""},
    };
    for (const Case& c : kCases)
    {
        EXPECT_STREQ(LudBaseName(c.pszPath), c.pszBase);
    }
    static_assert(LUD_INFINITE == 0xFFFFFFFFu, "one infinite wait value");
}
