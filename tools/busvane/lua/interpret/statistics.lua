-- Interpreter script: one row per identifier with its count, its mean
-- period and its last data bytes. Best seen in the grouped view
-- ("grouped, last value"), where each identifier keeps one row.
--
-- Rows of extended identifiers are light blue, of remote frames light
-- yellow, of sent telegrams pale green.

local seen = {}

local function seconds(time)
  return time[1] + time[2] / 1000000
end

local function hex(length, data)
  local parts = {}
  for i = 1, length do
    parts[i] = string.format("%02X", data[i])
  end
  return table.concat(parts, " ")
end

function interpret(handle, id, length, data, flags, received, time)
  local now = seconds(time)
  local entry = seen[id]
  if entry == nil then
    entry = {count = 0, first = now}
    seen[id] = entry
  end
  entry.count = entry.count + 1
  local period = "-"
  if entry.count > 1 then
    period = string.format("%.3f s", (now - entry.first) / (entry.count - 1))
  end
  local colour = "White"
  if not received then
    colour = "PaleGreen"
  elseif math.floor(flags / 2) % 2 == 1 then
    colour = "LightYellow"
  elseif flags % 2 == 1 then
    colour = "LightBlue"
  end
  LS_AddMessageToQueue(handle, string.format("0x%08X  count %8d  period %12s  [%d] %s", id, entry.count, period,
                                             length, hex(length, data)), colour, id)
end
