-- Interpreter script: sends telegrams from the interpreter.
--
-- Shows every telegram in a short form and, after every STATUS_EVERY
-- received telegrams, sends a status telegram on STATUS_ID through the
-- connection: bytes 1 to 4 hold the number of telegrams received so far and
-- bytes 5 and 6 the number of identifiers seen (both little-endian). Each
-- status telegram gets a line of its own in another colour.
--
-- Telegrams that a script sends with LS_SendTelegram are not handed to
-- interpret again; telegrams of the send dialogs are, with received false.

STATUS_ID = 0x7E0
STATUS_EVERY = 100

local received_count = 0
local identifiers = {}
local identifier_count = 0

-- value as count little-endian bytes into bytes, from index first on.
local function put(bytes, first, count, value)
  for i = first, first + count - 1 do
    bytes[i] = value % 256
    value = math.floor(value / 256)
  end
end

local function hex(length, data)
  local parts = {}
  for i = 1, length do
    parts[i] = string.format("%02X", data[i])
  end
  return table.concat(parts, " ")
end

function interpret(handle, id, length, data, flags, received)
  local kind = flags % 2 == 1 and "ext" or "std"
  LS_AddMessageToQueue(handle, string.format("%s 0x%08X %s [%d] %s", received and "rx" or "tx", id, kind, length,
                                             hex(length, data)), "White", id)
  if not received then
    return
  end
  received_count = received_count + 1
  if not identifiers[id] then
    identifiers[id] = true
    identifier_count = identifier_count + 1
  end
  if received_count % STATUS_EVERY == 0 then
    local status = {}
    put(status, 1, 4, received_count)
    put(status, 5, 2, identifier_count)
    LS_SendTelegram(handle, STATUS_ID, 0, 6, status)
    LS_AddMessageToQueue(handle, string.format("status sent on 0x%03X: %d telegrams, %d identifiers", STATUS_ID,
                                               received_count, identifier_count), "PaleGreen", STATUS_ID)
  end
end
