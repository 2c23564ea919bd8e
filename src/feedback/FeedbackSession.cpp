/*
 * Tracks the one feedback send that counts for a session, across dialogs that open and close. send
 * numbers each request, remembers its text and starts the client request with a callback holding
 * only a weak reference and that number. resultArrived drops any result whose number is not the
 * current one. It then hands the result to the dialog last given to show, or, if that dialog is
 * gone, holds the result and its text until show is next called with a dialog.
 */
#include "feedback/FeedbackSession.h"

#include "feedback/ZQ2FeedbackDialog.h"

void FeedbackSession::send (const juce::String& categoryKey,
                            const juce::String& text,
                            FeedbackClient::Endpoint endpoint)
{
    // Numbering starts at 1, so inFlight 0 means idle; a newer send supersedes an older one, whose
    // late result then fails the check in resultArrived.
    const auto request = ++lastRequest;
    inFlight = request;
    inFlightText = text;
    // A held outcome of an earlier send is dropped, since this send replaces it.
    heldResult.reset();

    FeedbackClient::startFeedbackRequest (
        categoryKey,
        text,
        [weak = weak_from_this(), request] (const FeedbackClient::Result& result)
        {
            // weak_from_this is empty unless the session is owned by a shared_ptr; if it is empty,
            // or the session has been destroyed since, the result is discarded.
            if (auto session = weak.lock())
                session->resultArrived (request, result);
        },
        std::move (endpoint));
}

void FeedbackSession::show (ZQ2FeedbackDialog* dialog)
{
    shownIn = dialog;
    if (dialog == nullptr)
        return;

    if (isSending())
        dialog->showSending();
    else if (heldResult.has_value())
    {
        const auto result = *std::exchange (heldResult, std::nullopt);
        dialog->showResult (result, std::exchange (heldText, {}));
    }
}

void FeedbackSession::resultArrived (juce::uint64 request, const FeedbackClient::Result& result)
{
    if (request != inFlight)
        return;

    inFlight = 0;
    const auto sentText = std::exchange (inFlightText, {});
    if (auto* dialog = shownIn.getComponent())
        dialog->showResult (result, sentText);
    else
    {
        // Shown by the next dialog; a text that could not be sent comes back
        // with it for another attempt.
        heldResult = result;
        heldText = sentText;
    }
}
