// The feedback client, dialog and editor wiring, end to end over real HTTPS
// on loopback against the stand-in service. Run through with-test-ca.sh, so
// that only a throwaway certificate authority is trusted.

#include "UiDriver.h" // tools/common

#include "core/ZQ2AudioProcessor.h"
#include "editor/ZQ2AudioProcessorEditor.h"
#include "feedback/FeedbackClient.h"
#include "feedback/SystemInfo.h"
#include "feedback/ZQ2FeedbackDialog.h"

#include <gtest/gtest.h>

using namespace zq2ui;

#define SKIP_WITHOUT_TEST_CA() \
    if (zq2ui::noTestCa())     \
    GTEST_SKIP() << "no private trust store for the test CA on this machine (see with-test-ca.sh)"

namespace zq2ui
{
inline bool noTestCa()
{
    return juce::SystemStats::getEnvironmentVariable ("ZQ2_NO_TEST_CA", {}).isNotEmpty()
           || juce::SystemStats::getEnvironmentVariable ("ZQ2_TEST_CERT", {}).isEmpty();
}
} // namespace zq2ui

namespace
{
const juce::String signingKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

juce::String env (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); }

/** The stand-in service, started for one test in a given mode. */
class StandIn
{
public:
    explicit StandIn (const juce::String& mode, double delaySeconds = 0.0)
    {
        if (env ("ZQ2_NO_TEST_CA").isNotEmpty() || env ("ZQ2_TEST_CERT").isEmpty())
            return; // port stays 0: the test skips
        record = juce::File::createTempFile ("zq2-feedback-record");
        juce::StringArray command { "/usr/bin/python3",
                                    ZQ2_STANDIN_PATH,
                                    "--cert",
                                    env ("ZQ2_TEST_CERT"),
                                    "--key",
                                    env ("ZQ2_TEST_CERT_KEY"),
                                    "--signing-key",
                                    signingKey,
                                    "--mode",
                                    mode,
                                    "--record",
                                    record.getFullPathName(),
                                    "--delay",
                                    juce::String (delaySeconds) };
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return;

        // The first line is the port.
        juce::String line;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        char c = 0;
        while (juce::Time::getMillisecondCounter() < end && c != '\n')
            if (process.readProcessOutput (&c, 1) == 1)
                line += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);
        port = line.trim().getIntValue();
    }

    ~StandIn()
    {
        process.kill();
        record.deleteFile();
    }

    FeedbackClient::Endpoint endpoint() const { return { "localhost:" + juce::String (port), signingKey }; }

    /** The requests received so far, one parsed JSON object each. */
    juce::Array<juce::var> requests() const
    {
        juce::Array<juce::var> out;
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        for (const auto& l : lines)
            if (l.isNotEmpty())
                out.add (juce::JSON::parse (l));
        return out;
    }

    int port = 0;

private:
    juce::ChildProcess process;
    juce::File record;
};

/** Sends one request and waits for its result on the message thread. */
std::optional<FeedbackClient::Result> sendAndWait (const FeedbackClient::Endpoint& endpoint,
                                                   const juce::String& message = "the kick eats the bass",
                                                   int timeoutMs = 20000)
{
    std::optional<FeedbackClient::Result> result;
    FeedbackClient::startFeedbackRequest (
        "bug",
        message,
        [&result] (const auto& r) { result = r; },
        endpoint);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! result.has_value() && juce::Time::getMillisecondCounter() < end)
        pump (20);
    return result;
}
} // namespace

//==============================================================================
TEST (FeedbackSignature, HmacSha256MatchesRfc4231)
{
    // RFC 4231 test case 2.
    EXPECT_EQ (FeedbackClient::hmacSha256Hex ("Jefe", "what do ya want for nothing?"),
               "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

    // A key longer than the block is hashed first; a 64-character key is used
    // as it is (values from Python's hmac module).
    EXPECT_EQ (FeedbackClient::hmacSha256Hex (juce::String::repeatedString ("k", 100), "abc"),
               "b58b2b694fdba0dd76da3ebe99174f728d327560f36ece224e90867972479922");
    EXPECT_EQ (FeedbackClient::hmacSha256Hex (signingKey, "ok|stored|u1"),
               "edfc3bc315bdada2c2c1ba2d15993a57a47d7bdca39501a0f3b4dbf4fb26e6c9");
}

TEST (FeedbackSignature, VerificationIgnoresCaseAndNeedsASignature)
{
    auto reply = [] (const juce::String& status, const juce::String& message, const juce::String& signature)
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("status", status);
        o->setProperty ("message", message);
        o->setProperty ("user", "u1");
        o->setProperty ("signature", signature);
        return juce::var (o.get());
    };
    const auto good = FeedbackClient::hmacSha256Hex (signingKey, "ok|stored|u1");
    EXPECT_TRUE (FeedbackClient::verifyReply (reply ("ok", "stored", good), signingKey));
    EXPECT_TRUE (FeedbackClient::verifyReply (reply ("ok", "stored", good.toUpperCase()), signingKey));
    EXPECT_FALSE (FeedbackClient::verifyReply (reply ("ok", "stored!", good), signingKey));
    EXPECT_FALSE (FeedbackClient::verifyReply (reply ("ok", "stored", ""), signingKey));
    EXPECT_FALSE (FeedbackClient::verifyReply (reply ("ok", "stored", good.dropLastCharacters (1)), signingKey));
    EXPECT_FALSE (FeedbackClient::verifyReply (reply ("ok", "stored", good), "another key"));
}

