-- Drives a CAN gateway port through the script functions, as the C program
-- of these tests does through the shared library: opens a handle, switches
-- the port to loop back, writes a frame, receives it through a named
-- function, reads an error text and closes. ADDRESS names the gateway.
-- Returns "ok"; a failed step raises its error.
local rc, h = LS_CANOpenDevice(true, true, 0, ADDRESS, 5000)
assert(rc == 0 and h > 0, "LS_CANOpenDevice: " .. tostring(rc))

received = {}
function OnFrame(id, len, data, flags, handle, seconds, microseconds)
  received[#received + 1] = {id = id, len = len, data = data, handle = handle}
end
assert(LS_CANSetCallback(h, "OnFrame") == 0, "LS_CANSetCallback")

-- Mode 1, loop back: the gateway's bus hands written frames back.
assert(LS_CANSetGlobals(h, 250000, 1, false, false, false) == 0, "LS_CANSetGlobals")
assert(LS_CANWrite(h, 0x123, 3, {0x11, 0x22, 0x33}) == 0, "LS_CANWrite")

-- Named functions run whenever the script calls a script function.
for i = 1, 2000 do
  if #received > 0 then break end
  LS_Sleep(10)
end
assert(#received == 1, "no frame came back")
local frame = received[1]
assert(frame.id == 0x123 and frame.len == 3 and frame.handle == h, "the frame received differs")
assert(frame.data[1] == 0x11 and frame.data[2] == 0x22 and frame.data[3] == 0x33, "the data differ")

assert(LS_CANErrorMessage(0x224) == "CAN no valid baudrate", "LS_CANErrorMessage")
assert(LS_CANCloseDevice(h) == 0, "LS_CANCloseDevice")
assert(LS_CANCloseDevice(h) == 0x900000, "a closed handle")
return "ok"
