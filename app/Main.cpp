#include "DisplayCheck.h"
#include "QuenvaleApplication.h"

#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (QuenvaleApplication)

// The framework's own entry, with one step before it: without a display that answers, the
// framework would crash at the first window, so the start ends here with the reason, before any
// setting is read or any thread started.
extern "C" JUCE_MAIN_FUNCTION
{
    if (const auto problem = DisplayCheck::problem(); problem.isNotEmpty())
    {
        std::cerr << problem << std::endl;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
