// Fuzz target: reading time stamps and time spans from arbitrary text in
// every format, and writing what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ludlocaltime.h"
#include "ludtime.h"
#include "ludtimespan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
    {
        return 0;
    }
    // First byte picks the format (a few indexes beyond the valid ones too).
    const int nFormat = static_cast<int>(pData[0] % 16) - 1;
    const std::string strText(reinterpret_cast<const char*>(pData + 1), nSize - 1);

    CLudTime oTime;
    FromString(oTime, strText, nFormat);
    ToString(oTime, nFormat);

    CLudLocalTime oLocal(strText, nFormat, static_cast<int32_t>(pData[0]) - 128);
    ToString(oLocal, nFormat);
    oLocal.Add(1, 2, 3, 4, 5, 6, 7);
    oLocal.Truncate(nFormat % 8);

    CLudTimeSpan oSpan;
    FromString(oSpan, strText, nFormat % 10);
    ToString(oSpan, nFormat % 10);
    (oSpan * 1000003).ToString();
    return 0;
}
