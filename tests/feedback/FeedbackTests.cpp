// The feedback client, dialog and editor wiring, end to end over real HTTPS
// on loopback against the stand-in service. Run through with-test-ca.sh, so
// that only a throwaway certificate authority is trusted.

#include "UiDriver.h" // tools/common

#include "core/ZQ2AudioProcessor.h"
#include "editor/ZQ2AudioProcessorEditor.h"
#include "feedback/FeedbackClient.h"
#include "feedback/SystemInfo.h"
#include "feedback/ZQ2FeedbackDialog.h"

#include "HostileReplies.h"
#include "StandIn.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zq2ui;
using namespace standin;

// The macro expands to a bare if statement whose body is GTEST_SKIP, which returns from the test
// body. It must therefore stand as the first statement of a test, and the caller's semicolon
// completes it.
#define SKIP_WITHOUT_TEST_CA() \
    if (standin::noTestCa())   \
    GTEST_SKIP() << "no private trust store for the test CA on this machine (see with-test-ca.sh)"

namespace
{
// Delegates to hostile::sendAndCollect and keeps only the first delivered result. It returns
// nullopt when nothing arrived within timeoutMs (20000 ms by default), so callers must check
// has_value before reading ok or message.
std::optional<FeedbackClient::Result> sendAndWait (const FeedbackClient::Endpoint& endpoint,
                                                   const juce::String& message = "the kick eats the bass",
                                                   int timeoutMs = 20000)
{
    const auto d = hostile::sendAndCollect (endpoint, message, timeoutMs);
    if (d.results.empty())
        return std::nullopt;
    // Any further entries in d.results are dropped here; this helper does not check how many
    // results arrived.
    return d.results.front();
}

/** Waits (pumping messages) until no request is alive. */
bool waitForNoRequests (int ms = 8000)
{
    // Polls every 20 ms and pumps the message loop in between, so that request endings delivered
    // as messages can run and lower the live count. It returns false if a request is still alive
    // once ms milliseconds have passed.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (FeedbackClient::liveRequests() > 0 && juce::Time::getMillisecondCounter() < end)
        pump (20);
    // The count is read again after the loop, so a request that ended during the last pump is
    // still reported as gone.
    return FeedbackClient::liveRequests() == 0;
}

/** The process's resident and peak memory, in KiB (Linux). */
juce::int64 statusKiB (const char* field)
{
    // Reads /proc/self/status line by line and parses the text after the colon of the first line
    // that starts with field. For example, "VmRSS:   12345 kB" gives 12345, because
    // getLargeIntValue stops at the unit. If no line matches, for example where /proc is absent,
    // the result is 0.
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
    for (const auto& l : lines)
        if (l.startsWith (field))
            return l.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return 0;
}

/** Restarts the peak-memory figure from the current one. */
void resetPeakMemory() { juce::File ("/proc/self/clear_refs").replaceWithText ("5"); }
} // namespace

//==============================================================================
TEST (FeedbackErrors, TextsForEveryCode)
{
    // The cases show that matching is case-sensitive, since "Rate_Limited" passes through
    // unchanged. Any unlisted code, such as "the queue is full", is shown as itself, and only the
    // empty code becomes "unknown error".
    const std::pair<const char*, const char*> cases[] = {
        { "network_unreachable", "no connection" },
        { "bad_response", "bad server reply" },
        { "bad_signature", "verification failed" },
        { "db_error", "server error" },
        { "rate_limited", "rate limited, try later" },
        { "Rate_Limited", "Rate_Limited" },
        { "timed_out", "no reply in time" },
        { "the queue is full", "the queue is full" },
        { "", "unknown error" },
    };
    // Streaming the code into the expectation names the failing case in the test output.
    for (const auto& [code, text] : cases)
        EXPECT_EQ (FeedbackClient::describeError (code), text) << code;
}

