-- Send script: a counting frame every 100 ms through the connection.
--
-- Identifier 0x100, eight data bytes that count up as one little-endian
-- number (byte 1 lowest). Sends COUNT frames, then ends; closing the send
-- dialog ends it earlier. The counter is global, so a further
-- "Start LUA Send" in the same dialog goes on where the last run stopped.

IDENTIFIER = 0x100
PERIOD_MS = 100
COUNT = 600

counter = {0, 0, 0, 0, 0, 0, 0, 0}

local function countUp(bytes)
  for i = 1, 8 do
    bytes[i] = (bytes[i] + 1) % 256
    if bytes[i] ~= 0 then
      return
    end
  end
end

function runsend(handle)
  for _ = 1, COUNT do
    local rc = LS_CANWrite(handle, IDENTIFIER, 8, counter)
    if rc ~= 0 then
      print("counter.lua: the frame could not be sent: " .. LS_CANErrorMessage(rc))
      return
    end
    countUp(counter)
    LS_Sleep(PERIOD_MS)
  end
end
