/*
 * Builds, lays out and drives the feedback form. The constructor styles the child components and
 * wires their callbacks: Send passes the trimmed text and category key to onSend, while Close,
 * Escape and clicks outside the card all go to onClose. showSending and showResult, called from
 * outside, set the sending flag that gates the Send button. restoreDraft refills the form from
 * kept values. Layout and painting both derive the card from cardFor.
 */
#include "feedback/ZQ2FeedbackDialog.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"
#include "feedback/SystemInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
const juce::Colour dim { 0xff70747a };
const juce::Colour good = palette::lightCyan;
const juce::Colour bad { 0xffff8f8a };

void styleButton (juce::TextButton& b, const juce::String& text, juce::Colour fill, juce::Colour textColour)
{
    b.setButtonText (text);
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (fill));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (textColour));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (textColour));
}
} // namespace

ZQ2FeedbackDialog::ZQ2FeedbackDialog()
{
    categoryLabel.setText ("Category", juce::dontSendNotification);
    categoryLabel.setFont (makeRegularFont (12.0f));
    categoryLabel.setColour (juce::Label::textColourId, palette::idleText);

    statusLabel.setFont (makeRegularFont (12.0f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);

    categoryBox.addItem ("Feature request", 1);
    categoryBox.addItem ("Bug report", 2);
    categoryBox.addItem ("Other", 3);
    // categoryKey maps ids 1 to 3 to keys, so item ids and keys must change together.
    categoryBox.setSelectedId (1, juce::dontSendNotification);
    categoryBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff101216));
    categoryBox.setColour (juce::ComboBox::outlineColourId, palette::border);
    categoryBox.setColour (juce::ComboBox::textColourId, palette::text);
    categoryBox.setColour (juce::ComboBox::arrowColourId, palette::lightCyan);

    messageEditor.setMultiLine (true, true);
    messageEditor.setReturnKeyStartsNewLine (true);
    // The placeholder text states the same limit, so the two must change together.
    messageEditor.setInputRestrictions (maxMessageLength);
    messageEditor.setFont (makeRegularFont (13.0f));
    messageEditor.setTextToShowWhenEmpty ("Tell us your feedback or describe a bug (max 4000 chars)", dim);
    messageEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff101216));
    messageEditor.setColour (juce::TextEditor::outlineColourId, palette::border);
    messageEditor.setColour (juce::TextEditor::focusedOutlineColourId, palette::accent);
    messageEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    messageEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x5500d4ff));
    messageEditor.setColour (juce::CaretComponent::caretColourId, palette::accent);

    styleButton (homepageButton, "Visit Homepage", juce::Colour (0xff26292f), palette::text);
    styleButton (sendButton, "Send", palette::teal, palette::lightCyan);
    styleButton (closeButton, "Close", juce::Colour (0xff26292f), palette::text);
    // Stays disabled until the editor holds non-blank text; updateSendButton re-enables it.
    sendButton.setEnabled (false);

    // The casts give the initializer list a single element type.
    for (juce::Component* c : { (juce::Component*) &categoryLabel,
                                (juce::Component*) &statusLabel,
                                (juce::Component*) &categoryBox,
                                (juce::Component*) &messageEditor,
                                (juce::Component*) &homepageButton,
                                (juce::Component*) &sendButton,
                                (juce::Component*) &closeButton })
        addAndMakeVisible (*c);

    // Every edit re-evaluates Send, so text made only of whitespace keeps it disabled.
    messageEditor.onTextChange = [this] { updateSendButton(); };
    homepageButton.onClick = [] { juce::URL (ZQ2_HOMEPAGE_URL).launchInDefaultBrowser(); };
    // The message box keeps Escape to itself: it closes the dialog too, once
    // the box's own handling has finished.
    messageEditor.onEscapeKey = [safe = juce::Component::SafePointer<ZQ2FeedbackDialog> (this)]
    {
        // Deferred so the editor finishes handling the key before onClose may delete the dialog;
        // the SafePointer skips the call if the dialog is already gone.
        juce::MessageManager::callAsync (
            [safe]
            {
                if (safe != nullptr)
                    safe->escapePressed();
            });
    };

    closeButton.onClick = [this]
    {
        if (onClose)
            onClose(); // may delete this dialog: nothing after it
    };
    sendButton.onClick = [this] { send(); };
}

