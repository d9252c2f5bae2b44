-- dump.lua CHUNK: loads the Lua chunk CHUNK in an empty environment, runs
-- it, and prints what it made, one line per value, in an order and a form
-- that every Lua from 5.1 on and LuaJIT print alike: the globals it set,
-- then the fields of the table it returned, each as a path and a value,
-- sorted by key.  Numbers are printed with %.17g, which shows every double
-- exactly but not whether a number was an integer: Lua 5.3 and later read
-- 1 and 1.0 apart, the others do not.  A negative zero prints as -0.
-- A chunk that does not load or fails prints one line that says so, and
-- the status is 1.
local path = assert(arg and arg[1], "usage: dump.lua CHUNK")

local function read(name)
  local f = assert(io.open(name, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

local env = {}
local text = read(path)
local chunk, message
if setfenv then  -- Lua 5.1 and LuaJIT
  chunk, message = loadstring(text, "=" .. path)
  if chunk then setfenv(chunk, env) end
else
  chunk, message = load(text, "=" .. path, "t", env)
end
if not chunk then
  print("does not load")
  io.stderr:write(message, "\n")
  os.exit(1)
end
local ok, result = pcall(chunk)
if not ok then
  print("does not run")
  io.stderr:write(tostring(result), "\n")
  os.exit(1)
end

local function number(v)
  if v ~= v then return "nan" end
  if v == 0 then return 1 / v < 0 and "-0" or "0" end
  return string.format("%.17g", v)
end

local function quoted(s)
  return '"' .. s:gsub('[%c"\\\128-\255]', function(c) return string.format("\\%03d", c:byte()) end) .. '"'
end

local function scalar(v)
  local t = type(v)
  if t == "number" then return number(v) end
  if t == "string" then return quoted(v) end
  return tostring(v)
end

local order = { number = 1, string = 2, boolean = 3 }
local function before(a, b)
  local ta, tb = type(a), type(b)
  if ta ~= tb then return (order[ta] or 9) < (order[tb] or 9) end
  if ta == "number" or ta == "string" then return a < b end
  return tostring(a) < tostring(b)
end

local out = {}
local function walk(prefix, t)
  local keys = {}
  for k in pairs(t) do keys[#keys + 1] = k end
  table.sort(keys, before)
  if #keys == 0 then out[#out + 1] = prefix .. " = {}" end
  for _, k in ipairs(keys) do
    local name
    if type(k) == "string" and k:match("^[%a_][%w_]*$") then
      name = prefix == "" and k or prefix .. "." .. k
    else
      name = prefix .. "[" .. scalar(k) .. "]"
    end
    local v = t[k]
    if type(v) == "table" then
      walk(name, v)
    else
      out[#out + 1] = name .. " = " .. scalar(v)
    end
  end
end

walk("", env)
if type(result) == "table" then
  out[#out + 1] = "returned:"
  walk("", result)
elseif result ~= nil then
  out[#out + 1] = "returned: " .. scalar(result)
end
io.write(table.concat(out, "\n"), "\n")
