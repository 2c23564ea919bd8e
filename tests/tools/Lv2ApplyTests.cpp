// A third-party host renders through the LV2 bundle: lv2apply (lilv's
// command-line host) applies ZQ-2 to a WAV file, one sample per run, with
// settings on the parameters' control ports, and the result is zq2-render's
// (at its own block size of 512) with the same settings, sample for sample
// once lv2apply's uncompensated latency is taken off.

#include "Material.h"
#include "ToolRunning.h"

#include <gtest/gtest.h>

namespace
{
struct Setting
{
    const char* id;
    const char* portValue; // lv2apply -c: the port's number (a choice's index)
    const char* renderValue; // zq2-render --set: in the parameter's own units
};

struct Case
{
    const char* what;
    std::vector<Setting> settings;
    int latency;
};

juce::AudioBuffer<float> joined (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& sidechain)
{
    juce::AudioBuffer<float> all (4, main.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
    {
        all.copyFrom (ch, 0, main, ch, 0, main.getNumSamples());
        all.copyFrom (2 + ch, 0, sidechain, ch, 0, main.getNumSamples());
    }
    return all;
}
} // namespace

TEST (Lv2Apply, RendersAsZq2RenderDoes)
{
    const auto lv2Path = juce::File (ZQ2_LV2_BUNDLE_PATH).getParentDirectory().getFullPathName();
    const auto dir = juce::File::createTempFile ("zq2-lv2apply-test");
    ASSERT_TRUE (dir.createDirectory());

    // The bass, and the kick on the side-chain: lv2apply feeds the file's
    // four channels to the plug-in's four audio inputs in order.
    const double sr = 48000.0;
    const auto bass = material::bass (sr, 1.0, 3);
    const auto kick = material::kick (sr, 1.0);
    const auto bassFile = dir.getChildFile ("bass.wav"), kickFile = dir.getChildFile ("kick.wav");
    const auto bothFile = dir.getChildFile ("bass-and-kick.wav");
    writeWav (bassFile, bass, sr);
    writeWav (kickFile, kick, sr);
    writeWav (bothFile, joined (bass, kick), sr);

    const Case cases[] = {
        { "defaults", {}, 4 },
        { "ducking under the side-chain, sub-cut, tilt, 4x oversampled asymmetric drive",
          { { "dyn_on", "1", "on" },
            { "dyn_thresh", "-30", "-30" },
            { "sc_ratio", "6", "6" },
            { "gravity", "12", "12" },
            { "pivot", "80", "80" },
            { "hpf_on", "1", "on" },
            { "hpf_freq", "40", "40" },
            { "drive_algo", "3", "Asym" },
            { "os_factor", "2", "4x" },
            { "tp_ceiling", "-1", "-1" } },
          4 },
        { "Kick role", { { "role", "0", "Kick" }, { "gravity", "12", "12" } }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fromLv2 = dir.getChildFile ("lv2apply.wav"), fromRender = dir.getChildFile ("render.wav");
        fromLv2.deleteFile();
        fromRender.deleteFile();

        // Only the built bundle: LV2_PATH replaces lilv's default folders.
        juce::StringArray lv2Args { "LV2_PATH=" + lv2Path,      LV2APPLY_PATH, "-i",
                                    bothFile.getFullPathName(), "-o",          fromLv2.getFullPathName() };
        juce::StringArray renderArgs { bassFile.getFullPathName(),   "--sidechain", kickFile.getFullPathName(), "-o",
                                       fromRender.getFullPathName(), "--quiet" };
        for (const auto& s : c.settings)
        {
            lv2Args.addArray ({ "-c", s.id, s.portValue });
            renderArgs.addArray ({ "--set", juce::String (s.id) + "=" + s.renderValue });
        }
        lv2Args.add (ZQ2_LV2_URI);

        const auto lv2Run = runProgram ("/usr/bin/env", lv2Args);
        ASSERT_EQ (lv2Run.exitCode, 0) << lv2Run.output;
        const auto renderRun = runProgram (ZQ2_RENDER_PATH, renderArgs);
        ASSERT_EQ (renderRun.exitCode, 0) << renderRun.output;
        EXPECT_TRUE (renderRun.output.contains ("latency removed: " + juce::String (c.latency) + " samples"))
            << renderRun.output;

        const auto a = readWav (fromLv2), b = readWav (fromRender);
        ASSERT_EQ (a.getNumChannels(), 2);
        ASSERT_EQ (b.getNumChannels(), 2);
        ASSERT_EQ (a.getNumSamples(), bass.getNumSamples());
        ASSERT_EQ (b.getNumSamples(), bass.getNumSamples());

        double energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i + c.latency < a.getNumSamples(); ++i)
            {
                ASSERT_EQ (a.getSample (ch, i + c.latency), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
                energy += (double) b.getSample (ch, i) * b.getSample (ch, i);
            }
        EXPECT_GT (energy, 100.0);
    }

    dir.deleteRecursively();
}