ZQ2FeedbackDialog::~ZQ2FeedbackDialog() = default;

juce::Rectangle<int> ZQ2FeedbackDialog::cardFor (int w, int h)
{
    // Example: a 600 x 500 dialog gives a 470 x 370 card at (65, 65); smaller dialogs get a card
    // 40 px smaller than themselves in each direction.
    const int cw0 = juce::jmin (w - 40, 470);
    const int ch0 = juce::jmin (h - 40, 370);
    return { w / 2 - cw0 / 2, h / 2 - ch0 / 2, cw0, ch0 };
}

juce::String ZQ2FeedbackDialog::categoryKey() const
{
    // Any other id, including 0 when nothing is selected, maps to "other".
    switch (categoryBox.getSelectedId())
    {
        case 1:
            return "feature";
        case 2:
            return "bug";
        default:
            return "other";
    }
}

// The layout is built from the bottom up. r is the height left below the 40 px title strip. Each
// row and gap takes at most what remains, so no height goes negative on a small card. For a 470 x
// 370 card, the content width is 438 and r is 298. Send, Close and status take the bottom 30 px,
// with status 252 px wide. The homepage button and the info line follow, leaving the message box
// 152 px high.
void ZQ2FeedbackDialog::resized()
{
    const auto card = cardFor (getWidth(), getHeight());
    const int x0 = card.getX() + 16;
    const int cw = juce::jmax (0, card.getWidth() - 32);
    const int ih = juce::jmax (0, card.getHeight() - 32);
    const int t = juce::jmin (ih, 40);
    const int top = card.getY() + 16 + t;
    int r = ih - t;

    // Bottom row: status, Close, Send.
    const int bh = juce::jmin (r, 30);
    r -= bh;
    const int rowY = top + r;
    const int sw = juce::jmin (cw, 84);
    sendButton.setBounds (x0 + cw - sw, rowY, sw, bh);
    // d is the width left of Send after an 8 px gap; Close takes up to 84 px of it and status gets
    // the rest less 10 px.
    int d = cw - sw - juce::jmin (cw - sw, 8);
    const int cl = juce::jmin (d, 84);
    d -= cl;
    closeButton.setBounds (x0 + d, rowY, cl, bh);
    statusLabel.setBounds (x0, rowY, d - juce::jmin (d, 10), bh);

    r -= juce::jmin (r, 8);
    const int hb = juce::jmin (r, 26);
    r -= hb;
    homepageButton.setBounds (x0, top + r, juce::jmin (cw, 124), hb);

    r -= juce::jmin (r, 8);
    const int ih2 = juce::jmin (r, 30);
    r -= ih2;
    // Only stored here: paint draws the info text into it.
    infoArea = { x0, top + r, cw, ih2 };

    const int lw = juce::jmin (cw, 70);
    r -= juce::jmin (r, 8);
    const int rh = juce::jmin (r, 28);
    categoryLabel.setBounds (x0, top, lw, rh);
    categoryBox.setBounds (x0 + lw, top, juce::jmin (cw - lw, 200), rh);

    const int gap = juce::jmin (r - rh, 8);
    messageEditor.setBounds (x0, top + rh + gap, cw, r - rh - gap);
}

void ZQ2FeedbackDialog::paint (juce::Graphics& g)
{
    const auto card = cardFor (getWidth(), getHeight());
    drawDialogCard (g, card);

    g.setColour (juce::Colour (0xffe6e8ea));
    g.setFont (makeBoldFont (16.0f));
    // Drawn in the top 40 px strip that resized reserves above the form.
    g.drawText ("Send feedback to VESK AUDIO",
                juce::Rectangle<int> (card.getX() + 16,
                                      card.getY(),
                                      juce::jmax (0, card.getWidth() - 32),
                                      juce::jmax (0, juce::jmin (card.getHeight(), 40))),
                juce::Justification::centredLeft,
                false);

    g.setColour (juce::Colour (infoColour));
    g.setFont (makeRegularFont (10.5f));
    // infoText is queried on every paint and fitted into at most two lines.
    g.drawFittedText (infoText(), infoArea, juce::Justification::centredLeft, 2);
}

