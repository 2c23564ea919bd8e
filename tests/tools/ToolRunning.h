// Running a command-line program as a user does, and the WAV files it reads
// and writes.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// exitCode stays -1 when the process could not be started.
struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs a program to its end (at most a minute) and collects its output. */
inline RunResult runProgram (const juce::String& program, const juce::StringArray& args)
{
    // ChildProcess takes the program as the first element of the command, followed by its
    // arguments.
    juce::StringArray command { program };
    command.addArray (args);
    juce::ChildProcess process;
    RunResult r;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    // Reads stdout and stderr together until the program closes them.
    r.output = process.readAllProcessOutput();
    // Waits at most 60 seconds before reading the exit code.
    process.waitForProcessToFinish (60000);
    r.exitCode = (int) process.getExitCode();
    return r;
}

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sr, int bits = 32)
{
    // juce::FileOutputStream opens an existing file at its end, so the old file is deleted first
    // to keep new audio from being appended to it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                          sr,
                                                                          (unsigned int) audio.getNumChannels(),
                                                                          bits,
                                                                          {},
                                                                          0));
    // In a helper that returns void, a failed ASSERT returns from writeWav only; the calling test
    // carries on.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> b;
    // A file that cannot be read gives an empty buffer and leaves *sampleRate unchanged.
    if (reader == nullptr)
        return b;
    b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads every sample of every channel into the buffer, starting at position 0.
    reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return b;
}
