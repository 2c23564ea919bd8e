// zq2-screenshot: opens the real editor in a window, drives it into the
// states worth reviewing and writes one PNG per state.
//
//   xvfb-run -a build/bin/zq2-screenshot [OUT_DIR]     (default ./screenshots)
//
// Audio is run through the processor between frames, as a host would, so
// the spectra, meters and ducking are the engine's own.

#include "Material.h"
#include "ToolArgs.h"
#include "UiDriver.h"

#include "core/ZQ2AudioProcessor.h"
#include "editor/ZQ2AudioProcessorEditor.h"

#include <iostream>

using namespace zq2ui;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A processor with a side-chain, its editor in a window, and material. */
class Session
{
public:
    explicit Session (float zoom = 1.0f)
    {
        processor.getBus (true, 1)->enable (true);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        bass = material::bass (sampleRate, 8.0, 4, 0.45f);
        kick = material::kick (sampleRate, 8.0, 150.0, 50.0, 0.8f);

        editor.reset (dynamic_cast<ZQ2AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setZoom (zoom);
        window = std::make_unique<DesktopWindow> (*editor, editor->getWidth(), editor->getHeight());
    }

    ~Session()
    {
        window.reset();
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void set (const char* id, float value)
    {
        if (auto* p = processor.parameters.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** Plays material for a while, one editor frame (16 ms) at a time. */
    void play (double seconds, bool withKickOnSideChain, float bassGain = 1.0f)
    {
        juce::MidiBuffer midi;
        const int frames = (int) (seconds * 1000.0 / 16.0);
        for (int f = 0; f < frames; ++f)
        {
            for (int done = 0; done < 768; done += blockSize / 2)
            {
                juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize / 2);
                buffer.clear();
                for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
                {
                    const int at = (int) (position % bass.getNumSamples());
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        buffer.setSample (ch, i, bassGain * bass.getSample (ch, at));
                        if (withKickOnSideChain && buffer.getNumChannels() > 2 + ch)
                            buffer.setSample (2 + ch, i, kick.getSample (ch, at));
                    }
                }
                processor.processBlock (buffer, midi);
            }
            pump (16);
        }
    }

    void save (const juce::File& dir, const juce::String& name)
    {
        pump (40);
        const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        const auto file = dir.getChildFile ("editor-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out))
            std::cout << "wrote " << file.getFullPathName() << std::endl;
        else
            std::cerr << "zq2-screenshot: could not write " << file.getFullPathName() << std::endl;
    }

    /** Presses Tab, as a user would, until the control with this title has
        the keys (at most once round). */
    void tabTo (const juce::String& title)
    {
        for (int i = 0; i < 20; ++i)
        {
            pressKey (*window, juce::KeyPress (juce::KeyPress::tabKey));
            pump (20);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused != nullptr && focused->getTitle() == title)
                return;
        }
        std::cerr << "zq2-screenshot: Tab never reached " << title << std::endl;
    }

    ZQ2AudioProcessor processor;
    std::unique_ptr<ZQ2AudioProcessorEditor> editor;
    std::unique_ptr<DesktopWindow> window;
    juce::AudioBuffer<float> bass, kick;
    juce::int64 position = 0;
};
} // namespace

int main (int argc, char* argv[])
{
    const auto arg = zq2tools::optionalPathArgument (
        argc,
        argv,
        "zq2-screenshot",
        "usage: zq2-screenshot [DIR]\n"
        "Opens the real editor in a window on the display, plays generated kick and bass\n"
        "through the processor, and writes one PNG per state into DIR (default\n"
        "screenshots/). Needs a display: xvfb-run -a zq2-screenshot\n");

    prepareBareDisplay();
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (arg.empty() ? "screenshots" : arg.c_str());
    dir.createDirectory();

    {
        // A new instance, nothing played yet.
        Session s;
        s.save (dir, "defaults");
    }
    {
        // Kick role: everything but the track selector greyed out, the input in orange.
        Session s;
        s.set ("role", 0.0f);
        s.play (1.0, false);
        s.save (dir, "kick-role");
    }
    {
        // Learn a quarter of the way through.
        Session s;
        s.set ("learn", 1.0f);
        s.play (1.4, false);
        s.save (dir, "learn-25");
    }
    // Ducking against a side-chain kick, with tilt and sub-cut, spectra
    // flowing; also at 150 % and 200 %.
    for (auto [zoom, name] :
         { std::pair { 1.0f, "ducking" }, std::pair { 1.5f, "ducking-150" }, std::pair { 2.0f, "ducking-200" } })
    {
        Session s (zoom);
        s.set ("dyn_on", 1.0f);
        s.set ("dyn_thresh", -30.0f);
        s.set ("sc_ratio", 6.0f);
        s.set ("gravity", 14.0f);
        s.set ("pivot", 120.0f);
        s.set ("hpf_on", 1.0f);
        s.set ("hpf_freq", 32.0f);
        s.play (2.03, true);
        s.save (dir, name);
    }
    {
        // Output driven past 0 dB with the ceiling off: the clip latch.
        Session s;
        s.set ("tp_safe", 0.0f);
        s.set ("autogain", 0.0f);
        s.set ("gain", 12.0f);
        s.play (0.6, false, 1.5f);
        s.set ("gain", 0.0f);
        s.play (0.8, false, 0.5f);
        s.save (dir, "clip-latched");
    }
    // The keyboard focus ring, reached with Tab: on knobs (one close above
    // its name), switches off and on, the Learn button, the track selector
    // and the help button. Before the pointer comes into the window.
    for (auto [zoom, title, name, on] : { std::tuple { 1.0f, "Gravity", "focus-gravity", "" },
                                          std::tuple { 1.0f, "Gain", "focus-gain", "" },
                                          std::tuple { 1.0f, "Dyn In", "focus-side-chain", "" },
                                          std::tuple { 1.0f, "Learn", "focus-learn", "" },
                                          std::tuple { 2.0f, "Output", "focus-output-200", "" },
                                          std::tuple { 2.0f, "HPF On", "focus-hpf-on-200", "hpf_on" },
                                          std::tuple { 2.0f, "Track", "focus-track-200", "" },
                                          std::tuple { 2.0f, "Send Feedback", "focus-help-200", "" } })
    {
        Session s (zoom);
        s.set ("autogain", 0.0f);
        s.set (on, 1.0f);
        s.tabTo (title);
        s.save (dir, name);
    }
    {
        // The pointer resting on the pivot knob's name.
        Session s;
        Mouse mouse (*s.window);
        mouse.hover ({ 98.0f, 469.0f });
        pump (1200);
        s.save (dir, "tooltip");
    }
    {
        // The pointer on the help button, which opens the feedback dialog.
        Session s;
        Mouse mouse (*s.window);
        mouse.hover ({ 160.0f, 35.0f });
        pump (300);
        s.save (dir, "help-hover");
    }
    {
        // The feedback dialog with a message typed and a failed attempt shown.
        Session s;
        Mouse mouse (*s.window);
        mouse.click ({ 160.0f, 35.0f });
        pump (100);
        if (auto* dialog = s.editor->getFeedbackDialog())
        {
            dialog->categoryBox.setSelectedId (2);
            dialog->messageEditor.setText ("The kick and the bass still fight around 70 Hz when the ratio is "
                                           "above 6:1. Could the bands follow the kick's pitch?",
                                           true);
            pump (60);
            dialog->showResult ({ false, "rate_limited" }, dialog->messageEditor.getText());
        }
        s.save (dir, "feedback-dialog");
    }
    // The settings panel, opened from the header's gear, with a few values
    // away from their defaults; at 100 % and 200 %.
    for (auto [zoom, name] : { std::pair { 1.0f, "settings-panel" }, std::pair { 2.0f, "settings-panel-200" } })
    {
        Session s (zoom);
        s.set ("drive_algo", 2.0f);
        s.set ("os_factor", 1.0f);
        s.set ("dyn_on", 1.0f);
        s.set ("sc_focus", 2.4f);
        s.set ("tp_ceiling", -1.0f);
        Mouse mouse (*s.window);
        mouse.click (juce::Point<float> (184.0f, 35.0f) * zoom);
        pump (100);
        s.save (dir, name);
    }
    return 0;
}
