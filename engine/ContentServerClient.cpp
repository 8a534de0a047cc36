#include "DownloadThread.h"

juce::var DownloadThread::getJSONURL (juce::String url)
{
    juce::ignoreUnused (url);
    return {};
}
