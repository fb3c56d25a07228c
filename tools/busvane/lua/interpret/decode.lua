-- Interpreter script: shows only the chosen identifiers, each with its
-- signal decoded into a value with its unit.
--
-- Every telegram of the connection comes to interpret; the window shows
-- only the lines the script adds with LS_AddMessageToQueue. SIGNALS names
-- the identifiers to show and where their value lies in the data bytes;
-- every other telegram is left out. Each line is grouped by its
-- identifier, so the grouped view keeps one row per identifier with its
-- newest value.
--
-- Change SIGNALS to the messages of your bus. The entries below suit the
-- stand-in gateway's traffic (identifiers counting up from 0x100, the data
-- bytes carrying the frame number, little-endian).

-- first and last: data bytes (1 to 8) of an unsigned little-endian value;
-- value = raw * factor + offset.
SIGNALS = {
  [0x100] = {name = "Frame counter",       first = 1, last = 4, factor = 1,     offset = 0,   unit = ""},
  [0x200] = {name = "Engine speed",        first = 1, last = 2, factor = 0.25,  offset = 0,   unit = "rpm"},
  [0x300] = {name = "Vehicle speed",       first = 1, last = 2, factor = 0.01,  offset = 0,   unit = "km/h"},
  [0x400] = {name = "Coolant temperature", first = 1, last = 1, factor = 1,     offset = -40, unit = "degC"},
  [0x500] = {name = "Battery voltage",     first = 1, last = 2, factor = 0.001, offset = 0,   unit = "V"},
  [0x600] = {name = "Fuel level",          first = 1, last = 1, factor = 0.4,   offset = 0,   unit = "%"},
  [0x700] = {name = "Odometer",            first = 1, last = 3, factor = 0.1,   offset = 0,   unit = "km"},
  [0x000] = {name = "Network management",  first = 1, last = 1, factor = 1,     offset = 0,   unit = ""},
}

local announced = false

local function unsigned(data, first, last)
  local value = 0
  for i = last, first, -1 do
    value = value * 256 + data[i]
  end
  return value
end

local function chosen()
  local ids = {}
  for id in pairs(SIGNALS) do
    ids[#ids + 1] = id
  end
  table.sort(ids)
  for i, id in ipairs(ids) do
    ids[i] = string.format("0x%03X", id)
  end
  return table.concat(ids, ", ")
end

function interpret(handle, id, length, data, flags, received, time)
  if not announced then
    announced = true
    LS_AddMessageToQueue(handle, "decode.lua: showing " .. chosen() .. "; other identifiers are left out")
  end
  local signal = SIGNALS[id]
  if signal == nil or flags % 2 == 1 then
    return  -- not chosen, or an extended identifier
  end
  local clock = os.date("%H:%M:%S", time[1]) .. string.format(".%03d", math.floor(time[2] / 1000))
  local text
  if length < signal.last then
    text = string.format("(%d data bytes, too few)", length)
  else
    local value = unsigned(data, signal.first, signal.last) * signal.factor + signal.offset
    text = string.format("%12.2f", value)
    if signal.unit ~= "" then
      text = text .. " " .. signal.unit
    end
  end
  local direction = received and "" or "  (sent)"
  LS_AddMessageToQueue(handle, string.format("%s  0x%03X  %-20s %s%s", clock, id, signal.name, text, direction),
                       "White", id)
end
