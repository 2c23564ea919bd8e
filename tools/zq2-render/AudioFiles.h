#pragma once

#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

struct Track
{
    juce::File file;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

/** Reads a whole mono or stereo audio file. Throws ToolError with one line
    naming the file and what is wrong. */
Track readTrack (const juce::File& file, const juce::String& what);

/** Checks before any work that a file can be created at this path and is
    not one of the inputs. A folder that will be created before writing
    (the demo's) need not exist yet; its parent must. Throws ToolError. */
void checkWritable (const juce::File& file,
                    const juce::String& what,
                    const juce::Array<juce::File>& inputs,
                    const juce::File& folderToBeCreated = {});

/** True when two paths name the same file (directly or through links). */
bool sameFile (const juce::File& a, const juce::File& b);

/** Writes through a temporary file that replaces the target only when
    complete: a failure leaves no partial file. Throws ToolError. */
void writeAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write);

/** A WAV file of the buffer: 32-bit float, or 16/24-bit integer. */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitDepth);
