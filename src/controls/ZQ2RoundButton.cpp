#include "controls/ZQ2RoundButton.h"

#include "controls/ToggleVisual.h"

bool ZQ2RoundButton::hitTest (int x, int y)
{
    return roundedRectContains ((float) getWidth(), (float) getHeight(), cornerRadius, (float) x, (float) y);
}
