// JUCE 7.0.5's LV2 hosting gives a plug-in's editor a native parent window
// at once, and JUCE learns which window-manager atoms exist when it first
// opens the display: on a bare test display they must be there before it.
namespace zq2ui
{
void prepareBareDisplay();
}

namespace
{
const bool preparedBeforeJuceStarts = (zq2ui::prepareBareDisplay(), true);
}
