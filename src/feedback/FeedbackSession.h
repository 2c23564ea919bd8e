#pragma once

#include "feedback/FeedbackClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class ZQ2FeedbackDialog;

/** One plug-in instance's feedback in flight, kept by the processor so that
    it outlives any dialog or editor: the request being sent, and the outcome
    of one that ended while no dialog was open (with its text, if it could not
    be sent). A result is applied only for the request that produced it, to
    the dialog shown at that moment. Message thread only. */
class FeedbackSession : public std::enable_shared_from_this<FeedbackSession>
{
public:
    bool isSending() const noexcept { return inFlight != 0; }

    /** Sends a message; its result comes back to the dialog shown then. */
    void send (const juce::String& categoryKey, const juce::String& text, FeedbackClient::Endpoint endpoint = {});

    /** The dialog now shown, or null. Showing one hands it what is pending:
        a send in progress, or an outcome it has not shown yet. */
    void show (ZQ2FeedbackDialog* dialog);

    /** What a closed dialog held, for the next one to open with: a draft
        lives until a send of it succeeds (the dialog then clears it). Text
        on its way is no draft: a failure brings it back by itself. */
    void keepDraft (const juce::String& categoryKey, const juce::String& text)
    {
        draftCategory = categoryKey;
        draftText = isSending() && text.trim() == inFlightText ? juce::String() : text;
    }
    const juce::String& getDraftCategory() const noexcept { return draftCategory; }
    const juce::String& getDraftText() const noexcept { return draftText; }

private:
    void resultArrived (juce::uint64 request, const FeedbackClient::Result& result);

    juce::Component::SafePointer<ZQ2FeedbackDialog> shownIn;
    juce::uint64 lastRequest = 0, inFlight = 0;
    juce::String inFlightText;

    // An outcome that arrived with no dialog open, and the text it concerns.
    std::optional<FeedbackClient::Result> heldResult;
    juce::String heldText;

    juce::String draftCategory, draftText;
};
