-- Send script: reads the device type of a CANopen node by SDO and prints it.
--
-- Object 0x1000, subindex 0, of node NODE, read with an expedited SDO upload
-- through the gateway's CANopen master (switched on first when it is off).
-- The result goes to the program's standard output.

NODE = 2
TIMEOUT_MS = 1000

local function report(text)
  print("devicetype.lua: node " .. NODE .. ": " .. text)
end

-- Switches the gateway's CANopen master on; true when it is on.
local function canopenOn(handle)
  local rc, config = LS_CANopenGetConfig(handle)
  if rc == 0 and config ~= 1 then
    -- On the program's own connection the result also says that script
    -- callbacks cannot be installed there; the mode is read back instead.
    LS_CANopenSetConfig(handle, 1)
    rc, config = LS_CANopenGetConfig(handle)
  end
  if rc ~= 0 then
    report("the CANopen master cannot be used: " .. LS_CANErrorMessage(rc))
    return false
  end
  if config ~= 1 then
    report("the CANopen master could not be switched on")
    return false
  end
  return true
end

function runsend(handle)
  if not canopenOn(handle) then
    return
  end
  local rc, _, value = LS_CANopenSendSDORead(handle, NODE, 0x1000, 0, TIMEOUT_MS)
  if rc ~= 0 then
    report("no device type: " .. LS_CANErrorMessage(rc))
    return
  end
  if value < 0 then
    value = value + 2 ^ 32
  end
  report(string.format("device type 0x%08X (profile %d, additional information 0x%04X)", value, value % 65536,
    math.floor(value / 65536)))
end