// The member order is checked by walking the parsed DynamicObject, whose properties keep the order
// in which the JSON text listed them. Reordering the members in makeBody would therefore fail this
// test.
TEST (FeedbackBody, MembersInOrderWithTheSystemInformation)
{
    const auto body = juce::JSON::parse (FeedbackClient::makeBody ("feature", "more low end"));
    auto* object = body.getDynamicObject();
    // ASSERT stops the test if the body is not a JSON object, before the later reads use it.
    ASSERT_NE (object, nullptr);
    juce::StringArray keys;
    for (const auto& p : object->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "category,message,plugin_name,plugin_version,os_name,daw_name");
    EXPECT_EQ (body["category"].toString(), "feature");
    EXPECT_EQ (body["plugin_name"].toString(), "ZQ-2");
    EXPECT_EQ (body["plugin_version"].toString(), "1.0.2");
    EXPECT_EQ (body["os_name"].toString(), juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (body["daw_name"].toString(), "Unknown"); // a test program is no known host
}

TEST (FeedbackSystemInfo, HostNamesAreTheOnesUsersKnow)
{
    using H = juce::PluginHostType;
    // Each case pairs a framework host type with an executable file name. The file name decides
    // the result when the type is UnknownHost: both "Maschine 2.exe" and "Maschine 2" give "NI
    // Maschine", while an unrecognised "myhost" gives "Unknown".
    const std::tuple<H::HostType, const char*, const char*> cases[] = {
        { H::FruityLoops, "FL64.exe", "FL Studio" },
        { H::UnknownHost, "Maschine 2.exe", "NI Maschine" },
        { H::UnknownHost, "Maschine 2", "NI Maschine" },
        { H::UnknownHost, "myhost", "Unknown" },
        { H::Ardour, "ardour-7.3", "Ardour" },
        { H::JUCEPluginHost, "AudioPluginHost", "JUCE AudioPluginHost" },
        { H::SteinbergCubase10_5, "Cubase10.5.exe", "Steinberg Cubase 10.5" },
        { H::AvidProTools, "ProTools", "ProTools" },
    };
    for (const auto& [type, file, name] : cases)
        EXPECT_EQ (hostNameFor (type, file), name) << file;

    // Every type the framework knows comes out as one of the names users see.
    const juce::StringArray known { "Ableton Live 6",
                                    "Ableton Live 7",
                                    "Ableton Live 8",
                                    "Ableton Live 9",
                                    "Ableton Live 10",
                                    "Ableton Live 11",
                                    "Ableton Live",
                                    "Adobe Audition",
                                    "Adobe Premiere",
                                    "Apple GarageBand",
                                    "com.apple.audio.InfoHelper",
                                    "Apple Logic",
                                    "Apple MainStage",
                                    "Ardour",
                                    "AU Lab",
                                    "auval",
                                    "ProTools",
                                    "Bitwig Studio",
                                    "Cakewalk Sonar 8",
                                    "Cakewalk Sonar",
                                    "Cakewalk by Bandlab",
                                    "DaVinci Resolve",
                                    "DigitalPerformer",
                                    "Final Cut",
                                    "FL Studio",
                                    "JUCE AudioPluginHost",
                                    "Magix Samplitude",
                                    "Magix Sequoia",
                                    "Pyramix",
                                    "Muse Receptor",
                                    "NI Maschine",
                                    "pluginval",
                                    "Reaper",
                                    "Reason",
                                    "Renoise",
                                    "SADiE",
                                    "Steinberg Cubase 4",
                                    "Steinberg Cubase 5",
                                    "Steinberg Cubase 5 Bridged",
                                    "Steinberg Cubase 6",
                                    "Steinberg Cubase 7",
                                    "Steinberg Cubase 8",
                                    "Steinberg Cubase 8.5",
                                    "Steinberg Cubase 9",
                                    "Steinberg Cubase 9.5",
                                    "Steinberg Cubase 10",
                                    "Steinberg Cubase 10.5",
                                    "Steinberg Cubase",
                                    "Steinberg Nuendo 3",
                                    "Steinberg Nuendo 4",
                                    "Steinberg Nuendo 5",
                                    "Steinberg Nuendo",
                                    "Steinberg Wavelab 5",
                                    "Steinberg Wavelab 6",
                                    "Steinberg Wavelab 7",
                                    "Steinberg Wavelab 8",
                                    "Steinberg Wavelab",
                                    "Steinberg TestHost",
                                    "Studio One",
                                    "Tracktion 3",
                                    "Tracktion",
                                    "Tracktion Waveform",
                                    "VBVSTScanner",
                                    "Vienna Ensemble Pro",
                                    "WaveBurner",
                                    "Unknown" };
    // This pins the size of the list itself: adding or removing a user-facing name must change
    // this count with it.
    EXPECT_EQ (known.size(), 66);
    // Covers every integer from UnknownHost to WaveBurner, cast back to the enum. The fixed file
    // name "host" makes the result depend on the type alone; a type outside that integer range is
    // not checked here.
    for (int t = (int) H::UnknownHost; t <= (int) H::WaveBurner; ++t)
        EXPECT_TRUE (known.contains (hostNameFor ((H::HostType) t, "host")))
            << t << " " << hostNameFor ((H::HostType) t, "host");
}

//==============================================================================
TEST (FeedbackOverHttps, EveryReplyTheClientMustHandle)
{
    SKIP_WITHOUT_TEST_CA();
    // mode selects how the StandIn service replies. ok and message are the Result fields expected
    // from the client, and shown is the expected describeError text, which is checked only when ok
    // is false.
    struct Case
    {
        const char* mode;
        bool ok;
        const char* message;
        const char* shown; // describeError of the message, for failures
    };
    // "no-signature" must fail exactly as "bad-signature" does. "upper-status" fails with message
    // "stored", which describeError shows unchanged, as it does for any unlisted code.
    const Case cases[] = {
        { "ok", true, "stored", "" },
        { "success", true, "thanks for the report", "" },
        { "bad-signature", false, "bad_signature", "verification failed" },
        { "no-signature", false, "bad_signature", "verification failed" },
        { "plain-text", false, "bad_response", "bad server reply" },
        { "html", false, "bad_response", "bad server reply" },
        { "rate-limited", false, "rate_limited", "rate limited, try later" },
        { "db-error", false, "db_error", "server error" },
        { "empty-message", false, "", "unknown error" },
        { "upper-status", false, "stored", "stored" },
        { "upper-signature", true, "stored", "" },
        { "emoji", true, "stored \xf0\x9f\x98\x80", "" }, // escaped as a surrogate pair
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // Each case builds a fresh service and destroys it at the end of the iteration, so no
        // reply state carries over between modes.
        StandIn service (c.mode);
        // A port of 0 or less means the service did not start. ASSERT returns from the whole test,
        // so the remaining cases are not run.
        ASSERT_GT (service.port, 0) << "the stand-in did not start";
        const auto result = sendAndWait (service.endpoint());
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->ok, c.ok);
        EXPECT_EQ (result->message, c.message);
        // describeError is checked only for failures, because on success the message is the
        // server's own text.
        if (! c.ok)
        {
            EXPECT_EQ (FeedbackClient::describeError (result->message), c.shown);
        }
    }
    // After all cases, no request may still be counted as live; a request object kept after its
    // result would show here.
    EXPECT_EQ (FeedbackClient::liveRequests(), 0);
}