TEST (FeedbackErrors, TextsForEveryCode)
{
    const std::pair<const char*, const char*> cases[] = {
        { "network_unreachable", "no connection" },    { "bad_response", "bad server reply" },
        { "bad_signature", "verification failed" },    { "db_error", "server error" },
        { "rate_limited", "rate limited, try later" }, { "Rate_Limited", "Rate_Limited" },
        { "the queue is full", "the queue is full" },  { "", "unknown error" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ (FeedbackClient::describeError (code), text) << code;
}

TEST (FeedbackBody, MembersInOrderWithTheSystemInformation)
{
    const auto body = juce::JSON::parse (FeedbackClient::makeBody ("feature", "more low end"));
    auto* object = body.getDynamicObject();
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

//==============================================================================
TEST (FeedbackOverHttps, EveryReplyTheClientMustHandle)
{
    SKIP_WITHOUT_TEST_CA();
    struct Case
    {
        const char* mode;
        bool ok;
        const char* message;
        const char* shown; // describeError of the message, for failures
    };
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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        StandIn service (c.mode);
        ASSERT_GT (service.port, 0) << "the stand-in did not start";
        const auto result = sendAndWait (service.endpoint());
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->ok, c.ok);
        EXPECT_EQ (result->message, c.message);
        if (! c.ok)
        {
            EXPECT_EQ (FeedbackClient::describeError (result->message), c.shown);
        }
    }
    EXPECT_EQ (FeedbackClient::liveRequests(), 0);
}

TEST (FeedbackOverHttps, AClosedPortIsNoConnection)
{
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
    const juce::String message = "  Kick and bass \"fight\" below 80 Hz: äöü  ";
    FeedbackClient::startFeedbackRequest ("feature", message.trim(), {}, service.endpoint());
    const auto end = juce::Time::getMillisecondCounter() + 15000;
    while (service.requests().isEmpty() && juce::Time::getMillisecondCounter() < end)
        pump (20);
    pump (200);

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 1);
    const auto& r = requests.getReference (0);
    EXPECT_EQ (r["method"].toString(), "POST");
    EXPECT_EQ (r["path"].toString(), "/v1/zq2/feedback");
    EXPECT_EQ (r["headers"]["Content-Type"].toString(), "application/json");

    const auto body = juce::JSON::parse (r["body"].toString());
    juce::StringArray keys;
    for (const auto& p : body.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "category,message,plugin_name,plugin_version,os_name,daw_name");
    EXPECT_EQ (body["message"].toString(), message.trim());
    EXPECT_EQ (body["category"].toString(), "feature");
}

TEST (FeedbackOverHttps, CancellingAPendingRequestStopsItWithoutAResult)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("slow");
    bool called = false;
    FeedbackClient::startFeedbackRequest (
        "bug",
        "late",
        [&called] (const auto&) { called = true; },
        service.endpoint());
    pump (800);
    ASSERT_EQ (FeedbackClient::liveRequests(), 1);

    // What the last instance does before the module may go: bounded.
    const auto start = juce::Time::getMillisecondCounter();
    FeedbackClient::cancelAll();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1700u);
    EXPECT_EQ (FeedbackClient::liveRequests(), 0);
    pump (300);
    EXPECT_FALSE (called);
}

TEST (FeedbackOverHttps, TheLastInstanceGoingStopsPendingRequests)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("slow");
    {
        ZQ2AudioProcessor processor;
        FeedbackClient::startFeedbackRequest ("bug", "late", {}, service.endpoint());
        pump (500);
        EXPECT_EQ (FeedbackClient::liveRequests(), 1);
    }
    EXPECT_EQ (FeedbackClient::liveRequests(), 0);
}

//==============================================================================
namespace
{
struct DialogFixture : public ::testing::Test
{
    DialogFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        openEditor();
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<ZQ2AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        window = std::make_unique<DesktopWindow> (*editor, editor->getWidth(), editor->getHeight());
        mouse = std::make_unique<Mouse> (*window);
    }

