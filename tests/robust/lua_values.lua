-- lua_values.lua VESK2LUA: converts each input of the table below and loads
-- the Lua chunk, then checks the values it declares: keys that Lua reserves,
-- single-quoted strings with backslashes and double quotes, line breaks in
-- strings, double-quoted escapes, and every number form of the tokenizer.
local v2l = assert(arg[1], "usage: lua_values.lua VESK2LUA")

local reserved = { "and", "break", "do", "else", "elseif", "end", "false", "for", "function",
  "goto", "if", "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while" }

local function is_float(v, want)
  return math.type(v) == "float" and v == want
end

local function is_integer(v, want)
  return math.type(v) == "integer" and v == want
end

local function is_negative_zero(v)
  return math.type(v) == "float" and v == 0 and 1 / v < 0
end

local cases = {}
-- warnings: the obsolete-comment lines expected; missing: the lines that
-- report a struct value with fewer values than fields.
local function case(name, input, check, warnings, missing)
  cases[#cases + 1] = { name = name, input = input, check = check, warnings = warnings or 0, missing = missing or 0 }
end

-- Every reserved word as a variable, as a field of a member block, and as a
-- field copied from a class.
do
  local def, data, fields, values = {}, {}, {}, {}
  for i, w in ipairs(reserved) do
    def[#def + 1] = w .. " : int"
    data[#data + 1] = w .. " : " .. i
    fields[#fields + 1] = w .. " : int"
    values[#values + 1] = tostring(100 + i)
  end
  local input = "def {\n" .. table.concat(def, "\n")
    .. "\nblock : { " .. table.concat(fields, " ") .. " }"
    .. "\nclass K : { " .. table.concat(fields, " ") .. " }\nk : K\nlist[] : K\n}\n"
    .. "data {\n" .. table.concat(data, "\n")
    .. "\nblock : { " .. table.concat(values, " ") .. " }"
    .. "\nk : { " .. table.concat(values, " ") .. " }"
    .. "\nlist : [ { 1 2 } { 3 } ]\n}\n"
  case("reserved words as keys", input, function(env)
    for i, w in ipairs(reserved) do
      assert(is_integer(env.data[w], i), "data." .. w)
      assert(is_integer(env.data.block[w], 100 + i), "data.block." .. w)
      assert(is_integer(env.data.k[w], 100 + i), "data.k." .. w)
    end
    assert(env.data.list[1]["and"] == 1 and env.data.list[1]["break"] == 2, "list[1]")
    assert(env.data.list[2]["and"] == 3 and env.data.list[2]["break"] == nil, "list[2]")
  end, 0, 2)
end

case("reserved words in header and record data",
  "def { until : int }\nheader { def { while : int } data { while : 4 } }\n"
    .. "record \"r\" { data { until : 5 } }\n",
  function(env)
    assert(env.header.data["while"] == 4, "header.data.while")
    assert(env.record.r.data["until"] == 5, "record.r.data.until")
  end)

case("a reserved word as the name written after a comment identifier",
  "def { hp : int }\ndata { hp end : 10 }\n",
  function(env)
    assert(env.data["end"] == 10 and env.data.hp == nil, "data.end")
  end, 1)

case("single-quoted strings take backslash and double quote literally",
  "def { s : string t : string u : string v : string w : string p : { a : string } l[] : string }\n"
    .. "data {\n"
    .. "s : 'C:\\data'\n"
    .. "t : 'say \"hi\"'\n"
    .. "u : 'ends in \\'\n"
    .. "v : '\\\"'\n"
    .. "w : '\\n is no line feed'\n"
    .. "p : { 'a\\b\"c' }\n"
    .. "l : [ 'x\\' '\"' ]\n"
    .. "}\n"
    .. "record 'C:\\r' { data { s : 'q' } }\n",
  function(env)
    assert(env.data.s == 'C:\\data', "s")
    assert(env.data.t == 'say "hi"', "t")
    assert(env.data.u == 'ends in \\', "u")
    assert(env.data.v == '\\"', "v")
    assert(env.data.w == '\\n is no line feed', "w")
    assert(env.data.p.a == 'a\\b"c', "p.a")
    assert(env.data.l[1] == 'x\\' and env.data.l[2] == '"' and #env.data.l == 2, "l")
    assert(env.record['C:\\r'].data.s == 'q', "record name")
  end)

case("raw line feeds and carriage returns inside strings",
  "def { a : string b : string c : string d : string e : string l[] : string }\n"
    .. "data {\n"
    .. "a : 'one\ntwo'\n"
    .. "b : 'cr\rlf\r\n'\n"
    .. "c : \"one\ntwo\"\n"
    .. "d : \"\r\n\n\r\"\n"
    .. "e : \"tab\\tand\nline\"\n"
    .. "l : [ '\n' \"\r\" ]\n"
    .. "}\n",
  function(env)
    assert(env.data.a == "one\ntwo", "a")
    assert(env.data.b == "cr\rlf\r\n", "b")
    assert(env.data.c == "one\ntwo", "c")
    assert(env.data.d == "\r\n\n\r", "d")
    assert(env.data.e == "tab\tand\nline", "e")
    assert(env.data.l[1] == "\n" and env.data.l[2] == "\r", "l")
  end)

case("double-quoted strings keep their escapes",
  "def { a : string b : string c : string d : string e : string f : string g : string }\n"
    .. "data {\n"
    .. "a : \"a\\tb\\\"c\\\\d\"\n"
    .. "b : \"\\65\\x42\\u{43}\\z   D\"\n"
    .. "c : \"cont\\\ninued\"\n"          -- backslash and a raw line feed
    .. "d : \"cont\\\r\ninued\"\n"        -- backslash, carriage return, line feed
    .. "e : \"two\\\n\nbreaks\"\n"        -- an escaped line feed, then a raw one
    .. "f : \"back\\\\\nslash\"\n"        -- an escaped backslash, then a raw line feed
    .. "g : \"'single'\"\n"
    .. "}\n",
  function(env)
    assert(env.data.a == "a\tb\"c\\d", "a")
    assert(env.data.b == "ABCD", "b")
    assert(env.data.c == "cont\ninued", "c")
    assert(env.data.d == "cont\ninued", "d")
    assert(env.data.e == "two\n\nbreaks", "e")
    assert(env.data.f == "back\\\nslash", "f")
    assert(env.data.g == "'single'", "g")
  end)

-- Number forms: the text in the input, and the value Lua must read.
local numbers = {
  { "+7", is_integer, 7 }, { "-7", is_integer, -7 }, { "+0", is_integer, 0 }, { "-0", is_integer, 0 },
  { "12", is_integer, 12 }, { "+.", is_float, 0.0 }, { "-.", is_negative_zero },
  { "+.5", is_float, 0.5 }, { "-.25", is_float, -0.25 }, { ".5", is_float, 0.5 },
  { "-.e+1", is_negative_zero }, { "+.e-", is_float, 0.0 }, { ".E+2", is_float, 0.0 },
  { "1e+", is_float, 1.0 }, { "1.5e-", is_float, 1.5 }, { "5.e+", is_float, 5.0 },
  { "-5.E-", is_float, -5.0 }, { "+1.5E+3", is_float, 1500.0 }, { "2e-1", is_float, 0.2 },
  { "0.", is_float, 0.0 }, { "5.", is_float, 5.0 }, { "-0.5e+1", is_float, -5.0 },
}
do
  local def, data, list, fields, values = {}, {}, {}, {}, {}
  for i, n in ipairs(numbers) do
    def[#def + 1] = "n" .. i .. " : float"
    data[#data + 1] = "n" .. i .. " : " .. n[1]
    list[#list + 1] = n[1]
    fields[#fields + 1] = "f" .. i .. " : float"
  end
  local input = "def {\n" .. table.concat(def, "\n") .. "\nl[] : float\ns : { " .. table.concat(fields, " ")
    .. " }\n}\ndata {\n" .. table.concat(data, "\n") .. "\nl : [ " .. table.concat(list, " ")
    .. " ]\ns : { " .. table.concat(list, " ") .. " }\n}\n"
  case("number forms", input, function(env)
    for i, n in ipairs(numbers) do
      local check, want = n[2], n[3]
      assert(check(env.data["n" .. i], want), "variable " .. n[1] .. " reads " .. tostring(env.data["n" .. i]))
      assert(check(env.data.l[i], want), "element " .. n[1] .. " reads " .. tostring(env.data.l[i]))
      assert(check(env.data.s["f" .. i], want), "field " .. n[1] .. " reads " .. tostring(env.data.s["f" .. i]))
    end
    assert(#env.data.l == #numbers, "array length")
  end)
end

-- Running the converter.
local dir = os.tmpname()
os.remove(dir)
assert(os.execute("mkdir '" .. dir .. "'"))
local function quote(s) return "'" .. s:gsub("'", "'\\''") .. "'" end

local function read(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("a")
  f:close()
  return s
end

local failures = 0
for i, c in ipairs(cases) do
  local input, output, errors = dir .. "/in" .. i .. ".vesk", dir .. "/out" .. i .. ".lua", dir .. "/err" .. i
  local f = assert(io.open(input, "wb"))
  f:write(c.input)
  f:close()
  local ok, how, code = os.execute(quote(v2l) .. " " .. quote(input) .. " " .. quote(output) .. " 2>" .. quote(errors))
  local err = read(errors):gsub("[^\n]*: note: [^\n]*\n", "")  -- the place that follows a fixed line
  local missing
  err, missing = err:gsub("[^\n]*: warning: an element of `list' is a K %(a struct of 22 fields%), found %d values?: `[a-z]*' is missing\n", "")
  local _, warnings = err:gsub("warning: obsolete style comment was found%.\n", "")
  local problem
  if not ok then
    problem = "vesk2lua ended by " .. how .. " " .. tostring(code) .. ": " .. err
  elseif warnings ~= c.warnings or missing ~= c.missing or #err ~= warnings * #"warning: obsolete style comment was found.\n" then
    problem = "unexpected standard error: " .. err
  else
    local env = {}
    local chunk, message = load(read(output), "=" .. c.name, "t", env)
    if not chunk then
      problem = "the output does not load: " .. message
    else
      local ran, e = pcall(chunk)
      if not ran then
        problem = "the output does not run: " .. tostring(e)
      else
        local checked, e2 = pcall(c.check, env)
        if not checked then problem = "wrong value: " .. tostring(e2) end
      end
    end
  end
  if problem then
    failures = failures + 1
    io.stderr:write("FAIL: ", c.name, ": ", problem, "\n")
  else
    print("ok: " .. c.name)
  end
end
os.execute("rm -rf " .. quote(dir))
if failures > 0 then os.exit(1) end
