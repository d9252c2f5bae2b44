-- dump.lua CHUNK [CHECK]: loads the Lua chunk CHUNK in an empty environment,
-- runs it, and prints what it made, one line per value, in an order and a form
-- that every Lua from 5.1 on and LuaJIT print alike: the globals it set,
-- then the fields of the table it returned, each as a path and a value,
-- sorted by key.  Numbers are printed with %.17g, which shows every double
-- exactly but not whether a number was an integer: Lua 5.3 and later read
-- 1 and 1.0 apart, the others do not.  A negative zero prints as -0.
-- A chunk that does not load or fails prints one line that says so, and
-- the status is 1.  With CHECK, the Lua file CHECK runs instead of the
-- dump, with the chunk's environment as its own (so that `data' is the
-- chunk's data), and "checked" is printed when it raised no error.
local path = assert(arg and arg[1], "usage: dump.lua CHUNK [CHECK]")
local check = arg[2]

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

if check then
  local f = assert(loadfile(check))
  if setfenv then setfenv(f, env) else f = assert(load(read(check), "=" .. check, "t", env)) end
  env.result = result
  setmetatable(env, { __index = _G })
  f()
  print("checked")
  os.exit(0)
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

local write = io.write
local function walk(prefix, t)
  -- The keys 1 to n of a sequence come in order; only the others are sorted.
  local keys, n = {}, #t
  for k in pairs(t) do
    if type(k) ~= "number" or k < 1 or k > n or k % 1 ~= 0 then keys[#keys + 1] = k end
  end
  table.sort(keys, before)
  local sequence = {}
  for i = 1, n do sequence[i] = i end
  for _, k in ipairs(keys) do sequence[#sequence + 1] = k end
  keys = sequence
  if #keys == 0 and prefix ~= "" then write(prefix, " = {}\n") end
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
      write(name, " = ", scalar(v), "\n")
    end
  end
end

walk("", env)
if type(result) == "table" then
  write("returned:\n")
  walk("", result)
elseif result ~= nil then
  write("returned: ", scalar(result), "\n")
end