TEST (FeedbackOverHttps, AClosedPortIsNoConnection)
{
    // The test needs no certificate authority, because nothing is expected to accept a connection
    // on port 1 of localhost. A refused connection must be reported as network_unreachable, which
    // describeError shows as "no connection".
    const auto result = sendAndWait ({ "localhost:1", signingKey });
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->message, "network_unreachable");
    EXPECT_EQ (FeedbackClient::describeError (result->message), "no connection");
}

TEST (FeedbackOverHttps, AnUntrustedCertificateIsNoConnection)
{
    SKIP_WITHOUT_TEST_CA();
    // The stand-in's certificate is trusted only through the test CA; with a
    // key pair of its own it would not be: here the name does not match.
    StandIn service ("ok");
    const auto result = sendAndWait ({ "127.0.0.2:" + juce::String (service.port), signingKey }, "x", 8000);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->message, "network_unreachable");
}

TEST (FeedbackOverHttps, TheServiceReceivesThePostAsSpecified)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok");
    // Leading and trailing spaces, embedded quotes and non-ASCII letters exercise the JSON
    // escaping. The client is given message.trim(), and the body must carry exactly that text
    // back.
    const juce::String message = "  Kick and bass \"fight\" below 80 Hz: äöü  ";
    // No callback is passed, so the only sign of completion is the service's own record of
    // requests.
    FeedbackClient::startFeedbackRequest ("feature", message.trim(), {}, service.endpoint());
    const auto end = juce::Time::getMillisecondCounter() + 15000;
    // Waits up to 15 s for the first arrival, then pumps 200 ms more so that a duplicate send
    // would also be recorded before the size check.
    while (service.requests().isEmpty() && juce::Time::getMillisecondCounter() < end)
        pump (20);
    pump (200);

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 1);
    // Each recorded request is a var holding method, path, headers and body entries, read by name
    // here.
    const auto& r = requests.getReference (0);
    EXPECT_EQ (r["method"].toString(), "POST");
    EXPECT_EQ (r["path"].toString(), "/v1/zq2/feedback");
    EXPECT_EQ (r["headers"]["Content-Type"].toString(), "application/json");

    const auto body = juce::JSON::parse (r["body"].toString());
    juce::StringArray keys;
    for (const auto& p : body.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    // The member order on the wire must match the order makeBody produced in FeedbackBody above.
    EXPECT_EQ (keys.joinIntoString (","), "category,message,plugin_name,plugin_version,os_name,daw_name");
    EXPECT_EQ (body["message"].toString(), message.trim());
    EXPECT_EQ (body["category"].toString(), "feature");
}

