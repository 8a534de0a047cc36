#include "ConversionList.h"

namespace
{
    // Lines are read byte by byte; the buffer saves a system call for each byte.
    constexpr int readBufferSize = 16384;

    std::unique_ptr<juce::InputStream> openList (const juce::File& listFile)
    {
        if (! listFile.existsAsFile())
            return {};

        auto file = std::make_unique<juce::FileInputStream> (listFile);

        if (! file->openedOk())
            return {};

        return std::make_unique<juce::BufferedInputStream> (file.release(), readBufferSize, true);
    }
}

ConversionList::ConversionList (const juce::File& listFile)
    : stream (openList (listFile))
{
}

bool ConversionList::openedOk() const noexcept
{
    return stream != nullptr;
}

bool ConversionList::hasMoreLines() const
{
    return stream != nullptr && stream->getPosition() < stream->getTotalLength();
}

juce::String ConversionList::readNextLine()
{
    jassert (stream != nullptr);
    return stream->readNextLine();
}
