#pragma once

#include "controls/ZQ2DialogBase.h"
#include "feedback/FeedbackClient.h"

/** The feedback form: a category, a message of up to 4000 characters, and
    Send, Close and Visit Homepage, on a card over the darkened editor. */
class ZQ2FeedbackDialog : public ZQ2DialogBase
{
public:
    ZQ2FeedbackDialog();
    ~ZQ2FeedbackDialog() override;

    std::function<void (const juce::String& category, const juce::String& message)> onSend;
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Shows the outcome of a send: success clears the message, a failure
        keeps it for another attempt. */
    void showResult (const FeedbackClient::Result& result);

    /** The category key of the selected item. */
    juce::String categoryKey() const;

    static constexpr int maxMessageLength = 4000;

    /** The card for a dialog size. */
    static juce::Rectangle<int> cardFor (int width, int height);

    juce::Label categoryLabel, statusLabel;
    juce::ComboBox categoryBox;
    juce::TextEditor messageEditor;
    juce::TextButton homepageButton, sendButton, closeButton;
    juce::Rectangle<int> infoArea;
    bool sending = false;

private:
    void updateSendButton();
    void send();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2FeedbackDialog)
};