juce::String ZQ2FeedbackDialog::infoText()
{
    // The values themselves, so the user sees exactly what goes out.
    return juce::String ("ZQ-2 v") + JucePlugin_VersionString + ", your OS (" + operatingSystemName()
           + ") and DAW name (" + hostApplicationName() + ") will be sent with your message.";
}

void ZQ2FeedbackDialog::escapePressed()
{
    if (onClose)
        onClose(); // may delete this dialog: nothing after it
}

void ZQ2FeedbackDialog::mouseDown (const juce::MouseEvent& e)
{
    // Clicks inside the card that reach the dialog itself do nothing.
    if (! cardFor (getWidth(), getHeight()).contains (e.getPosition()) && onClose)
        onClose(); // may delete this dialog: nothing after it
}

void ZQ2FeedbackDialog::updateSendButton()
{
    sendButton.setEnabled (! sending && messageEditor.getText().trim().isNotEmpty());
}

void ZQ2FeedbackDialog::send()
{
    // Refuses a second send while one runs, and does nothing when no handler is set.
    if (! onSend || sending)
        return;

    const auto text = messageEditor.getText().trim();
    if (text.isEmpty())
        return;

    // The form enters its sending state before onSend runs, so a click during the call is refused
    // by the check above.
    showSending();
    onSend (categoryKey(), text);
}

void ZQ2FeedbackDialog::showSending()
{
    sending = true;
    sendButton.setEnabled (false);
    sendButton.setButtonText ("Sending...");
    statusLabel.setColour (juce::Label::textColourId, good);
    statusLabel.setText ({}, juce::dontSendNotification);
}

void ZQ2FeedbackDialog::showResult (const FeedbackClient::Result& result, const juce::String& sentText)
{
    // Cleared first so that updateSendButton at the end can re-enable Send.
    sending = false;
    sendButton.setButtonText ("Send");
    // Trimmed to match sentText, which send also trimmed.
    const auto draft = messageEditor.getText().trim();

    // Example: "Hi" is sent, then " there" is typed; the draft "Hi there" differs from "Hi", so it
    // stays after success.
    if (result.ok)
    {
        statusLabel.setColour (juce::Label::textColourId, good);
        statusLabel.setText ("Feedback sent. Thank you!", juce::dontSendNotification);

        // A message typed after the send is a new draft: it stays.
        if (draft == sentText)
            messageEditor.clear(); // its undo history too
    }
    else
    {
        statusLabel.setColour (juce::Label::textColourId, bad);
        statusLabel.setText ("Could not send: " + FeedbackClient::describeError (result.message),
                             juce::dontSendNotification);
        // Typed text always wins: the unsent text is put back only into an empty box, never
        // merged.
        if (draft.isEmpty() && sentText.isNotEmpty())
            messageEditor.setText (sentText, false);
    }
    // Send comes back on whenever text remains, as after a failure that restored the message.
    updateSendButton();
}

void ZQ2FeedbackDialog::restoreDraft (const juce::String& key, const juce::String& text)
{
    // Selects each id in turn and stops at the first whose key matches; this assumes ids run from
    // 1 to the item count.
    for (int id = 1; id <= categoryBox.getNumItems(); ++id)
    {
        categoryBox.setSelectedId (id, juce::dontSendNotification);
        if (categoryKey() == key)
            break;
    }
    // With no match, such as an empty key, the loop leaves the last item selected, so the first is
    // chosen instead.
    if (categoryKey() != key)
        categoryBox.setSelectedId (1, juce::dontSendNotification);
    // setText with false sends no change notification, hence the explicit updateSendButton.
    messageEditor.setText (text, false);
    updateSendButton();
}
