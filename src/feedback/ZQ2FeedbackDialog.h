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

    /** Closes the dialog, as Close does. */
    void escapePressed() override;

    /** Puts the keys in the message box; the editor calls it on opening. */
    void takeInitialFocus() { focusOn (messageEditor); }

    /** Shows a send in progress (one started from an earlier dialog). */
    void showSending();

    /** Shows the outcome of the send of sentText. Success clears the message
        only if it is still that text; a failure keeps whatever is typed, or
        puts the unsent text back when nothing is. */
    void showResult (const FeedbackClient::Result& result, const juce::String& sentText);

    /** The information line: what is sent beside the message. */
    static juce::String infoText();

    /** The category key of the selected item. */
    juce::String categoryKey() const;

    /** What is typed, as it stands. */
    juce::String getMessageText() const { return messageEditor.getText(); }

    /** Puts back a draft kept from an earlier dialog: its category (by key)
        and its text. */
    void restoreDraft (const juce::String& categoryKey, const juce::String& text);

    static constexpr int maxMessageLength = 4000;

    /** The card for a dialog size. */
    static juce::Rectangle<int> cardFor (int width, int height);

    juce::Label categoryLabel, statusLabel;
    juce::ComboBox categoryBox;
    juce::TextEditor messageEditor;
    juce::TextButton homepageButton, sendButton, closeButton;
    juce::Rectangle<int> infoArea;
    static constexpr juce::uint32 infoColour = 0xffa5a3a8; // legible on the card
    bool sending = false;

private:
    void updateSendButton();
    void send();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2FeedbackDialog)
};
