#pragma once

#include "NameBytes.h"
#include "StatusMessages.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

/* Names as bytes, shared by the tests of the name rule, the extractor, the conversion and the job.
   Each is a path below the installation folder; the escaped text is written out by hand. */

struct NameByteCase
{
    const char* what;
    std::string bytes;
    NameBytes::Verdict verdict;
    const char* escaped;   // for a refused name: how the log shows it
};

inline const std::vector<NameByteCase>& nameByteCases()
{
    using Verdict = NameBytes::Verdict;

    static const std::vector<NameByteCase> cases {
        { "ASCII",                            "samples/kick.flac",                                          Verdict::valid,    "" },
        { "two-, three- and four-byte UTF-8", "samples/caf\xC3\xA9/\xE2\x99\xAA/\xF0\x9F\xA5\x81.flac",    Verdict::valid,    "" },
        { "Latin-1 in a folder part",         "samples/caf\xE9/kick.flac",                                  Verdict::notUtf8,  "samples/caf\\xE9/kick.flac" },
        { "Latin-1 followed by //",           "samples/caf\xE9//kick.flac",                                 Verdict::notUtf8,  "samples/caf\\xE9//kick.flac" },
        { "Latin-1 in the file name",         "samples/caf\xE9.flac",                                       Verdict::notUtf8,  "samples/caf\\xE9.flac" },
        { "an overlong /",                    "samples\xC0\xAFkick.flac",                                   Verdict::notUtf8,  "samples\\xC0\\xAFkick.flac" },
        { "a surrogate",                      "samples/\xED\xA0\x80.flac",                                  Verdict::notUtf8,  "samples/\\xED\\xA0\\x80.flac" },
        { "above U+10FFFF",                   "samples/\xF4\x90\x80\x80.flac",                              Verdict::notUtf8,  "samples/\\xF4\\x90\\x80\\x80.flac" },
        { "a sequence cut at the end",        "samples/kick.flac\xE2\x99",                                  Verdict::notUtf8,  "samples/kick.flac\\xE2\\x99" },
        { "a backslash beside Latin-1",       "samples\\caf\xE9.flac",                                      Verdict::notUtf8,  "samples\\\\caf\\xE9.flac" },
        { "a NUL inside",                     std::string ("a\0b.txt", 7),                                  Verdict::holdsNul, "a\\x00b.txt" },
        { "a NUL first",                      std::string ("\0kick.flac", 10),                              Verdict::holdsNul, "\\x00kick.flac" },
        { "empty",                            "",                                                           Verdict::empty,    "" },
    };

    return cases;
}

/** The extractor's message for an archive that holds an entry of this refused name. */
inline juce::String extractionRefusalOf (const NameByteCase& c)
{
    switch (c.verdict)
    {
        case NameBytes::Verdict::empty:    return StatusMessages::entryNameEmpty;
        case NameBytes::Verdict::holdsNul: return StatusMessages::entryNameHoldsNul (c.escaped);
        case NameBytes::Verdict::notUtf8:  return StatusMessages::entryNameNotUtf8 (c.escaped);
        case NameBytes::Verdict::valid:    break;
    }

    return {};
}

/** Writes a file at a path of raw bytes, making its folders, as juce::File cannot for names that
    are not UTF-8. False when any step fails.
*/
inline bool writeAtRawPath (const std::string& path, const std::string& content)
{
    for (auto slash = path.find ('/', 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
        if (::mkdir (path.substr (0, slash).c_str(), 0755) != 0 && errno != EEXIST)
            return false;

    const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    if (fd < 0)
        return false;

    const bool written = ::write (fd, content.data(), content.size()) == (ssize_t) content.size();
    return ::close (fd) == 0 && written;
}

/** The bytes of the file at a path of raw bytes, or "missing". */
inline std::string contentAtRawPath (const std::string& path)
{
    const auto fd = ::open (path.c_str(), O_RDONLY);

    if (fd < 0)
        return "missing";

    std::string content;
    char chunk[65536];

    for (ssize_t got; (got = ::read (fd, chunk, sizeof (chunk))) > 0;)
        content.append (chunk, (size_t) got);

    ::close (fd);
    return content;
}

/** Every file and folder below a folder, as sorted relative paths of raw bytes. */
inline std::vector<std::string> rawPathsUnder (const std::string& folder, const std::string& prefix = {})
{
    std::vector<std::string> paths;

    if (auto* dir = ::opendir (folder.c_str()))
    {
        while (const auto* item = ::readdir (dir))
        {
            const std::string name (item->d_name);

            if (name == "." || name == "..")
                continue;

            paths.push_back (prefix + name);

            if (item->d_type == DT_DIR)
                for (auto& below : rawPathsUnder (folder + "/" + name, prefix + name + "/"))
                    paths.push_back (std::move (below));
        }

        ::closedir (dir);
    }

    std::sort (paths.begin(), paths.end());
    return paths;
}
