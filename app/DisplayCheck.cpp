/*
 * Probes for an X display the same way the framework will. It loads libX11 at run time, looks up
 * XOpenDisplay and XCloseDisplay, opens the display named by DISPLAY (or the fallback when that is
 * empty) and closes it straight away. problem() picks its message from one of the two helpers,
 * depending on which step failed. An empty answer means the display answered, or that the platform
 * is neither Linux nor BSD.
 */
#include "DisplayCheck.h"

namespace DisplayCheck
{
    namespace
    {
        // The names the framework uses for the library and for the display when DISPLAY is empty.
        constexpr const char* x11Library = "libX11.so.6";
        constexpr const char* fallbackDisplay = ":0.0";

        // Xlib's Display is only ever handled through its address here.
        using OpenDisplay  = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);

        constexpr const char* remedy = "Start Quenvale from a desktop session, or set DISPLAY to a running X display.";

        juce::String cannotLoadX11()
        {
            return juce::String ("Quenvale needs a graphical session, but the X client library ") + x11Library
                   + " could not be loaded. Install it, then start Quenvale from a desktop session.";
        }

        // variable is the raw DISPLAY value rather than the name that was tried, so an empty one
        // chooses the wording that names the fallback.
        juce::String noDisplayAt (const juce::String& variable)
        {
            if (variable.isEmpty())
                return juce::String ("Quenvale needs a graphical session, but DISPLAY is not set and no X display answers at ")
                       + fallbackDisplay + ". " + remedy;

            return "Quenvale needs a graphical session, but DISPLAY names " + variable.quoted()
                   + ", where no X display answers. " + remedy;
        }
    }

    juce::String problem()
    {
       #if JUCE_LINUX || JUCE_BSD
        juce::DynamicLibrary xlib;

        // xlib closes the library when it leaves scope, and by then the display has already been
        // closed.
        if (! xlib.open (x11Library))
            return cannotLoadX11();

        const auto openDisplay  = reinterpret_cast<OpenDisplay>  (xlib.getFunction ("XOpenDisplay"));
        const auto closeDisplay = reinterpret_cast<CloseDisplay> (xlib.getFunction ("XCloseDisplay"));

        if (openDisplay == nullptr || closeDisplay == nullptr)
            return cannotLoadX11();

        const auto variable = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        const auto name = variable.isEmpty() ? juce::String (fallbackDisplay) : variable;

        // Opening is the whole test; the connection is closed at once, so the framework later
        // opens its own.
        if (auto* display = openDisplay (name.toRawUTF8()))
        {
            closeDisplay (display);
            return {};
        }

        return noDisplayAt (variable);
       #else
        return {};
       #endif
    }
}
