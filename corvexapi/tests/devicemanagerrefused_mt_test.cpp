// Device table in a fresh process: a refused connection reports handle -1 but
// uses its number up, so the next success gets handle 2.
#include <gtest/gtest.h>

#include "corvexsim.h"
#include "devicemanager.h"

TEST(DeviceTableFirstHandle, RefusedOpenUsesUpHandleOne)
{
    int32_t nHandle = 0;
    const int32_t nResult = OpenDevice(nHandle, "127.0.0.8", 2000, CCorvexClient::DEVICE_SPI, 0);
    EXPECT_TRUE(nResult == 0x20000 || nResult == 0x40000) << std::hex << nResult;
    EXPECT_EQ(nHandle, -1);
    EXPECT_EQ(FindDevice(1), nullptr);

    CCorvexSim oSim(CCorvexClient::DEVICE_SPI);
    ASSERT_EQ(oSim.Start("127.0.0.8", 5002), 0);
    ASSERT_EQ(OpenDevice(nHandle, "127.0.0.8", 2000, CCorvexClient::DEVICE_SPI, 0), 0);
    EXPECT_EQ(nHandle, 2);
    EXPECT_EQ(CloseDevice(2), 0);
}
