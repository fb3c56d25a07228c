// The CAN ports of a gateway as the network settings offer them: one row per
// port, with its list text and TCP port (CAN A at 5001, each further port
// 100 higher).
#pragma once

#include <cstdint>

class CCANPortTable
{
public:
    static constexpr int32_t ROW_COUNT = 8;
    static constexpr uint16_t DEFAULT_PORT = 5001;

    // The row's list text, untranslated; null outside 0 to 7.
    static const char* GetText(int32_t nIndex);
    // The row's TCP port; DEFAULT_PORT outside 0 to 7.
    static uint16_t GetPort(int32_t nIndex);
    // The first row with this port, or -1.
    static int32_t FindPort(int32_t nPort);
};