TEST (FeedbackOverHttps, CancellingAPendingRequestStopsItWithoutAResult)
{
    SKIP_WITHOUT_TEST_CA();
    // The "slow" mode holds the reply back, so the request is still running when the test cancels
    // it.
    StandIn service ("slow");
    bool called = false;
    FeedbackClient::startFeedbackRequest (
        "bug",
        "late",
        [&called] (const auto&) { called = true; },
        service.endpoint());
    // 800 ms of pumping lets the request start, and exactly one must then be live.
    pump (800);
    ASSERT_EQ (FeedbackClient::liveRequests(), 1);

    const auto start = juce::Time::getMillisecondCounter();
    FeedbackClient::cancelAllRequests();
    // cancelAllRequests must return within 500 ms while the reply is still held back. The uint32
    // difference of two counter readings gives the elapsed time.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u); // asks, never waits
    // The cancelled request must then end on its own within 3 s. The extra 300 ms pump gives any
    // queued result message a chance to run before called is checked.
    EXPECT_TRUE (waitForNoRequests (3000));
    pump (300);
    EXPECT_FALSE (called);
}

TEST (FeedbackOverHttps, TheLastInstanceGoingNeitherWaitsNorLosesTheRequest)
{
    SKIP_WITHOUT_TEST_CA();
    // After 300 ms of pumping, one request must still be live, so the reply must not have arrived
    // by then.
    StandIn service ("ok", 1.5);
    juce::uint32 destroyMs = 0;
    {
        auto processor = std::make_unique<ZQ2AudioProcessor>();
        processor->getFeedbackSession().send ("bug", "sent as the host closes", service.endpoint());
        pump (300);
        EXPECT_EQ (FeedbackClient::liveRequests(), 1);
        const auto start = juce::Time::getMillisecondCounter();
        // Destroying the only processor while its request runs is timed alone, and it must take
        // under 200 ms.
        processor.reset();
        destroyMs = juce::Time::getMillisecondCounter() - start;
    }
    EXPECT_LT (destroyMs, 200u);

    // The request runs on to its end and is delivered: nothing was cut off.
    EXPECT_TRUE (waitForNoRequests (8000));
    // The service must have parsed the body and found the message, which shows the request
    // completed after its owner was gone.
    ASSERT_EQ (service.requests().size(), 1);
    EXPECT_EQ (service.requests()[0]["parsed_message"].toString(), "sent as the host closes");
}

//==============================================================================
TEST (FeedbackOverHttps, HostileAndBrokenRepliesEachGiveOneResultInTime)
{
    SKIP_WITHOUT_TEST_CA();
    // Each hostile case gets its own service and its own limits through
    // service.endpoint(hostile::limits()).
    for (const auto& c : hostile::cases())
    {
        SCOPED_TRACE (c.mode);
        StandIn service (c.mode);
        ASSERT_GT (service.port, 0) << "the stand-in did not start";

        // rssBefore is the current resident size. resetPeakMemory then restarts VmHWM from that
        // figure, so VmHWM minus rssBefore is the peak growth while the reply is handled, limited
        // here to 8 * 1024 KiB, which is 8 MiB. Where statusKiB finds no figure, both readings are
        // 0 and the check passes.
        const auto rssBefore = statusKiB ("VmRSS");
        resetPeakMemory();
        hostile::expectOneTimelyResult (c, service.endpoint (hostile::limits()));
        EXPECT_LT (statusKiB ("VmHWM") - rssBefore, 8 * 1024) << "memory grew by the reply";
        // Each case must leave no live request before the next service starts.
        EXPECT_TRUE (waitForNoRequests (3000));

        // For redirect-http, every arrival the service recorded is checked. An arrival recorded
        // with method "PLAIN" would mean the request was sent without TLS.
        if (juce::String (c.mode) == "redirect-http")
        {
            for (const auto& arrival : service.requests())
            {
                EXPECT_NE (arrival["method"].toString(), "PLAIN") << "the request went out in clear text";
            }
        }
    }
}

