// Device table in a fresh process: the first open that succeeds gets handle 1.
#include <gtest/gtest.h>

#include "corvexclienti2c.h"
#include "corvexsim.h"
#include "devicemanager.h"

TEST(DeviceTableFirstHandle, FirstSuccessfulOpenGetsHandleOne)
{
    CCorvexSim oSim(CCorvexClient::DEVICE_I2C);
    ASSERT_EQ(oSim.Start("127.0.0.7", 5000), 0);
    int32_t nHandle = 0;
    ASSERT_EQ(OpenDevice(nHandle, "127.0.0.7", 2000, CCorvexClient::DEVICE_I2C, 0, CLudTCPIPBase::SOCKET_TCP), 0);
    EXPECT_EQ(nHandle, 1);
    CDeviceEntry* poEntry = FindDevice(1);
    ASSERT_NE(poEntry, nullptr);
    EXPECT_NE(dynamic_cast<CCorvexClientI2C*>(poEntry->m_poClient), nullptr);
    EXPECT_EQ(CloseDevice(1), 0);
}
