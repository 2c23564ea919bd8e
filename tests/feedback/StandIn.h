#pragma once

// The stand-in feedback service (tools/feedback-standin), started for one
// test in a given mode. Shared by the feedback test programs.

#include "feedback/FeedbackClient.h"

#include <juce_core/juce_core.h>

namespace standin
{
inline const juce::String signingKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

inline juce::String env (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); }

/** True when the throwaway CA could not be made the only trusted one. */
inline bool noTestCa() { return env ("ZQ2_NO_TEST_CA").isNotEmpty() || env ("ZQ2_TEST_CERT").isEmpty(); }

class StandIn
{
public:
    explicit StandIn (const juce::String& mode, double delaySeconds = 0.0, juce::StringArray extra = {})
    {
        const bool needsTls = mode != "tls-stall" && mode != "silent-dns";
        if (needsTls && noTestCa())
            return; // port stays 0: the test skips
        record = juce::File::createTempFile ("zq2-feedback-record");
        juce::StringArray command { "/usr/bin/python3",
                                    ZQ2_STANDIN_PATH,
                                    "--cert",
                                    env ("ZQ2_TEST_CERT"),
                                    "--key",
                                    env ("ZQ2_TEST_CERT_KEY"),
                                    "--signing-key",
                                    signingKey,
                                    "--mode",
                                    mode,
                                    "--record",
                                    record.getFullPathName(),
                                    "--delay",
                                    juce::String (delaySeconds) };
        command.addArray (extra);
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return;

        // The first line is the port.
        juce::String line;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        char c = 0;
        while (juce::Time::getMillisecondCounter() < end && c != '\n' && process.isRunning())
            if (process.readProcessOutput (&c, 1) == 1)
                line += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);
        port = line.trim().getIntValue();
    }

    ~StandIn()
    {
        process.kill();
        record.deleteFile();
    }

    FeedbackClient::Endpoint endpoint (FeedbackClient::Limits limits = {}) const
    {
        return { "localhost:" + juce::String (port), signingKey, limits };
    }

    /** The requests received so far, one parsed JSON object each. */
    juce::Array<juce::var> requests() const
    {
        juce::Array<juce::var> out;
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        for (const auto& l : lines)
            if (l.isNotEmpty())
                out.add (juce::JSON::parse (l));
        return out;
    }

    int port = 0;

private:
    juce::ChildProcess process;
    juce::File record;
};
} // namespace standin
