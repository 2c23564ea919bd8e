ardour {
	["type"]    = "dsp",
	name        = "ZQ-2 Test Bass",
	category    = "Utility",
	license     = "MIT",
	author      = "Vesk Audio",
	description = [[Replaces the input with a steady 60 Hz sine at -10.5 dBFS: any dip in
its level after ZQ-2 is the ducking.]]
}

local rate = 48000
local phase = 0
local samples = {}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local step = 2 * math.pi * 60 / rate
	for i = 1, n_samples do
		phase = phase + step
		if phase > 2 * math.pi then phase = phase - 2 * math.pi end
		samples[i] = 0.3 * math.sin (phase)
	end
	for c = 1, #outs do
		outs[c]:set_table (samples, n_samples)
	end
end
