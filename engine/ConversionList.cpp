/*
 * Reads the list through one fixed buffer, refilled only once all its bytes are used; readNextLine
 * scans chunk after chunk for a line end and keeps at most maxLineBytes of the line.
 */
#include "ConversionList.h"

#include <algorithm>
#include <string>

namespace
{
    // The list is read in chunks of this size; a line longer than what is kept costs no more.
    constexpr size_t readBufferSize = 16384;

    bool isLineEnd (char c)
    {
        return c == '\n' || c == '\r' || c == '\0';
    }

    std::unique_ptr<juce::FileInputStream> openList (const juce::File& listFile)
    {
        if (! listFile.existsAsFile())
            return {};

        auto file = std::make_unique<juce::FileInputStream> (listFile);
        return file->openedOk() ? std::move (file) : nullptr;
    }
}

ConversionList::ConversionList (const juce::File& listFile)
    : stream (openList (listFile)), buffer (readBufferSize)
{
}

bool ConversionList::openedOk() const noexcept
{
    return stream != nullptr;
}

bool ConversionList::fillBuffer()
{
    if (bufferPosition < bufferEnd)
        return true;

    if (stream == nullptr)
        return false;

    const auto numRead = stream->read (buffer.data(), (int) buffer.size());
    bufferPosition = 0;
    bufferEnd = (size_t) juce::jmax (0, numRead);
    return bufferEnd > 0;
}

bool ConversionList::hasMoreLines()
{
    return fillBuffer();
}

ConversionList::Line ConversionList::readNextLine()
{
    std::string kept;
    bool tooLong = false;

    while (fillBuffer())
    {
        const auto* begin = buffer.data() + bufferPosition;
        const auto* end = buffer.data() + bufferEnd;
        const auto* lineEnd = std::find_if (begin, end, isLineEnd);
        const auto length = (size_t) (lineEnd - begin);
        // kept never grows past maxLineBytes, so this cannot wrap; once it is full, toKeep is 0
        // and the rest of the line is only skipped.
        const auto toKeep = std::min (length, maxLineBytes - kept.size());

        kept.append (begin, toKeep);
        tooLong = tooLong || toKeep < length;
        bufferPosition += length;

        // No line end in this chunk: the line goes on in the next one, or ends with the file.
        if (lineEnd == end)
            continue;

        ++bufferPosition;

        // A CR then LF counts as one line end, even when the LF opens the next chunk.
        if (*lineEnd == '\r' && fillBuffer() && buffer[bufferPosition] == '\n')
            ++bufferPosition;

        break;
    }

    const auto name = NameBytes::read (kept.data(), kept.size());
    return { name.text, tooLong, name.verdict };
}