TEST (FeedbackOverHttps, EveryMessageMakesAValidBody)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok");
    ASSERT_GT (service.port, 0);

    juce::String message;
    // The loop starts at 1 because a NUL cannot sit inside a juce::String. Codes 1 to 0x1f must
    // all be escaped in the JSON body.
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        message += juce::String::charToString (c);
    message += "\"quoted\" back\\slash \\u0041 ";
    message += juce::String::charToString ((juce::juce_wchar) 0x1f3b8); // a guitar, beyond the BMP
    message += juce::String::charToString ((juce::juce_wchar) 0x7f);

    const auto result = sendAndWait (service.endpoint(), message);
    ASSERT_TRUE (result.has_value());
    // The result message is printed on failure to show why the service refused the body.
    EXPECT_TRUE (result->ok) << result->message;

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 1);
    // "valid" reports that the service could parse the body. parsed_message must then equal the
    // original exactly, so every character above made the round trip.
    EXPECT_TRUE ((bool) requests[0]["valid"]) << requests[0]["body"].toString();
    EXPECT_EQ (requests[0]["parsed_message"].toString(), message);
}

//==============================================================================
namespace
{
// Owns a processor prepared at 48 kHz with 512-sample blocks, its editor, a desktop window and a
// mouse driver. Each test thus starts with the editor open. Destruction closes the editor if it is
// still open, cancels every request and waits for them to end, so none outlives one test into the
// next.
struct DialogFixture : public ::testing::Test
{
    DialogFixture()
    {
        // The sample rate and block size are set, then prepareToPlay is called, as a host would
        // do, before the editor is created.
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        openEditor();
    }

