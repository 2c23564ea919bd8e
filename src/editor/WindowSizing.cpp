#include "editor/WindowSizing.h"

#include "core/UserSettings.h"
#include "editor/ScreenPresence.h"

using zq2::UserSettings;

WindowSizing::WindowSizing (juce::AudioProcessorEditor& e, juce::Component& c, int width, int height)
    : editor (e), content (c), layoutWidth (width), layoutHeight (height)
{
}

WindowSizing::~WindowSizing()
{
    if (auto* corner = findCorner())
    {
        corner->removeMouseListener (&cornerWatch);
        corner->removeComponentListener (&cornerPlacer);
    }
}

juce::Component* WindowSizing::findCorner() const
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return child;
    return nullptr;
}

void WindowSizing::start()
{
    // Any size from 75 % to 200 %, the aspect kept; the host's corner or
    // ours. Opens at the zoom the user chose last.
    editor.setResizable (true, true);
    editor.setResizeLimits (juce::roundToInt ((float) layoutWidth * UserSettings::minZoom),
                            juce::roundToInt ((float) layoutHeight * UserSettings::minZoom),
                            juce::roundToInt ((float) layoutWidth * UserSettings::maxZoom),
                            juce::roundToInt ((float) layoutHeight * UserSettings::maxZoom));
    editor.getConstrainer()->setFixedAspectRatio ((double) layoutWidth / (double) layoutHeight);

    // Where the host would keep its window from shrinking (see
    // hostResizesWindow), only our corner and the menu resize it.
    if (! hostResizesWindow (juce::PluginHostType().isArdour(), juce::PluginHostType::getPluginLoadedAs()))
        editor.setResizable (false, true);

    // At least the desktop's scale, before and after the host's.
    desktopScaleFactor = desktopScale();
    if (desktopScaleFactor > 1.0f)
        editor.setScaleFactor (1.0f);

    // (A remembered zoom too large for this screen opens at the largest that
    // fits, and stays remembered for a larger one.)
    savedZoom = UserSettings::loadZoom();
    setZoom (savedZoom);

    // The end of a drag of our corner is the user's choice of size, kept at
    // once (a host may hide the window for good rather than close it).
    if (auto* corner = findCorner())
    {
        corner->addMouseListener (&cornerWatch, false);
        corner->addComponentListener (&cornerPlacer);
        placeCorner();
    }
}

void WindowSizing::placeCorner()
{
    // The framework puts the corner in the window's corner, over the screw in
    // the frame's (at every zoom); then it moves left along the frame's
    // bottom edge, clear of the screw.
    auto* corner = findCorner();
    if (corner == nullptr)
        return;

    const juce::Point<float> screwCentre { (float) layoutWidth - 10.0f, (float) layoutHeight - 10.0f };
    constexpr float screwRadius = 3.0f, gap = 2.0f;
    const auto screw = juce::Rectangle<float> (screwCentre, screwCentre)
                           .expanded (screwRadius + gap)
                           .transformedBy (content.getTransform());

    auto wanted = corner->getBounds().withPosition (editor.getWidth() - corner->getWidth(),
                                                    editor.getHeight() - corner->getHeight());
    if (wanted.toFloat().intersects (screw))
        wanted.setX ((int) std::floor (screw.getX()) - wanted.getWidth());
    if (corner->getBounds() != wanted)
        corner->setBounds (wanted);
}

bool WindowSizing::hostResizesWindow (bool hostIsArdour, juce::AudioProcessor::WrapperType format)
{
    // A window its user may resize is one these hosts let grow but never
    // shrink again (it keeps the window's size and fits the view back to
    // it): Ardour's VST3 windows, and LV2 windows in suil's embedding, which
    // most Linux hosts use. Declared not resizable there, the host window
    // follows each size the view asks for, both ways.
    return ! hostIsArdour && format != juce::AudioProcessor::wrapperType_LV2;
}

float WindowSizing::largestZoomThatFits (juce::Rectangle<int> area, float pixelsPerUnit, int width, int height)
{
    // Room for the host's window frame, title and toolbar around the view.
    constexpr float frameWidth = 40.0f, frameHeight = 120.0f;
    if (pixelsPerUnit <= 0.0f || width <= 0 || height <= 0)
        return UserSettings::maxZoom;
    const float fit = juce::jmin (((float) area.getWidth() - frameWidth) / ((float) width * pixelsPerUnit),
                                  ((float) area.getHeight() - frameHeight) / ((float) height * pixelsPerUnit));
    return juce::jlimit (UserSettings::minZoom, UserSettings::maxZoom, std::floor (fit * 100.0f) / 100.0f);
}

