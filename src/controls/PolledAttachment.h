#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Ties a control to a parameter as the framework's attachments do (drags
    are gestures, clicks and typed values complete edits), but learns of the
    parameter's changes only when its owner calls sync() from a message-thread
    timer. The framework's attachments listen to the parameter instead: a host
    moving it on the audio thread then makes them post messages from there (a
    lock, a write to the event pipe, sometimes an allocation). */
class PolledParameterAttachment
{
public:
    PolledParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> showValue);

    /** Shows the parameter's value on the control if it changed since the
        last look; true if it did. Message thread. */
    bool sync();

    void setValueAsCompleteGesture (float newValue);
    void beginGesture();
    void setValueAsPartOfGesture (float newValue);
    void endGesture();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    juce::RangedAudioParameter& parameter;
    std::function<void (float)> showValue;
    float shownNormalised = -1.0f; // none yet
};

/** A slider on a parameter: its range, default and texts are the
    parameter's. */
class PolledSliderAttachment : private juce::Slider::Listener
{
public:
    PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~PolledSliderAttachment() override;

    bool sync() { return attachment.sync(); }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

/** A toggle button on a switch parameter: on at 0.5 and above. */
class PolledButtonAttachment : private juce::Button::Listener
{
public:
    PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~PolledButtonAttachment() override;

    bool sync() { return attachment.sync(); }

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

/** Syncs every attachment in each list (of owning pointers); true if any
    control changed. */
template <typename... Lists>
bool syncAttachments (const Lists&... lists)
{
    bool changed = false;
    auto syncList = [&changed] (const auto& list)
    {
        for (auto& a : list)
            changed = a->sync() || changed;
    };
    (syncList (lists), ...);
    return changed;
}