    void openEditor()
    {
        // The editor pointer from createEditorIfNeeded is cast to the plug-in's own editor type
        // and owned here. That ownership is why closeEditor must call editorBeingDeleted itself.
        editor.reset (dynamic_cast<ZQ2AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        // The window is sized to the editor, and the mouse drives that window, so both must be
        // created after the editor.
        window = std::make_unique<DesktopWindow> (*editor, editor->getWidth(), editor->getHeight());
        mouse = std::make_unique<Mouse> (*window);
    }

    void closeEditor()
    {
        // The order matters: the mouse goes before the window it drives, the window goes before
        // the editor it shows, and editorBeingDeleted runs before the editor is freed.
        mouse.reset();
        window.reset();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    ~DialogFixture() override
    {
        // The editor is null here if the test already called closeEditor.
        if (editor != nullptr)
            closeEditor();
        FeedbackClient::cancelAllRequests();
        waitForNoRequests();
    }

    ZQ2FeedbackDialog& openDialog (const StandIn& service)
    {
        // The endpoint is set before the click, so the dialog sends to this test's service.
        editor->setFeedbackEndpoint (service.endpoint());
        mouse->wait (600);
        // getFeedbackDialog is dereferenced after the click, so the click must have opened the
        // dialog. After a close, use the reference returned by a new openDialog.
        mouse->click ({ 160.0f, 35.0f }); // the help button
        pump (60);
        return *editor->getFeedbackDialog();
    }

    void clickCentre (juce::Component& c)
    {
        mouse->wait (600);
        // The component's centre is converted into window coordinates, so the click lands wherever
        // the layout placed the component.
        mouse->click (window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
        pump (30);
    }

    /** Types a message (as the host's keys would change it) and clicks Send. */
    void writeAndSend (ZQ2FeedbackDialog& d, const juce::String& message)
    {
        // Passing true makes the editor send change notifications, which the dialog needs in order
        // to enable Send.
        d.messageEditor.setText (message, true);
        pump (30); // the editor reports text changes asynchronously
        clickCentre (d.sendButton);
    }

    /** A failure as the dialog shows it: the status in the failure colour,
        the message kept for another attempt, Send enabled. */
    static void expectFailureShown (ZQ2FeedbackDialog& d, const juce::String& shown, const juce::String& message)
    {
        EXPECT_EQ (d.statusLabel.getText(), "Could not send: " + shown);
        // The colour is compared as an exact ARGB value, so any change to the failure colour must
        // be made here too.
        EXPECT_EQ (d.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xffff8f8au);
        EXPECT_EQ (d.messageEditor.getText(), message);
        EXPECT_TRUE (d.sendButton.isEnabled());
    }

    /** Sends a message, closes the dialog at once and opens it again. */
    ZQ2FeedbackDialog& sendCloseAndReopen (const StandIn& service, const juce::String& message)
    {
        // Close is clicked straight after Send, so the request is still running when the second
        // dialog opens. The reference returned is to that new dialog.
        auto& d = openDialog (service);
        writeAndSend (d, message);
        clickCentre (d.closeButton);
        EXPECT_EQ (editor->getFeedbackDialog(), nullptr);
        return openDialog (service);
    }

    // Works like waitForNoRequests but for any condition, with a default of 15 s. It returns the
    // condition's final value, so a late success still counts.
    bool waitFor (const std::function<bool()>& condition, int ms = 15000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pump (20);
        return condition();
    }

    // The processor is declared first, so it is built before the constructor body uses it and
    // destroyed after the unique_ptr members.
    ZQ2AudioProcessor processor;
    std::unique_ptr<ZQ2AudioProcessorEditor> editor;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<Mouse> mouse;
};
} // namespace

TEST_F (DialogFixture, LayoutAtTheEditorsSize)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok");
    auto& d = openDialog (service);
    EXPECT_EQ (d.getBounds(), editor->getLocalBounds());
    // For a 982 by 520 editor, the 470 by 370 card is centred: (982 - 470) / 2 = 256 and (520 -
    // 370) / 2 = 75. The child bounds below are inset 16 from that card: 256 + 16 = 272, and 272 +
    // 438 = 710 = 256 + 470 - 16.
    EXPECT_EQ (ZQ2FeedbackDialog::cardFor (982, 520), juce::Rectangle<int> (256, 75, 470, 370));
    EXPECT_EQ (d.categoryLabel.getBounds(), juce::Rectangle<int> (272, 131, 70, 28));
    EXPECT_EQ (d.categoryBox.getBounds(), juce::Rectangle<int> (342, 131, 200, 28));
    EXPECT_EQ (d.messageEditor.getBounds(), juce::Rectangle<int> (272, 167, 438, 152));
    EXPECT_EQ (d.infoArea, juce::Rectangle<int> (272, 327, 438, 30));
    EXPECT_EQ (d.homepageButton.getBounds(), juce::Rectangle<int> (272, 365, 124, 26));
    EXPECT_EQ (d.statusLabel.getBounds(), juce::Rectangle<int> (272, 399, 252, 30));
    EXPECT_EQ (d.closeButton.getBounds(), juce::Rectangle<int> (534, 399, 84, 30));
    EXPECT_EQ (d.sendButton.getBounds(), juce::Rectangle<int> (626, 399, 84, 30));

    // The dialog covers the window: a click where the help button is lands on
    // the darkened area; and the button's own click opens no second dialog.
    auto* first = editor->getFeedbackDialog();
    // triggerClick reaches the button directly, without a mouse. The unchanged pointer shows that
    // a second open does not replace the dialog.
    editor->getHelpButton().triggerClick();
    pump (60);
    EXPECT_EQ (editor->getFeedbackDialog(), first);
}

TEST_F (DialogFixture, SendIsEnabledOnlyForVisibleTextAndTheLimitIs4000)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok");
    auto& d = openDialog (service);
    EXPECT_FALSE (d.sendButton.isEnabled());

    d.messageEditor.grabKeyboardFocus();
    // Three spaces and a Return give text with nothing visible, so Send stays disabled; the single
    // "x" then enables it.
    type (*window, "   ");
    pressKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_FALSE (d.sendButton.isEnabled());
    type (*window, "x");
    pump (30);
    EXPECT_TRUE (d.sendButton.isEnabled());

    // With 3999 characters already present, typing "bcd" adds only the "b", and the length stops
    // at 4000.
    d.messageEditor.setText (juce::String::repeatedString ("a", 3999), true);
    d.messageEditor.moveCaretToEnd();
    type (*window, "bcd");
    EXPECT_EQ (d.messageEditor.getText().length(), 4000);
}

TEST_F (DialogFixture, SuccessClearsTheTextAndADoubleClickSendsOnce)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok", 0.5);
    auto& d = openDialog (service);
    writeAndSend (d, "thanks for the plug-in");
    // Straight after the click, the button reads "Sending..." and is disabled, so the second click
    // below must not start another request.
    EXPECT_EQ (d.sendButton.getButtonText(), "Sending...");
    EXPECT_FALSE (d.sendButton.isEnabled());
    clickCentre (d.sendButton); // the second click of an impatient user