float WindowSizing::largestZoomForScreen() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = editor.isOnDesktop() || editor.getPeer() != nullptr
                              ? displays.getDisplayForRect (editor.getScreenBounds())
                              : displays.getPrimaryDisplay();
    if (display == nullptr)
        return UserSettings::maxZoom;

    // The work area in physical pixels, and what one unit of the editor
    // takes in them: the host's and the desktop's scales.
    const auto area = (display->userArea.toFloat() * (float) display->scale).toNearestInt();
    const float hostScale = std::sqrt (std::abs (editor.getTransform().getDeterminant()));
    const float unit =
        juce::jmax (scaleFor (hostScale), (float) display->scale) * juce::Desktop::getInstance().getGlobalScaleFactor();
    return largestZoomThatFits (area, unit, layoutWidth, layoutHeight);
}

void WindowSizing::setZoom (float newZoom)
{
    zoom = juce::jlimit (UserSettings::minZoom, juce::jmin (UserSettings::maxZoom, largestZoomForScreen()), newZoom);
    editor.setSize (juce::roundToInt ((float) layoutWidth * zoom), juce::roundToInt ((float) layoutHeight * zoom));
    editorResized(); // also when the size stays
}

void WindowSizing::editorResized()
{
    // The size says the zoom, unless it is the rounded size of the exact
    // zoom asked for: the largest that fits, so a window of another aspect
    // shows all of the content, centred.
    const int w = editor.getWidth(), h = editor.getHeight();
    if (w != juce::roundToInt ((float) layoutWidth * zoom) || h != juce::roundToInt ((float) layoutHeight * zoom))
        zoom = juce::jmax (0.1f, juce::jmin ((float) w / (float) layoutWidth, (float) h / (float) layoutHeight));

    // Whole pixels of margin keep the pictures sharp.
    const auto dx = (float) juce::roundToInt (((float) w - (float) layoutWidth * zoom) * 0.5f);
    const auto dy = (float) juce::roundToInt (((float) h - (float) layoutHeight * zoom) * 0.5f);
    content.setTransform (
        juce::AffineTransform::scale (zoom).translated (juce::jmax (0.0f, dx), juce::jmax (0.0f, dy)));
}

void WindowSizing::rememberZoom()
{
    // Only a zoom the user changed: an instance that just opened and closed
    // leaves the choice of another one alone.
    if (std::abs (zoom - savedZoom) > 0.001f)
    {
        UserSettings::saveZoom (zoom);
        savedZoom = zoom;
    }
}

void WindowSizing::showMenu (juce::LookAndFeel& lookAndFeel)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Window size");
    const float fit = largestZoomForScreen();
    const auto percent = [] (float z) { return juce::String (juce::roundToInt (z * 100.0f)) + "%"; };
    bool shown = false;
    for (size_t i = 0; i < UserSettings::zoomSteps.size(); ++i)
    {
        const float step = UserSettings::zoomSteps[i];
        const bool fits = step <= fit + 0.0001f;
        const bool current = std::abs (zoom - step) < 0.005f;
        shown = shown || current;
        menu.addItem ((int) i + 1, percent (step) + (fits ? "" : " (larger than this screen)"), fits, current);
    }
    // A screen too small for the largest step: its largest size, as chosen
    // in place of a larger one.
    if (fit < UserSettings::maxZoom && ! shown && std::abs (zoom - fit) < 0.005f)
        menu.addItem ((int) UserSettings::zoomSteps.size() + 1,
                      percent (fit) + " (largest that fits this screen)",
                      true,
                      true);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&content).withMousePosition(),
                        [safe = juce::Component::SafePointer<juce::AudioProcessorEditor> (&editor), this] (int id)
                        {
                            if (safe != nullptr && id > 0 && id <= (int) UserSettings::zoomSteps.size())
                            {
                                setZoom (UserSettings::zoomSteps[(size_t) id - 1]);
                                rememberZoom();
                            }
                        });
}