    void closeEditor()
    {
        mouse.reset();
        window.reset();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    ~DialogFixture() override
    {
        if (editor != nullptr)
            closeEditor();
        FeedbackClient::cancelAll();
    }

    ZQ2FeedbackDialog& openDialog (const StandIn& service)
    {
        editor->setFeedbackEndpoint (service.endpoint());
        mouse->wait (600);
        mouse->click ({ 160.0f, 35.0f }); // the help button
        pump (60);
        return *editor->getFeedbackDialog();
    }

    void clickCentre (juce::Component& c)
    {
        mouse->wait (600);
        mouse->click (window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
        pump (30);
    }

    /** Types a message (as the host's keys would change it) and clicks Send. */
    void writeAndSend (ZQ2FeedbackDialog& d, const juce::String& message)
    {
        d.messageEditor.setText (message, true);
        pump (30); // the editor reports text changes asynchronously
        clickCentre (d.sendButton);
    }

    bool waitFor (const std::function<bool()>& condition, int ms = 15000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pump (20);
        return condition();
    }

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
    type (*window, "   ");
    pressKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_FALSE (d.sendButton.isEnabled());
    type (*window, "x");
    pump (30);
    EXPECT_TRUE (d.sendButton.isEnabled());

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
    EXPECT_EQ (d.sendButton.getButtonText(), "Sending...");
    EXPECT_FALSE (d.sendButton.isEnabled());
    clickCentre (d.sendButton); // the second click of an impatient user

    ASSERT_TRUE (waitFor ([&d] { return d.statusLabel.getText().isNotEmpty(); }));
    EXPECT_EQ (d.statusLabel.getText(), "Feedback sent. Thank you!");
    EXPECT_EQ (d.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xff8fe9ffu);
    EXPECT_EQ (d.messageEditor.getText(), "");
    EXPECT_FALSE (d.sendButton.isEnabled());
    EXPECT_EQ (d.sendButton.getButtonText(), "Send");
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
    EXPECT_EQ (d.statusLabel.getText(), "Could not send: rate limited, try later");
    EXPECT_EQ (d.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xffff8f8au);
    EXPECT_EQ (d.messageEditor.getText(), "please add a mid band");
    EXPECT_TRUE (d.sendButton.isEnabled());
}

TEST_F (DialogFixture, AClickOutsideTheCardClosesAndInsideDoesNot)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok");
    openDialog (service);
    mouse->wait (600);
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
    auto& d = openDialog (service);
    writeAndSend (d, "sent, then closed");
    clickCentre (d.closeButton);
    ASSERT_EQ (editor->getFeedbackDialog(), nullptr);

    auto& again = openDialog (service);
    again.sendButton.setButtonText ("Sending...");
    ASSERT_TRUE (waitFor ([&again] { return again.statusLabel.getText().isNotEmpty(); }));
    EXPECT_EQ (again.statusLabel.getText(), "Feedback sent. Thank you!");
    EXPECT_EQ (again.sendButton.getButtonText(), "Send");
}

TEST_F (DialogFixture, ClosingTheEditorWhileSendingDropsTheResult)
{
    SKIP_WITHOUT_TEST_CA();
    StandIn service ("ok", 1.0);
    auto& d = openDialog (service);
    writeAndSend (d, "goodbye");
    closeEditor();

    EXPECT_TRUE (waitFor ([] { return FeedbackClient::liveRequests() == 0; }));
    pump (200); // the result arrives and finds no editor
    EXPECT_EQ (service.requests().size(), 1);
}

//==============================================================================
TEST (FeedbackSecrets, NeitherHostNorKeyInClearInTheModule)
{
    const auto bundle = juce::File (ZQ2_VST3_BUNDLE_PATH).getLinkedTarget();
    const auto modules = bundle.findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_FALSE (modules.isEmpty());

    juce::ChildProcess strings;
    ASSERT_TRUE (strings.start (juce::StringArray { "strings", "-n", "6", modules[0].getFullPathName() }));
    const auto text = strings.readAllProcessOutput();
    ASSERT_GT (text.length(), 1000);
    EXPECT_TRUE (text.contains ("ZQ2_FeedbackClient")); // strings does see plain text
    EXPECT_FALSE (text.contains (ZQ2_FEEDBACK_HOST));
    EXPECT_FALSE (text.contains (ZQ2_FEEDBACK_KEY));
    EXPECT_FALSE (text.contains (juce::String (ZQ2_FEEDBACK_KEY).substring (0, 16)));
}

TEST (FeedbackSecrets, TheBuildsEndpointUnscramblesToTheSettings)
{
    const auto endpoint = FeedbackClient::buildEndpoint();
    EXPECT_EQ (endpoint.host, ZQ2_FEEDBACK_HOST);
    EXPECT_EQ (endpoint.signingKey, ZQ2_FEEDBACK_KEY);
}
