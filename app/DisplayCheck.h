#pragma once

#include <juce_core/juce_core.h>

/** Whether the X display that the framework will open answers, asked before the framework starts.

    The framework opens the display named by DISPLAY (":0.0" when that is empty) through the
    libX11 that it loads at run time, and when none answers it goes on without one and crashes
    at the first window. This opens and closes the same display the same way, before anything
    else happens, so that such a start can end with a reason instead.
*/
namespace DisplayCheck
{
    /** Empty when the display answers; otherwise one line saying why the application cannot
        start and what to do about it.
    */
    juce::String problem();
}
