-- One step of one case of the Ardour stage, run by ardour7-lua (headless
-- Ardour on its Dummy backend):
--
--   ardour7-lua zq2-session.lua CASE STEP FORMAT DIR BUNDLE
--
--   CASE    params | learn | reload | group
--   STEP    first: a new session, then save it; again: load the saved one
--   FORMAT  LV2 | VST3
--   DIR     the case's own folder (the session and the notes the first step
--           leaves for the second)
--   BUNDLE  the bundle the plug-in must be loaded from
--
-- Prints a line per check and, last, "ZQ2 RESULT PASS" or "ZQ2 RESULT FAIL";
-- anything else (a crash, a hang cut short) counts as a failure.

local caseName, step, format, dir, bundle = arg[1], arg[2], arg[3], arg[4], arg[5]
assert (caseName and step and format and dir and bundle, "usage: CASE STEP FORMAT DIR BUNDLE")

local lv2Uri = "https://vesk-audio.invalid/plugins/zq-2"
local sessionDir = dir .. "/session"
local sessionName = "zq2"
local notesFile = dir .. "/notes.lua"
local sampleRate = 48000

-- The parameters in their own units. A switch or choice is a range of whole
-- numbers; the host's range (LV2: the same, VST3: 0..1 or 0..steps) is read
-- from the host and mapped linearly.
local params = {
	{ id = "learn",      name = "Learn",          min = 0,    max = 1,  whole = true },
	{ id = "gravity",    name = "Gravity",        min = -50,  max = 50 },
	{ id = "pivot",      name = "Pivot",          min = 20,   max = 500 },
	{ id = "autogain",   name = "Auto-Gain",      min = 0,    max = 1,  whole = true },
	{ id = "volume",     name = "Output",         min = -24,  max = 24 },
	{ id = "slope",      name = "Slope",          min = 0.1,  max = 2 },
	{ id = "role",       name = "Role",           min = 0,    max = 1,  whole = true },
	{ id = "group",      name = "Group",          min = 1,    max = 4,  whole = true },
	{ id = "gain",       name = "Gain",           min = -24,  max = 24 },
	{ id = "hpf_freq",   name = "Sub Cut",        min = 0,    max = 100 },
	{ id = "hpf_on",     name = "HPF On",         min = 0,    max = 1,  whole = true },
	{ id = "dyn_on",     name = "Dyn In",         min = 0,    max = 1,  whole = true },
	{ id = "dyn_thresh", name = "Threshold",      min = -60,  max = 0 },
	{ id = "sc_ratio",   name = "Ratio",          min = 1,    max = 10 },
	{ id = "drive_algo", name = "Drive Type",     min = 0,    max = 3,  whole = true },
	{ id = "os_factor",  name = "Oversampling",   min = 0,    max = 2,  whole = true },
	{ id = "sc_focus",   name = "SC Focus",       min = 0.5,  max = 4 },
	{ id = "tp_safe",    name = "True-Peak Safe", min = 0,    max = 1,  whole = true },
	{ id = "tp_ceiling", name = "TP Ceiling",     min = -3,   max = 0 },
}
-- Role and Group are not automatable: Ardour leaves such a VST3 parameter
-- out altogether (an LV2 port keeps its control), so the VST3 cases do
-- without them and check that they are gone.
local notAutomatable = { role = "Role", group = "Group" }
if format == "VST3" then
	local kept = {}
	for _, p in ipairs (params) do
		if not notAutomatable[p.id] then kept[#kept + 1] = p end
	end
	params = kept
end
local byId = {}
for _, p in ipairs (params) do byId[p.id] = p end

---------------------------------------------------------------------------
-- Reporting

local failures = 0

local function check (ok, what)
	if ok then
		print ("  ok: " .. what)
	else
		failures = failures + 1
		print ("  NOT OK: " .. what)
	end
	return ok
end

local function finish ()
	if Session then
		close_session ()
	end
	print (failures == 0 and "ZQ2 RESULT PASS" or "ZQ2 RESULT FAIL")
end

-- Stops the step at a failure that leaves nothing further to check.
local function abort (what)
	check (false, what)
	finish ()
	error ("stopped: " .. what, 0)
end

local function fmt (v)
	return v == nil and "nil" or string.format ("%.4g", v)
end

-- Values are compared in the parameter's units: whole ones exactly,
-- continuous ones within less than the plug-in's 0.01 step (it keeps them on
-- that grid; VST3 carries them normalised in single precision).
local function same (p, a, b)
	if a == nil or b == nil then return false end
	if p.whole then return math.floor (a + 0.5) == math.floor (b + 0.5) end
	return math.abs (a - b) <= 0.006
