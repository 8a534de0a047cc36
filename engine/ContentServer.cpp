#include "ContentServer.h"

#include "ContentServerAddress.h"

namespace ContentServer
{
    juce::String bundleInfoUrl()
    {
        return {};
    }

    juce::String bundleUrl (const juce::String&, int)
    {
        return {};
    }
}
