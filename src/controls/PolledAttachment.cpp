/*
 * Connects sliders and toggle buttons to a ranged audio parameter without listening to it. The
 * owner calls sync() on a timer; sync compares the parameter's normalised value with the last one
 * shown and, on a change, passes the real-range value to the control through a callback. Edits
 * made on the control go the other way through PolledParameterAttachment, which converts them to
 * 0..1 and wraps them in begin and end change gestures. Each control wrapper raises
 * ignoreCallbacks while it writes a polled value into its control, so the control's own change
 * notification is not sent back to the parameter as an edit.
 */
#include "controls/PolledAttachment.h"

PolledParameterAttachment::PolledParameterAttachment (juce::RangedAudioParameter& p, std::function<void (float)> show)
    : parameter (p), showValue (std::move (show))
{
}

bool PolledParameterAttachment::sync()
{
    const auto normalised = parameter.getValue();
    // The comparison is exact. The starting -1 lies outside 0..1, so the first sync shows a value;
    // after that it reacts only when the stored value has changed.
    if (normalised == shownNormalised)
        return false;

    shownNormalised = normalised;
    if (showValue != nullptr)
        showValue (parameter.convertFrom0to1 (normalised));
    return true;
}

void PolledParameterAttachment::setValueAsCompleteGesture (float newValue)
{
    const auto normalised = parameter.convertTo0to1 (newValue);
    // An unchanged value opens no gesture, so clicking a button already in the parameter's state
    // sends the host nothing.
    if (parameter.getValue() == normalised)
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void PolledParameterAttachment::beginGesture() { parameter.beginChangeGesture(); }

void PolledParameterAttachment::setValueAsPartOfGesture (float newValue)
{
    const auto normalised = parameter.convertTo0to1 (newValue);
    // Equal values are skipped, so a slider snapping back to the same step during a drag sends no
    // repeated notification.
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void PolledParameterAttachment::endGesture() { parameter.endChangeGesture(); }

//==============================================================================
PolledSliderAttachment::PolledSliderAttachment (juce::RangedAudioParameter& param, juce::Slider& s)
    : slider (s)
    , attachment (param,
                  [this] (float value)
                  {
                      // The flag is up while sendNotificationSync runs sliderValueChanged
                      // synchronously, so this write is not sent back to the parameter.
                      const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
                      slider.setValue (value, juce::sendNotificationSync);
                  })
{
    slider.valueFromTextFunction = [&param] (const juce::String& text)
    { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
    slider.textFromValueFunction = [&param] (double value)
    { return param.getText (param.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The slider works in the parameter's range, with its step and snapping.
    auto range = param.getNormalisableRange();
    // Copies the parameter's float range with the ends the slider passes in, keeping its mapping
    // functions. Each lambda captures its own copy by value.
    auto withEnds = [range] (double start, double end) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start,
        (double) range.end,
        [withEnds] (double start, double end, double x) mutable
        { return (double) withEnds (start, end).convertFrom0to1 ((float) x); },
        [withEnds] (double start, double end, double x) mutable
        { return (double) withEnds (start, end).convertTo0to1 ((float) x); },
        [withEnds] (double start, double end, double x) mutable
        { return (double) withEnds (start, end).snapToLegalValue ((float) x); }
    };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The listener is added last, so showing the initial value here cannot write back to the
    // parameter.
    attachment.sync();
    slider.valueChanged();
    slider.addListener (this);
}

PolledSliderAttachment::~PolledSliderAttachment() { slider.removeListener (this); }

void PolledSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
PolledButtonAttachment::PolledButtonAttachment (juce::RangedAudioParameter& param, juce::Button& b)
    : button (b)
    , attachment (param,
                  [this] (float value)
                  {
                      const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
                      button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
                  })
{
    attachment.sync();
    button.addListener (this);
}

PolledButtonAttachment::~PolledButtonAttachment() { button.removeListener (this); }

void PolledButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
