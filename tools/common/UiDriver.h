#pragma once

// Drives real components in a real window on the (virtual) display: mouse
// and key events go in through the window's peer, as the windowing system
// would deliver them, so hit tests, listeners, focus and click counting all
// take part. Shared by the UI tests and the picture tools.

#include <juce_gui_basics/juce_gui_basics.h>

#include <typeinfo>

namespace juce
{
// The framework's own message-loop step (juce_events), which it does not
// declare in a public header.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zq2ui
{
/** A bare X server without a window manager lacks atoms such as WM_STATE,
    which the framework only looks up (never creates) and then uses anyway.
    Call this before the framework starts (BareDisplay.cpp). */
void prepareBareDisplay();

/** Makes the framework read the display's events now (BareDisplay.cpp). */
void wakeEventReader (void* nativeWindow);

/** Runs the message loop for a while: async callbacks, repaints, menus. */
inline void pump (int milliseconds = 30)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop for a while and says how many times it woke for a
    message or an event. */
inline int pumpCountingWakes (int milliseconds)
{
    int wakes = 0;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            ++wakes;
        else
            juce::Thread::sleep (1);
    }
    return wakes;
}

/** Moves the display's pointer to the screen's far corner, away from any
    test window: where an earlier test left it, it may sit over the next
    window, which then sees it enter. */
inline void parkPointer()
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (2, 2));
    pump (30);
}

/** A top-level window on the display holding one content component. */
class DesktopWindow : public juce::Component
{
public:
    DesktopWindow (juce::Component& content, int width, int height)
    {
        setOpaque (true);
        setBounds (40, 40, width, height);
        addAndMakeVisible (content);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
        pump (60);
    }

    ~DesktopWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202226)); }

    juce::ComponentPeer& peer() { return *getPeer(); }
};

/** A mouse on one window's peer; positions are in that window's coordinates. */
class Mouse
{
public:
    explicit Mouse (juce::Component& window) : target (window) {}

    void move (juce::Point<float> p) { send (p, juce::ModifierKeys()); }

    /** A move that also puts the system pointer there: popup menus follow the
        real pointer on a timer, not only the events they receive. */
    void hover (juce::Point<float> p)
    {
        juce::Desktop::setMousePosition (target.localPointToGlobal (p).roundToInt());
        pump (30);
        move (p);
    }

    void down (juce::Point<float> p, juce::ModifierKeys keys = {}, bool right = false)
    {
        buttons = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        send (p, keys);
    }

    void drag (juce::Point<float> p, juce::ModifierKeys keys = {}) { send (p, keys); }

    void up (juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        buttons = 0;
        send (p, keys);
    }

    void click (juce::Point<float> p, juce::ModifierKeys keys = {}, bool right = false)
    {
        down (p, keys, right);
        up (p, keys);
    }

    void doubleClick (juce::Point<float> p)
    {
        click (p);
        click (p);
    }

    /** Time between events; large enough gaps end a multiple click. */
    void wait (int ms) { time += ms; }

private:
    void send (juce::Point<float> p, juce::ModifierKeys keys)
    {
        time += 20;
        const auto mods = keys.withoutMouseButtons().withFlags (buttons);
        juce::ModifierKeys::currentModifiers = mods;
        if (auto* peer = target.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    p,
                                    mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    time);
        juce::ModifierKeys::currentModifiers = keys.withoutMouseButtons();
    }

    juce::Component& target;
    int buttons = 0;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** Gives the window the display's keyboard focus, as a key press needs, and
    waits until the framework has heard so. Otherwise a focus event still on
    its way (after a menu closes, say) arrives after the key and hands the
    focus back to whatever held it when the window last lost it. */
inline void holdKeyboardFocus (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || peer->isFocused())
        return;
    peer->grabFocus();
    for (int i = 0; i < 100 && ! peer->isFocused(); ++i)
        pump (20);
    // The focus query may have read the focus event into the client's
    // queue, where the framework only looks once the socket stirs. Having
    // heard it, the framework gives a component the keys.
    wakeEventReader (peer->getNativeHandle());
    for (int i = 0; i < 100 && juce::Component::getCurrentlyFocusedComponent() == nullptr; ++i)
        pump (10);
}

/** A key press delivered to the window's focused component. */
inline bool pressKey (juce::Component& window, const juce::KeyPress& key)
{
    holdKeyboardFocus (window);
    auto* peer = window.getPeer();
    return peer != nullptr && peer->handleKeyPress (key);
}

/** Types text character by character. */
inline void type (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        pressKey (window, juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

/** The popup menu windows open on the desktop, front first. */
inline juce::Array<juce::Component*> openMenuWindows()
{
    juce::Array<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i);
            c != nullptr && c->isShowing() && juce::String (typeid (*c).name()).contains ("MenuWindow"))
            menus.add (c);
    return menus;
}

/** The item components of a menu window, top to bottom (separators included). */
inline juce::Array<juce::Component*> menuItems (juce::Component& menuWindow)
{
    juce::Array<juce::Component*> items;
    for (auto* child : menuWindow.getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            items.add (child);
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    return items;
}

/** Clicks the centre of a menu item as the user would. Menus ignore a
    release in their first quarter second, so the pointer rests first. */
inline void clickMenuItem (juce::Component& menuWindow, juce::Component& item)
{
    Mouse mouse (menuWindow);
    const auto centre = menuWindow.getLocalPoint (&item, item.getLocalBounds().getCentre()).toFloat();
    mouse.hover (centre);
    pump (300);
    mouse.click (centre);
    pump (60);
}

/** Draws a component as it would appear, into an ARGB image. */
inline juce::Image render (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}
} // namespace zq2ui
