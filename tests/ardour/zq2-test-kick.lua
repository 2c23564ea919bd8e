ardour {
	["type"]    = "dsp",
	name        = "ZQ-2 Test Kick",
	category    = "Utility",
	license     = "MIT",
	author      = "Vesk Audio",
	description = [[Replaces the input with a kick every 0.6 s: a sine sweeping from
150 Hz down to 50 Hz that decays within a quarter of a second, so that the
bass it ducks comes back to full level between beats.]]
}

local rate = 48000
local period = 28800
local position = 0
local phase = 0
local samples = {}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (r)
	rate = r
	period = math.floor (0.6 * r)
end

function dsp_run (ins, outs, n_samples)
	for i = 1, n_samples do
		local k = (position + i - 1) % period
		if k == 0 then phase = 0 end
		local t = k / rate
		phase = phase + 2 * math.pi * (50 + 100 * math.exp (-t * 30)) / rate
		samples[i] = 0.8 * math.exp (-t * 14) * math.sin (phase)
	end
	position = position + n_samples
	for c = 1, #outs do
		outs[c]:set_table (samples, n_samples)
	end
end