    ASSERT_TRUE (waitFor ([&d] { return d.statusLabel.getText().isNotEmpty(); }));
    EXPECT_EQ (d.statusLabel.getText(), "Feedback sent. Thank you!");
    EXPECT_EQ (d.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xff8fe9ffu);
    EXPECT_EQ (d.messageEditor.getText(), "");
    // After success the text is cleared, so Send goes back to disabled under the visible-text
    // rule.
    EXPECT_FALSE (d.sendButton.isEnabled());
    EXPECT_EQ (d.sendButton.getButtonText(), "Send");
    // The 300 ms pump gives a second send time to reach the service; exactly one request must be
    // recorded.
    pump (300);
    EXPECT_EQ (service.requests().size(), 1);
}

TEST_F (DialogFixture, FailureKeepsTheTextForAnotherAttempt)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("rate-limited");
    auto& d = openDialog (service);
    writeAndSend (d, "please add a mid band");

    ASSERT_TRUE (waitFor ([&d] { return d.statusLabel.getText().isNotEmpty(); }));
    expectFailureShown (d, "rate limited, try later", "please add a mid band");
}

TEST_F (DialogFixture, AClickOutsideTheCardClosesAndInsideDoesNot)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok");
    openDialog (service);
    mouse->wait (600);
    // With the card at x 256 to 726 and y 75 to 445, the point (300, 300) lies inside it, while
    // (100, 480) below lies outside it on the darkened area.
    mouse->click ({ 300.0f, 300.0f }); // on the card
    pump (30);
    EXPECT_NE (editor->getFeedbackDialog(), nullptr);

    mouse->wait (600);
    mouse->click ({ 100.0f, 480.0f }); // the darkened area
    pump (30);
    EXPECT_EQ (editor->getFeedbackDialog(), nullptr);

    openDialog (service);
    clickCentre (editor->getFeedbackDialog()->closeButton);
    EXPECT_EQ (editor->getFeedbackDialog(), nullptr);
}

TEST_F (DialogFixture, AResultArrivingAfterReopeningGoesToTheNewDialog)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok", 1.5);

    // The new dialog knows a send is under way.
    auto& again = sendCloseAndReopen (service, "sent, then closed");
    EXPECT_EQ (again.sendButton.getButtonText(), "Sending...");
    EXPECT_FALSE (again.sendButton.isEnabled());
    ASSERT_TRUE (waitFor ([&again] { return again.statusLabel.getText().isNotEmpty(); }));
    EXPECT_EQ (again.statusLabel.getText(), "Feedback sent. Thank you!");
    EXPECT_EQ (again.sendButton.getButtonText(), "Send");
}

TEST_F (DialogFixture, AnEarlierResultNeverClearsADraftTypedLater)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok", 1.5);
    auto& again = sendCloseAndReopen (service, "the first message");
    // The new draft is typed while the first send is still running. When its result arrives, the
    // text must stay, remain editable and keep Send enabled; the final "!" shows that keys are
    // still accepted.
    clickCentre (again.messageEditor);
    type (*window, "a second thought");
    ASSERT_TRUE (waitFor ([&again] { return again.statusLabel.getText().isNotEmpty(); }));
    EXPECT_EQ (again.statusLabel.getText(), "Feedback sent. Thank you!");
    EXPECT_EQ (again.messageEditor.getText(), "a second thought");
    EXPECT_FALSE (again.messageEditor.isReadOnly());
    EXPECT_TRUE (again.sendButton.isEnabled());
    type (*window, "!");
    EXPECT_EQ (again.messageEditor.getText(), "a second thought!");
}

TEST_F (DialogFixture, AFailureWhileNoDialogIsOpenBringsTheTextBack)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("db-error", 1.0);
    auto& again = sendCloseAndReopen (service, "please keep this");
    EXPECT_EQ (again.sendButton.getButtonText(), "Sending...");

    // The failure arrives while no dialog is open.
    editor->getFeedbackDialog()->closeButton.triggerClick();
    pump (30);
    ASSERT_EQ (editor->getFeedbackDialog(), nullptr);
    ASSERT_TRUE (waitFor ([] { return FeedbackClient::liveRequests() == 0; }));

    // The next dialog must show the failure and restore the text that was sent.
    expectFailureShown (openDialog (service), "server error", "please keep this");
}

