ardour {
	["type"]    = "dsp",
	name        = "ZQ-2 Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Vesk Audio",
	description = [[Replaces the input with a fixed loop of pink noise at -18 dBFS RMS,
the same in every run and every instance, so that meter readings taken at
different times (before a save and after a reload) can be compared.]]
}

-- A loop, not a running noise: the output of anything after it settles into
-- the same periodic signal, so a peak or RMS over any window longer than the
-- loop does not depend on where the window starts.
local loopLength = 32768

local loop = nil
local position = 0

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	loop = ARDOUR.DSP.DspShm (loopLength)
	local samples = {}
	-- Fixed-seed generator and Paul Kellet's pink filter.
	local seed = 12345
	local b0, b1, b2, b3, b4, b5, b6 = 0, 0, 0, 0, 0, 0, 0
	local sumSquares = 0
	for i = 1, loopLength do
		seed = (seed * 1103515245 + 12345) & 0x7fffffff
		local white = seed / 0x40000000 - 1
		b0 = 0.99886 * b0 + white * 0.0555179
		b1 = 0.99332 * b1 + white * 0.0750759
		b2 = 0.96900 * b2 + white * 0.1538520
		b3 = 0.86650 * b3 + white * 0.3104856
		b4 = 0.55000 * b4 + white * 0.5329522
		b5 = -0.7616 * b5 - white * 0.0168980
		local pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362
		b6 = white * 0.115926
		samples[i] = pink
		sumSquares = sumSquares + pink * pink
	end
	local gain = 10 ^ (-18 / 20) / math.sqrt (sumSquares / loopLength)
	for i = 1, loopLength do
		samples[i] = samples[i] * gain
	end
	loop:to_float (0):set_table (samples, loopLength)
end

function dsp_run (ins, outs, n_samples)
	local start = position
	for c = 1, #outs do
		local done = 0
		local at = start
		while done < n_samples do
			local n = math.min (n_samples - done, loopLength - at)
			ARDOUR.DSP.copy_vector (outs[c]:offset (done), loop:to_float (at), n)
			done = done + n
			at = (at + n) % loopLength
		end
		position = at
	end
end