end

-- Passes when nothing was found wrong; else names what was.
local function checkNone (wrong, what)
	return check (#wrong == 0, what .. (#wrong > 0 and (": " .. table.concat (wrong, ", ")) or ""))
end

---------------------------------------------------------------------------
-- Engine, session, track

local function startEngine ()
	if not AudioEngine:set_backend ("None (Dummy)", "", "") then
		abort ("the Dummy backend starts")
	end
	-- The track's own generator is its input; the backend's ports stay silent.
	AudioEngine:set_device_name ("Silence")
end

local function blockSize () return Session:get_block_size () end

-- Lets the engine run for the given seconds of audio. The Dummy backend runs
-- in real time; on a busy machine a cycle can take longer, so the wall-clock
-- limit is generous.
local function runAudio (seconds)
	local cycles = math.ceil (seconds * sampleRate / blockSize ())
	if not ARDOUR.LuaAPI.wait_for_process_callback (cycles, math.floor (seconds * 4000) + 20000) then
		abort (string.format ("the engine runs %.1f s of audio", seconds))
	end
end

local function roll ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 100 do
		runAudio (0.1)
		if Session:transport_rolling () then return end
	end
	abort ("the transport rolls")
end

local function ourPluginInfo ()
	local found = {}
	for pi in ARDOUR.LuaAPI.list_plugins ():iter () do
		if format == "LV2" and pi.type == ARDOUR.PluginType.LV2 and pi.unique_id == lv2Uri then
			table.insert (found, pi)
		elseif format == "VST3" and pi.type == ARDOUR.PluginType.VST3 and pi.name == "ZQ-2" then
			table.insert (found, pi)
		end
	end
	if #found ~= 1 then
		abort (string.format ("Ardour lists ZQ-2 (%s) once, listed %d times", format, #found))
	end
	-- Ardour names no path for an LV2 plug-in; LV2_PATH holds only the copy.
	local path = found[1].path
	if format == "VST3" and path:sub (1, #bundle) ~= bundle then
		abort ("Ardour loads ZQ-2 from " .. bundle .. ", not from " .. path)
	end
	return found[1]
end

-- Maps each parameter to Ardour's index for it (the n-th control parameter,
-- as set_processor_param counts) and the host's range, by the name the
-- plug-in gives it.
local function mapParameters (proc)
	local plugin = proc:to_insert ():plugin (0)
	local map = {}
	local n = 0
	while true do
		local cid, refs = plugin:nth_parameter (n, false)
		if not refs[2] then break end
		if plugin:parameter_is_input (cid) then
			local _, d = plugin:get_parameter_descriptor (cid, ARDOUR.ParameterDescriptor ())
			local label = plugin:parameter_label (cid)
			for _, p in ipairs (params) do
				if label == p.name or label == p.id then
					map[p.id] = { index = n, lower = d[2].lower, upper = d[2].upper }
				end
			end
			if format == "VST3" then
				for id, name in pairs (notAutomatable) do
					if label == name or label == id then
						abort ("Ardour leaves out the VST3's " .. name .. ", which is not automatable")
					end
				end
			end
		end
		n = n + 1
	end
	for _, p in ipairs (params) do
		if not map[p.id] then
			abort ("Ardour shows the parameter " .. p.name)
		end
	end
	return map
end

-- A value in the host's range as the parameter's own.
local function fromHost (p, m, v)
	if v == nil then return nil end
	return p.min + (v - m.lower) / (m.upper - m.lower) * (p.max - p.min)
end

local Plug = {}
Plug.__index = Plug

function Plug:get (id)
	local v, refs = ARDOUR.LuaAPI.get_processor_param (self.proc, self.map[id].index, true)
	if not refs[3] then return nil end
	return fromHost (byId[id], self.map[id], v)
end

function Plug:set (id, value)
	local p, m = byId[id], self.map[id]
	local v = m.lower + (value - p.min) / (p.max - p.min) * (m.upper - m.lower)
	if not ARDOUR.LuaAPI.set_processor_param (self.proc, m.index, v) then
		check (false, string.format ("the host sets %s to %s", id, fmt (value)))
	end
end

function Plug:getAll ()
	local values = {}
	for _, p in ipairs (params) do values[p.id] = self:get (p.id) end
	return values
end

local function wrap (proc)
	return setmetatable ({ proc = proc, map = mapParameters (proc) }, Plug)
end

-- A stereo track whose first processor replaces its input with the fixed
-- test signal, then ZQ-2.
local function newSession ()
	startEngine ()
	if not create_session (sessionDir, sessionName, sampleRate) then
		abort ("Ardour creates a session")
	end
	local tracks = Session:new_audio_track (2, 2, nil, 1, "Bass",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local signal = ARDOUR.LuaAPI.new_luaproc (Session, "ZQ-2 Test Signal")
	if signal:isnil () then abort ("the test signal generator loads") end
	track:add_processor_by_index (signal, 0, nil, true)

	local info = ourPluginInfo ()
	local proc = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, info.type, "")
	if proc:isnil () then abort ("Ardour instantiates ZQ-2 (" .. format .. ")") end
	if track:add_processor_by_index (proc, 1, nil, true) ~= 0 then
		abort ("ZQ-2 goes on the track")
	end
	return track, wrap (proc)
end

local function loadSession ()
	startEngine ()
	if not load_session (sessionDir, sessionName) then
		abort ("Ardour loads the saved session")
	end
	local track = Session:route_by_name ("Bass")
	if track:isnil () then abort ("the reloaded session has its track") end
	local proc = track:nth_plugin (1)
	if proc:isnil () or proc:to_insert ():plugin (0):name () ~= "ZQ-2" then
		abort ("the reloaded track has ZQ-2 after the generator")
	end
	ourPluginInfo ()
	return track, wrap (proc)
end

local function save (snapshot)
	check (Session:save_state (snapshot or "", false, false, false, false, false) == 0,
		"Ardour saves the session" .. (snapshot and (" as " .. snapshot) or ""))
end

---------------------------------------------------------------------------
-- What the saved session holds

local function readFile (path)
	local f = io.open (path, "rb")
	if not f then return nil end
	local text = f:read ("a")
	f:close ()
	return text
end

-- Decodes base64 in the given alphabet, the six bits of each character
-- either most significant first (RFC 4648, as Ardour writes a VST3 chunk) or
-- least significant first (the plug-in framework's own text form, as the LV2
-- state holds it).
local function decodeBase64 (text, alphabet, lsbFirst)
	local value = {}
	for i = 1, #alphabet do value[alphabet:sub (i, i)] = i - 1 end
	local bytes, acc, bits = {}, 0, 0
	for ch in text:gmatch (".") do
		local v = value[ch]
		if v then
			if lsbFirst then
				acc = acc | (v << bits)
				bits = bits + 6
				while bits >= 8 do
					bytes[#bytes + 1] = string.char (acc & 0xff)
					acc = acc >> 8
					bits = bits - 8
				end
			else
				acc = (acc << 6) | v
				bits = bits + 6
				if bits >= 8 then
					bits = bits - 8
					bytes[#bytes + 1] = string.char ((acc >> bits) & 0xff)
					acc = acc & ((1 << bits) - 1)
				end
			end
		end
	end
	return table.concat (bytes)
end

-- The processor element of ZQ-2 in a saved session file.
local function processorXml (snapshot)
	local text = readFile (sessionDir .. "/" .. (snapshot or sessionName) .. ".ardour")
	if not text then return nil end
	for element in text:gmatch ("<Processor [^>]*>.-</Processor>") do
		if element:find ('name="ZQ-2"', 1, true) then return element end
	end
	return nil
end

local function attr (element, name)
	return element:match ("%s" .. name .. '="([^"]*)"')
end

-- The values the host keeps for each parameter in the saved session, both
-- of which it restores on a reload: the control's and the plug-in port's
-- (LV2: by symbol, in the parameter's units; VST3: in the order of Ardour's
-- parameter indices, normalised).
local function hostSavedValues (element, map)
	local controls, ports = {}, {}
	local vst3Ports = {}
	for port in element:gmatch ("<Port [^>]*>") do
		local v = tonumber (attr (port, "value"))
		if format == "LV2" then
			ports[attr (port, "symbol")] = v
		else
			vst3Ports[#vst3Ports + 1] = v
		end
	end
	for c in element:gmatch ("<Controllable [^>]*>") do
		for _, p in ipairs (params) do
			if attr (c, "name") == p.name then
				controls[p.id] = fromHost (p, map[p.id], tonumber (attr (c, "value")))
				if format == "VST3" then
					local index = tonumber (attr (c, "parameter"))
					ports[p.id] = index and fromHost (p, map[p.id], vst3Ports[index + 1])
				end
			end
		end
	end
	return controls, ports
end

-- The plug-in's own state in the saved session, as the parameter values it
-- names (its root element's PARAM records).
local function pluginSavedBlob (element)
	local blob
	if format == "VST3" then
		local chunk = element:match ("<chunk>%s*([^<]-)%s*</chunk>")
		if chunk then
			blob = decodeBase64 (chunk,
				"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", false)
		end
	else
		local stateDir = element:match ('<lv2 [^>]*state%-dir="([^"]*)"')
		local id = attr (element, "id")
		local ttl = stateDir and id and readFile (sessionDir .. "/plugins/" .. id .. "/" .. stateDir .. "/state.ttl")
		local text = ttl and ttl:match ('"(%d+%.[^"]*)"')
		if text then
			blob = decodeBase64 (text:match ("^%d+%.(.*)$"),
				".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+", true)
		end
	end
	return blob
end

local function pluginSavedValues (element)
	local blob = pluginSavedBlob (element)
	if not blob then return nil end
	local values = {}
	for record in blob:gmatch ("<PARAM [^>]*>") do
		local id, v = attr (record, "id"), tonumber (attr (record, "value"))
		if id and v then values[id] = v end
	end
	return next (values) and values or nil
end

-- The plug-in's own record of itself in the saved session, beside the
-- parameters (such as whether a Learn finished), for the log.
local function pluginStateSummary (snapshot)
	local element = processorXml (snapshot)
	local blob = element and pluginSavedBlob (element)
	local root = blob and blob:match ("<Parameters ([^>]*)>")
	return root and root:gsub ('%s*agBands="[^"]*"', "") or "none"
end

-- Every value found that is not the expected one, as "id=found (want
-- expected)".
local function differences (expected, found)
	local wrong = {}
	for _, p in ipairs (params) do
		local want = expected[p.id]
		if want ~= nil and not same (p, found[p.id], want) then
			table.insert (wrong, string.format ("%s=%s (want %s)", p.id, fmt (found[p.id]), fmt (want)))
		end
	end
	return wrong
end

-- Checks that the saved session holds the given values: in the host's
-- records and in the plug-in's own state.
local function checkSaved (plug, expected, snapshot, what)
	local element = processorXml (snapshot)
	if not check (element ~= nil, "the saved session has ZQ-2 " .. what) then return end
	local host, ports = hostSavedValues (element, plug.map)
	local plugin = pluginSavedValues (element)
	check (plugin ~= nil, "the saved session has the plug-in's own state " .. what)
	checkNone (differences (expected, host), "the session's controls hold the values " .. what)
	checkNone (differences (expected, ports), "the session's plug-in ports hold the values " .. what)
	if plugin then
		checkNone (differences (expected, plugin), "the plug-in's saved state holds the values " .. what)
	end
end

---------------------------------------------------------------------------
-- Values and meters

local function checkValues (plug, expected, what)
	return checkNone (differences (expected, plug:getAll ()), "the host reads the values " .. what)
end

local function holdsValues (plug, expected)
	return #differences (expected, plug:getAll ()) == 0
end

-- Peak and K-RMS of the track's output (after ZQ-2), per channel, over a
-- fixed stretch of audio: longer than the test signal's loop, so the
-- readings do not depend on where the stretch starts.
local function measure (track)
	local meter = track:peak_meter ()
	meter:set_meter_type (ARDOUR.MeterType.MeterKrms)
	runAudio (0.5)
	meter:reset_max ()
	meter:meter_level (0, ARDOUR.MeterType.MeterKrms)
	meter:meter_level (1, ARDOUR.MeterType.MeterKrms)
	runAudio (2.5)
	local r = {}
	for c = 0, 1 do
		r[#r + 1] = meter:meter_level (c, ARDOUR.MeterType.MeterMaxPeak)
		r[#r + 1] = meter:meter_level (c, ARDOUR.MeterType.MeterKrms)
	end
	return r
end

local function meterText (r)
	return string.format ("peak %.3f/%.3f dB, rms %.3f/%.3f dB", r[1], r[3], r[2], r[4])
end

local function largestDifference (a, b)
	local d = 0
	for i = 1, #a do
		local x = math.abs (a[i] - b[i])
		if x ~= x then x = math.huge end
		d = math.max (d, x)
	end
	return d
end

-- Notes for the second step: a Lua table in a file.
local function writeNotes (notes)
	local f = assert (io.open (notesFile, "w"))
	f:write ("return {\n")
	for k, v in pairs (notes) do
		if type (v) == "table" then
			f:write (string.format ("  [%q] = {", k))
			for kk, vv in pairs (v) do
				f:write (string.format (" [%s] = %.17g,", type (kk) == "string" and string.format ("%q", kk) or kk, vv))
			end
			f:write (" },\n")
		end
	end
	f:write ("}\n")
	f:close ()
end

local function readNotes ()
	local chunk = loadfile (notesFile)
	if not chunk then abort ("the first step left its notes") end
	return chunk ()
end

---------------------------------------------------------------------------
-- Cases

local cases = {}

-- Values of every kind set through the host while audio runs, several
-- rounds of them: each is still there after more audio, in the host and in
-- the saved session.
local rounds = {
	{ gravity = 12.5, pivot = 80, autogain = 0, volume = -6.5, slope = 1.25, role = 0, group = 3,
	  gain = 4.25, hpf_freq = 35, hpf_on = 1, dyn_on = 1, dyn_thresh = -20, sc_ratio = 6,
	  drive_algo = 2, os_factor = 1, sc_focus = 2.5, tp_safe = 0, tp_ceiling = -1.5 },
	{ gravity = -30, pivot = 250, autogain = 1, volume = 3, slope = 0.5, role = 1, group = 2,
	  gain = -10, hpf_freq = 75.5, hpf_on = 0, dyn_on = 0, dyn_thresh = -45, sc_ratio = 2.5,
	  drive_algo = 3, os_factor = 2, sc_focus = 0.75, tp_safe = 1, tp_ceiling = -2.75 },
	{ gravity = 50, pivot = 20, autogain = 0, volume = -24, slope = 2, role = 0, group = 4,
	  gain = 24, hpf_freq = 100, hpf_on = 1, dyn_on = 1, dyn_thresh = 0, sc_ratio = 10,
	  drive_algo = 0, os_factor = 0, sc_focus = 4, tp_safe = 0, tp_ceiling = 0 },
	{ gravity = -50, pivot = 500, autogain = 1, volume = 24, slope = 0.1, role = 1, group = 1,
	  gain = -24, hpf_freq = 0, hpf_on = 0, dyn_on = 0, dyn_thresh = -60, sc_ratio = 1,
	  drive_algo = 1, os_factor = 2, sc_focus = 0.5, tp_safe = 1, tp_ceiling = -3 },
}

function cases.params_first ()
	local track, plug = newSession ()
	roll ()
	runAudio (0.5)
	local last
	for i, values in ipairs (rounds) do
		-- Set one by one with audio running between some of them, as a user
		-- moving controls would.
		local n = 0
		for _, p in ipairs (params) do
			if values[p.id] ~= nil then
				plug:set (p.id, values[p.id])
				n = n + 1
				if n % 6 == 0 then runAudio (0.05) end
			end
		end
		runAudio (1.5)
		values.learn = 0
		checkValues (plug, values, string.format ("of round %d after 1.5 s of audio", i))
		last = values
	end
	save ()
	checkSaved (plug, last, nil, "of the last round")
end

-- Learn, started through the host with no editor: it completes by itself
-- and its results reach the host and the saved session.
local learned = { learn = 0, autogain = 1, slope = 1, hpf_freq = 30, hpf_on = 1 }

-- The first table's values, with the second's over them.
local function merged (values, over)
	local m = {}
	for id, v in pairs (values) do m[id] = v end
	for id, v in pairs (over) do m[id] = v end
	return m
end

local function learnedText (values)
	local t = {}
	for _, p in ipairs (params) do t[#t + 1] = p.id .. "=" .. fmt (values[p.id]) end
	return table.concat (t, " ")
end

-- Rolls for 8 s after a reload, longer than a Learn takes (one started by
-- the reload would finish in that time), and checks that the host sees
-- Learn off throughout.
local function checkLearnStaysOff (plug)
	roll ()
	local changed = nil
	local waited = 0
	while waited < 8 do
		runAudio (0.25)
		waited = waited + 0.25
		if not changed and not same (byId.learn, plug:get ("learn"), 0) then
			changed = waited
		end
	end
	check (changed == nil, "Learn stays off through 8 s of audio after the reload" ..
		(changed and string.format (" (on at %.2f s)", changed) or ""))
end

function cases.learn_first ()
	local track, plug = newSession ()
	roll ()
	runAudio (1.0)
	local before = plug:getAll ()
	plug:set ("learn", 1)
	-- About five seconds of loud input; then the plug-in switches Learn off.
	local waited = 0
	while waited < 20 and not same (byId.learn, plug:get ("learn"), 0) do
		runAudio (0.25)
		waited = waited + 0.25
	end
	check (same (byId.learn, plug:get ("learn"), 0),
		string.format ("the host sees Learn switch itself off (%.2f s of audio, limit 20)", waited))
	-- The learned values may reach the host a little after Learn's switch.
	waited = 0
	while waited < 3 and not holdsValues (plug, learned) do
		runAudio (0.25)
		waited = waited + 0.25
	end
	local after = plug:getAll ()
	print ("  before Learn: " .. learnedText (before))
	print ("  after Learn:  " .. learnedText (after))
	checkValues (plug, learned, "Learn sets")
	runAudio (1.0)
	after = plug:getAll ()
	save ()
	checkSaved (plug, merged (after, learned), nil, "after Learn")
	print ("  the plug-in's saved state: " .. pluginStateSummary ())
	writeNotes ({ values = after })
end

function cases.learn_again ()
	local notes = readNotes ()
	-- What the first step saw after Learn, and what Learn must have set
	-- whether or not the first step saw it.
	notes.values = merged (notes.values, learned)
	local track, plug = loadSession ()
	checkValues (plug, notes.values, "Learn left, right after the reload")
	checkLearnStaysOff (plug)
	checkValues (plug, notes.values, "Learn left, after 8 s of audio")
	save ("after-audio")
	checkSaved (plug, notes.values, "after-audio", "after the reload and 8 s of audio")
end

-- A session saved while Learn runs: Learn is a momentary action, so the
-- saved session holds it off, and the reload neither shows it on nor starts
-- it (what earlier Learns found stays).
function cases.midlearn_first ()
	local track, plug = newSession ()
	roll ()
	runAudio (1.0)
	plug:set ("learn", 1)
	runAudio (1.0) -- well short of the five seconds a Learn takes
	check (not same (byId.learn, plug:get ("learn"), 0), "Learn runs when the session is saved")
	local values = plug:getAll ()
	save ()
	values.learn = 0
	-- The host keeps its own record of the Learn control (on); the plug-in's
	-- state holds it off.
	local element = processorXml (nil)
	local plugin = element and pluginSavedValues (element)
	if check (plugin ~= nil, "the saved session has the plug-in's own state") then
		checkNone (differences (values, plugin), "the plug-in's saved state holds Learn off and the values")
	end
	writeNotes ({ values = values })
end

function cases.midlearn_again ()
	local notes = readNotes ()
	local track, plug = loadSession ()
	checkValues (plug, notes.values, "saved while learning, right after the reload")
	checkLearnStaysOff (plug)
	checkValues (plug, notes.values, "after 8 s of audio (no Learn ran)")
end

-- A saved session reloads with the same values and the same sound.
local soundSettings = { gravity = 20, pivot = 70, autogain = 0, volume = -2, slope = 1.4,
	gain = 6, hpf_freq = 45, hpf_on = 1, drive_algo = 2, os_factor = 1, tp_safe = 0 }

function cases.reload_first ()
	local track, plug = newSession ()
	roll ()
	runAudio (1.0)
	local defaults = measure (track)
	for _, p in ipairs (params) do
		if soundSettings[p.id] ~= nil then plug:set (p.id, soundSettings[p.id]) end
	end
	runAudio (1.0)
	local reading = measure (track)
	print ("  meter with the defaults: " .. meterText (defaults))
	print ("  meter with the settings: " .. meterText (reading))
	-- Else a reload that lost the settings could not be told by the meter.
	check (largestDifference (defaults, reading) > 3,
		"the settings change the meter reading by more than 3 dB")
	local values = plug:getAll ()
	save ()
	checkSaved (plug, values, nil, "as set")
	writeNotes ({ values = values, meter = reading })
end

function cases.reload_again ()
	local notes = readNotes ()
	local track, plug = loadSession ()
	checkValues (plug, notes.values, "as saved, after the reload")
	roll ()
	runAudio (1.0)
	local reading = measure (track)
	print ("  meter before the save: " .. meterText (notes.meter))
	print ("  meter after the reload: " .. meterText (reading))
	local d = largestDifference (notes.meter, reading)
	check (d <= 0.1, string.format ("the meter reads as before the save (largest difference %.4f dB, limit 0.1)", d))
	checkValues (plug, notes.values, "as saved, after audio ran again")
end

-- The group link with the host's parallel processing on: a kick track with
-- ZQ-2 in the Kick role and a bass track with ZQ-2 in the Bass role of the
-- same group, each fed by its own generator; a meter after the bass's ZQ-2
-- records every dip of the bass's level. Ardour runs the two tracks on its
-- process threads in whatever order its graph gives, so every kick must
-- still dip the bass, about one beat apart.
local beatSeconds = 0.6
local groupSettings = { dyn_on = 1, dyn_thresh = -30, sc_ratio = 6, autogain = 0 }

-- A track fed by a generator, then ZQ-2, then (if named) another processor.
local function newGroupTrack (name, generator, after)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local procs = { generator, "ZQ-2", after }
	for i, what in ipairs (procs) do
		local proc
		if what == "ZQ-2" then
			local info = ourPluginInfo ()
			proc = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, info.type, "")
		else
			proc = ARDOUR.LuaAPI.new_luaproc (Session, what)
		end
		if proc:isnil () then abort (what .. " loads") end
		if track:add_processor_by_index (proc, i - 1, nil, true) ~= 0 then
			abort (what .. " goes on the " .. name .. " track")
		end
	end
	return track
end

-- Encodes base64 (RFC 4648), as Ardour writes a VST3 chunk.
local function encodeBase64 (bytes)
	local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local out = {}
	for i = 1, #bytes, 3 do
		local a, b, c = bytes:byte (i, i + 2)
		local n = (a << 16) | ((b or 0) << 8) | (c or 0)
		for k = 0, 3 do
			if k <= 1 or (k == 2 and b) or (k == 3 and c) then
				local v = (n >> (18 - 6 * k)) & 63
				out[#out + 1] = alphabet:sub (v + 1, v + 1)
			else
				out[#out + 1] = "="
			end
		end
	end
	return table.concat (out)
end

-- Ardour leaves the VST3's Role out of its controls: the Kick role is set
-- in the plug-in's own state in the saved session, as a preset would.
local function setSavedVst3Role (trackName, role)
	local path = sessionDir .. "/" .. sessionName .. ".ardour"
	local text = readFile (path) or abort ("the saved session can be read")
	local routeAt = text:find ('<Route [^>]*name="' .. trackName .. '"')
	local from, to, chunk = text:find ("<chunk>%s*([^<]-)%s*</chunk>", routeAt or #text + 1)
	if not chunk then abort ("the saved " .. trackName .. " track has the VST3's state") end
	local blob = decodeBase64 (chunk, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", false)
	local patched, n = blob:gsub ('(<PARAM id="role" value=")%d', "%1" .. tostring (role))
	if n ~= 1 then abort ("the " .. trackName .. " track's saved state names its role") end
	local f = assert (io.open (path, "wb"))
	f:write (text:sub (1, from - 1) .. "<chunk>" .. encodeBase64 (patched) .. "</chunk>" .. text:sub (to + 1))
	f:close ()
end

function cases.group_first ()
	startEngine ()
	if not create_session (sessionDir, sessionName, sampleRate) then
		abort ("Ardour creates a session")
	end
	local kickTrack = newGroupTrack ("Kick", "ZQ-2 Test Kick")
	local bassTrack = newGroupTrack ("Bass", "ZQ-2 Test Bass", "ZQ-2 Test Duck Meter")
	local bass = wrap (bassTrack:nth_plugin (1))
	for id, v in pairs (groupSettings) do bass:set (id, v) end
	if format == "LV2" then
		wrap (kickTrack:nth_plugin (1)):set ("role", 0)
	end
	runAudio (0.2)
	save ()
	if format == "VST3" then
		setSavedVst3Role ("Kick", 0)
	end
	check (true, "a kick track (Kick role) and a bass track (Bass role) in group 1, saved")
end

function cases.group_again ()
	-- Every processor of the machine for the process graph: the two tracks
	-- run on two threads at once.
	ARDOUR.config ():set_processor_usage (0)
	startEngine ()
	if not load_session (sessionDir, sessionName) then
		abort ("Ardour loads the saved session")
	end
	local bassTrack = Session:route_by_name ("Bass")
	local meter = bassTrack:nth_plugin (2)
	if meter:isnil () then abort ("the bass track has its meter") end
	local shared = meter:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
	print (string.format ("  block %d samples, processor usage %d (all processors)",
		blockSize (), ARDOUR.config ():get_processor_usage ()))

	roll ()
	runAudio (2.0)

	-- Ardour's process graph runs on threads named RT-main, RT-1, ...
	local stat = readFile ("/proc/self/stat")
	local pid = stat and stat:match ("^(%d+)")
	local names = pid and io.popen ("cat /proc/" .. pid .. "/task/*/comm 2>/dev/null")
	local processThreads = 0
	if names then
		for name in names:lines () do
			if name:match ("^RT%-") then processThreads = processThreads + 1 end
		end
		names:close ()
	end
	check (processThreads >= 2, string.format ("Ardour processes on %d threads (at least 2)", processThreads))

	local firstHop, firstDip = shared[2], shared[1]
	runAudio (10.0)
	local lastHop, lastDip = shared[2], shared[1]

	-- The dips that started while we listened, and the time between them.
	local hop = 1024
	local starts, depths = {}, {}
	for d = firstDip + 1, lastDip do
		starts[#starts + 1] = shared[2 + 2 * d - 1]
		depths[#depths + 1] = shared[2 + 2 * d]
	end
	local beat = beatSeconds * sampleRate
	local heard = (lastHop - firstHop) * hop
	local expected = math.floor (heard / beat)
	-- A dip may start one host block and a hop later or earlier than the
	-- one before it; a missed kick leaves twice a beat between two.
	local slack = blockSize () + 2 * hop
	local shortest, longest, shallowest = math.huge, 0, -math.huge
	for i = 2, #starts do
		local gap = starts[i] - starts[i - 1]
		shortest = math.min (shortest, gap)
		longest = math.max (longest, gap)
	end
	for _, d in ipairs (depths) do shallowest = math.max (shallowest, d) end
	print (string.format ("  %d dips in %.1f s (%d beats): %.3f to %.3f s apart, the shallowest %.1f dB",
		#starts, heard / sampleRate, expected, shortest / sampleRate, longest / sampleRate, shallowest))
	check (#starts >= expected - 1, string.format ("the bass dips on every kick (%d dips, %d beats)", #starts, expected))
	check (#starts >= 2 and shortest >= beat - slack and longest <= beat + slack,
		string.format ("one dip per beat (%.3f to %.3f s apart, %.3f s +- %.3f)",
			shortest / sampleRate, longest / sampleRate, beatSeconds, slack / sampleRate))
	check (shallowest <= -6, string.format ("every dip is at least 6 dB deep (shallowest %.1f dB)", shallowest))
end

---------------------------------------------------------------------------

local run = cases[caseName .. "_" .. step]
if not run then abort ("no case " .. caseName .. " " .. step) end
print (string.format ("ZQ-2 %s, case %s, step %s", format, caseName, step))
run ()
finish ()