TEST_F (DialogFixture, TheInformationLineShowsWhatIsSentAndIsLegible)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok");
    openDialog (service);
    // The line must start with the plug-in name and version and contain the operating system and
    // host names in parentheses.
    const auto text = ZQ2FeedbackDialog::infoText();
    EXPECT_TRUE (text.startsWith ("ZQ-2 v1.0.2"));
    EXPECT_TRUE (text.contains ("(" + operatingSystemName() + ")")) << text;
    EXPECT_TRUE (text.contains ("(" + hostApplicationName() + ")")) << text;

    // WCAG contrast of the line's colour against the card.
    auto luminance = [] (juce::Colour c)
    {
        // Each 8-bit channel is linearised with the sRGB curve before the weights below combine
        // the channels into relative luminance.
        auto channel = [] (juce::uint8 v)
        {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    // The card colour is a literal here; it is not read from the dialog.
    const auto card = juce::Colour (0xff191a1e), line = juce::Colour (ZQ2FeedbackDialog::infoColour);
    // The line's luminance is placed on top of the ratio, so the ratio reaches 4.5 only if the
    // line is lighter than the card.
    const auto contrast = (luminance (line) + 0.05) / (luminance (card) + 0.05);
    EXPECT_GE (contrast, 4.5);

    // And the pixels really are that colour inside the info area.
    const auto shot = render (*editor);
    const auto area = editor->getFeedbackDialog()->infoArea;
    int lineColoured = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (shot.getPixelAt (x, y).getBrightness() > 0.55f)
                ++lineColoured;
    EXPECT_GT (lineColoured, 100);
}

TEST_F (DialogFixture, ClosingTheEditorWhileSendingDropsTheResult)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok", 1.0);
    auto& d = openDialog (service);
    writeAndSend (d, "goodbye");
    // The editor goes away while the request is still running.
    closeEditor();

    EXPECT_TRUE (waitFor ([] { return FeedbackClient::liveRequests() == 0; }));
    // The result now arrives with no editor to receive it; the service must still have received
    // the request exactly once.
    pump (200); // the result arrives and finds no editor
    EXPECT_EQ (service.requests().size(), 1);
}

//==============================================================================
TEST (FeedbackSecrets, NeitherHostNorKeyInClearInTheModule)
{
    // ZQ2_VST3_BUNDLE_PATH is fixed at build time. getLinkedTarget follows a symbolic link, and
    // only the first .so module found by the recursive search is checked.
    const auto bundle = juce::File (ZQ2_VST3_BUNDLE_PATH).getLinkedTarget();
    const auto modules = bundle.findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_FALSE (modules.isEmpty());

    juce::ChildProcess strings;
    // Runs the strings tool with a minimum length of 6, so the tool must be installed and on the
    // search path.
    ASSERT_TRUE (strings.start (juce::StringArray { "strings", "-n", "6", modules[0].getFullPathName() }));
    const auto text = strings.readAllProcessOutput();
    // More than 1000 characters of output, and the plain name on the next line, show the tool
    // really read the module, so the absences checked after it mean something.
    ASSERT_GT (text.length(), 1000);
    EXPECT_TRUE (text.contains ("ZQ2_FeedbackClient")); // strings does see plain text
    EXPECT_FALSE (text.contains (ZQ2_FEEDBACK_HOST));
    EXPECT_FALSE (text.contains (ZQ2_FEEDBACK_KEY));
    // The first 16 characters are checked as well, so not even part of the key may appear as plain
    // text.
    EXPECT_FALSE (text.contains (juce::String (ZQ2_FEEDBACK_KEY).substring (0, 16)));
}

TEST (FeedbackSecrets, TheBuildsEndpointUnscramblesToTheSettings)
{
    // buildEndpoint must reproduce at run time exactly the host and key that the build was
    // configured with.
    const auto endpoint = FeedbackClient::buildEndpoint();
    EXPECT_EQ (endpoint.host, ZQ2_FEEDBACK_HOST);
    EXPECT_EQ (endpoint.signingKey, ZQ2_FEEDBACK_KEY);
}
