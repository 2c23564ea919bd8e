#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The editor's size: a zoom from 75 % to 200 % of the fixed layout, set
    from the window-size menu, our corner or the host, and shown at the
    host's (or the desktop's) pixel scale. It never opens larger than the
    screen's work area: a zoom too large for it (chosen, remembered or
    scaled by the desktop) gives the largest that fits. The content, laid out at its
    logical size, is scaled to the largest zoom that fits the window and
    centred in it; a window of another aspect (a host or window manager
    that ignores ours) shows a margin, which the editor paints.

    Only the user's own choices (a menu step, the end of a drag of our
    corner) are remembered for new instances; a size the host or code
    imposes never is. */
class WindowSizing
{
public:
    WindowSizing (juce::AudioProcessorEditor& editor, juce::Component& content, int layoutWidth, int layoutHeight);
    ~WindowSizing();

    /** Makes the editor resizable within the limits, at the aspect, and
        opens it at the zoom the user chose last. */
    void start();

    /** Whether the host may resize the window itself (its edges, a window
        manager) as well as follow the sizes the view asks for. */
    static bool hostResizesWindow (bool hostIsArdour, juce::AudioProcessor::WrapperType format);

    float getZoom() const noexcept { return zoom; }

    /** The largest zoom whose window fits a screen's work area (in the
        screen's physical pixels), leaving room for a host's frame and
        toolbar; `pixelsPerUnit` is how many physical pixels one unit of the
        editor takes. Never below the smallest zoom. */
    static float largestZoomThatFits (juce::Rectangle<int> workAreaPixels,
                                      float pixelsPerUnit,
                                      int layoutWidth,
                                      int layoutHeight);

    /** The largest zoom that fits the screen the editor is on (or the main
        one), in steps of 1 %. */
    float largestZoomForScreen() const;

    /** Resizes the editor to a zoom (clamped to the limits). */
    void setZoom (float newZoom);

    /** Remembers the present zoom for new instances, if it changed. */
    void rememberZoom();

    /** The window-size menu, at the pointer; a choice is remembered. */
    void showMenu (juce::LookAndFeel& lookAndFeel);

    /** Fits the content to the editor's present size (from its resized()). */
    void editorResized();

    /** The scale to draw at, given the host's: the desktop's where that is
        larger (hosts on Linux often say 1 whatever the desktop's scale). */
    float scaleFor (float hostScale) const noexcept { return juce::jmax (hostScale, desktopScaleFactor); }
    bool desktopIsScaled() const noexcept { return desktopScaleFactor > 1.0f; }

private:
    /** Sees a drag of our corner end with another size. */
    struct CornerWatch : public juce::MouseListener
    {
        explicit CornerWatch (WindowSizing& s) : sizing (s) {}
        void mouseDown (const juce::MouseEvent&) override { zoomAtStart = sizing.zoom; }
        void mouseUp (const juce::MouseEvent&) override
        {
            if (std::abs (sizing.zoom - zoomAtStart) > 0.001f)
                sizing.rememberZoom();
        }
        WindowSizing& sizing;
        float zoomAtStart = 1.0f;
    };

    /** Keeps our corner clear of the frame's corner screw. */
    struct CornerPlacer : public juce::ComponentListener
    {
        explicit CornerPlacer (WindowSizing& s) : sizing (s) {}
        void componentMovedOrResized (juce::Component&, bool, bool) override { sizing.placeCorner(); }
        WindowSizing& sizing;
    };

    juce::Component* findCorner() const;
    void placeCorner();

    juce::AudioProcessorEditor& editor;
    juce::Component& content;
    const int layoutWidth, layoutHeight;
    float zoom = 1.0f, savedZoom = 1.0f, desktopScaleFactor = 1.0f;
    CornerWatch cornerWatch { *this };
    CornerPlacer cornerPlacer { *this };
};
