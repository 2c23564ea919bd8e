ardour {
	["type"]    = "dsp",
	name        = "ZQ-2 Test Duck Meter",
	category    = "Utility",
	license     = "MIT",
	author      = "Vesk Audio",
	description = [[Passes its input through and records every dip of its level: the peak
of each 1024-sample hop against the largest of the last 1.3 s; a dip starts
where a hop falls 3 dB below that and ends where one is back within it. The
start of each dip (in samples since the meter started) and its depth (dB)
are kept in the instance's shared memory for the test script: element 1 the
number of dips, 2 the number of hops, then a start and a depth per dip.]]
}

local hop = 1024
local historyLength = 60
local maxDips = 1000

local history = {}
local hopPeak, inHop, hops = 0, 0, 0
local dipping, dipLowest, dipSteady, dips = false, 0, 0, 0
local shared = nil

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (2 + 2 * maxDips)
	self:shmem ():clear ()
	shared = self:shmem ():to_float (0):array ()
end

local function endHop ()
	hops = hops + 1
	history[(hops - 1) % historyLength + 1] = hopPeak
	local steady = 0
	for _, v in ipairs (history) do
		if v > steady then steady = v end
	end

	local dipped = hops > historyLength and hopPeak < steady * 10 ^ (-3 / 20)
	if dipped and not dipping and dips < maxDips then
		dips = dips + 1
		shared[2 + 2 * dips - 1] = (hops - 1) * hop
		dipLowest, dipSteady = hopPeak, steady
	end
	if dipped then
		dipLowest = math.min (dipLowest, hopPeak)
	end
	if dipping or dipped then
		shared[2 + 2 * dips] = 20 * math.log (math.max (dipLowest, 1e-9) / math.max (dipSteady, 1e-9), 10)
	end
	dipping = dipped
	shared[1] = dips
	shared[2] = hops
	hopPeak, inHop = 0, 0
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	local a = ins[1]:array ()
	for i = 1, n_samples do
		local v = math.abs (a[i])
		if v > hopPeak then hopPeak = v end
		inHop = inHop + 1
		if inHop == hop then endHop () end
	end
end
