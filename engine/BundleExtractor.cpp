#include "BundleExtractor.h"
#include "ListedFilePaths.h"
#include "StatusMessages.h"

#include <optional>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

namespace
{
    // Large enough that stored data goes from the archive to the file in few system calls, small
    // enough to stay in the cache between the read, the CRC-32 and the write.
    constexpr int copyBufferSize = 256 * 1024;

    // The two methods that the framework's entry streams read.
    constexpr juce::uint16 storedMethod = 0;
    constexpr juce::uint16 deflateMethod = 8;

    // The entry's path as the framework places it: backslashes count as separators.
    juce::String entryPath (const juce::ZipFile::ZipEntry& entry)
    {
        return entry.filename.replaceCharacter ('\\', '/');
    }

    bool isFolderEntry (const juce::String& path)
    {
        return path.endsWithChar ('/');
    }

    // Where the entry lands. The framework resolves "." and ".." only before a separator, so one
    // is added: "x/.." then names the folder itself, as the system would resolve it.
    juce::File targetOf (const juce::File& folder, const juce::String& path)
    {
        return folder.getChildFile (path + "/");
    }

    // Both read the same central directory; the CRC-32 of the framework's entry i is then the directory's.
    bool sameEntries (const juce::ZipFile& zip, const std::vector<ZipDirectory::Entry>& entries)
    {
        if ((size_t) zip.getNumEntries() != entries.size())
            return false;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& entry = *zip.getEntry ((int) i);

            if (entry.filename != entries[i].name || entry.uncompressedSize != entries[i].uncompressedSize)
                return false;
        }

        return true;
    }

    using FileIdentity = std::pair<dev_t, ino_t>;

    // lstat: a link in the folder is replaced itself, never what it points at.
    std::optional<FileIdentity> identityOf (const juce::File& file)
    {
        struct stat status {};

        if (lstat (file.getFullPathName().toRawUTF8(), &status) != 0)
            return {};

        return FileIdentity { status.st_dev, status.st_ino };
    }

    bool folderListsName (const juce::File& folder, const juce::String& name)
    {
        struct Closer { void operator() (DIR* d) const { closedir (d); } };
        const std::unique_ptr<DIR, Closer> listing (opendir (folder.getFullPathName().toRawUTF8()));

        if (listing == nullptr)
            return false;

        while (const auto* item = readdir (listing.get()))
            if (name == juce::String::fromUTF8 (item->d_name))
                return true;

        return false;
    }

    // Some drivers of such volumes (the FUSE ones for FAT and exFAT) give each spelling its own
    // inode. There the folder's listing tells: an existing target whose name the folder does not
    // hold was found under another spelling, and is the archive when the two differ only in case.
    bool isAnotherSpellingOf (const juce::File& target, const juce::File& archive)
    {
        return target.getParentDirectory() == archive.getParentDirectory()
            && target.getFileName() != archive.getFileName()
            && target.getFileName().equalsIgnoreCase (archive.getFileName())
            && ! folderListsName (target.getParentDirectory(), target.getFileName());
    }

    // On a file system that ignores case, "TMP.ZIP" is the file "tmp.zip": a target that exists is
    // the archive when it is the same file, whatever its spelling; one that does not yet, when it
    // is spelled as the archive.
    bool isTheArchive (const juce::File& target, const juce::File& archive, const std::optional<FileIdentity>& archiveIdentity)
    {
        if (const auto identity = identityOf (target))
            return identity == archiveIdentity || isAnotherSpellingOf (target, archive);

        return target == archive;
    }
}

BundleExtractor::BundleExtractor (const juce::File& archive)
    : archiveFile (archive), directory (archive), nameRefusal (refuseUnfitNames (directory))
{
    // With a name refused, the framework never makes strings and paths of the names.
    if (directory.getKind() != ZipDirectory::Kind::readable || nameRefusal.failed())
        return;

    zip = std::make_unique<juce::ZipFile> (archive);

    if (! sameEntries (*zip, directory.getEntries()))
        zip.reset();
}

bool BundleExtractor::hasEntries() const
{
    switch (directory.getKind())
    {
        case ZipDirectory::Kind::notAnArchive:  return false;
        case ZipDirectory::Kind::readable:      return nameRefusal.failed() || (zip != nullptr && zip->getNumEntries() > 0);
        case ZipDirectory::Kind::needsZip64:
        case ZipDirectory::Kind::countMismatch:
        case ZipDirectory::Kind::unaccounted:
        case ZipDirectory::Kind::tooLarge:      break;
    }

    return true;
}

juce::Result BundleExtractor::extractTo (const juce::File& folder)
{
    if (nameRefusal.failed())
        return nameRefusal;

    if (auto refused = refuseUnreadDirectory(); refused.failed())
        return refused;

    if (auto refused = refuseUnsupportedEntries(); refused.failed())
        return refused;

    if (auto refused = refuseUnsafePaths (folder); refused.failed())
        return refused;

    buffer.malloc (copyBufferSize);

    for (int i = 0; i < zip->getNumEntries(); ++i)
        if (auto extracted = extractEntry (i, folder); extracted.failed())
            return extracted;

    return juce::Result::ok();
}

juce::Result BundleExtractor::refuseUnfitNames (const ZipDirectory& directory)
{
    using Verdict = NameBytes::Verdict;

    for (const auto& entry : directory.getEntries())
    {
        switch (entry.nameVerdict)
        {
            case Verdict::empty:    return juce::Result::fail (StatusMessages::entryNameEmpty);
            case Verdict::holdsNul: return juce::Result::fail (StatusMessages::entryNameHoldsNul (entry.name));
            case Verdict::notUtf8:  return juce::Result::fail (StatusMessages::entryNameNotUtf8 (entry.name));
            case Verdict::valid:    break;
        }
    }

    return juce::Result::ok();
}

juce::Result BundleExtractor::refuseUnreadDirectory() const
{
    switch (directory.getKind())
    {
        case ZipDirectory::Kind::needsZip64:
            return juce::Result::fail (StatusMessages::archiveNeedsZip64);
        case ZipDirectory::Kind::countMismatch:
            return juce::Result::fail (StatusMessages::entryCountMismatch (directory.getDeclaredCount(), directory.getHeaderCount()));
        case ZipDirectory::Kind::unaccounted:
            return juce::Result::fail (StatusMessages::directoryHoldsUnaccountedBytes (directory.getUnaccountedBytes()));
        case ZipDirectory::Kind::tooLarge:
            return juce::Result::fail (StatusMessages::directoryTooLarge (directory.getDirectorySize(), ZipDirectory::maxDirectorySize));
        case ZipDirectory::Kind::notAnArchive:
        case ZipDirectory::Kind::readable:
            break;
    }

    return zip == nullptr ? juce::Result::fail (StatusMessages::couldNotReadArchive) : juce::Result::ok();
}

// The framework inflates every entry that is not stored: any other method, or encrypted data,
// would read as a short or damaged entry after files before it were written.
juce::Result BundleExtractor::refuseUnsupportedEntries() const
{
    for (const auto& entry : directory.getEntries())
    {
        if (entry.encrypted)
            return juce::Result::fail (StatusMessages::entryEncrypted (entry.name));

        if (entry.method != storedMethod && entry.method != deflateMethod)
            return juce::Result::fail (StatusMessages::unsupportedMethod (entry.name, entry.method));
    }

    return juce::Result::ok();
}

juce::Result BundleExtractor::refuseUnsafePaths (const juce::File& folder) const
{
    const auto archiveIdentity = identityOf (archiveFile);

    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        const auto& entry = *zip->getEntry (i);

        if (entry.isSymbolicLink)
            return juce::Result::fail (StatusMessages::symbolicLinkRefused (entry.filename));

        const auto path = entryPath (entry);

        // A folder is made, never written: its data would be lost while the bundle counts as installed.
        if (isFolderEntry (path) && entry.uncompressedSize > 0)
            return juce::Result::fail (StatusMessages::folderEntryCarriesData (path));

        const auto target = targetOf (folder, path);

        // "./", as archivers write the root of an archived folder: the folder, already there. A
        // file of that name could only be dropped.
        if (target == folder)
        {
            if (isFolderEntry (path))
                continue;

            return juce::Result::fail (StatusMessages::entryNamesTheFolder (path));
        }

        if (! target.isAChildOf (folder))
            return juce::Result::fail (StatusMessages::entryOutsideFolder (path));

        // Written over, the archive would be read from its new bytes and then deleted as the download.
        if (isTheArchive (target, archiveFile, archiveIdentity))
            return juce::Result::fail (StatusMessages::entryIsTheArchive (path));

        // A link lying in the folder, wherever on the path, would be written through.
        if (const auto link = ListedFilePaths::outermostLinkBelow (folder, target); link != juce::File())
            return juce::Result::fail (StatusMessages::symbolicLinkInTheWay (path, link.getFullPathName()));
    }

    return juce::Result::ok();
}

juce::Result BundleExtractor::extractEntry (int index, const juce::File& folder)
{
    const auto& entry = *zip->getEntry (index);
    const auto path = entryPath (entry);
    const auto target = targetOf (folder, path);

    if (target == folder)
        return juce::Result::ok();

    if (isFolderEntry (path))
        return target.createDirectory();

    const std::unique_ptr<juce::InputStream> in (zip->createStreamForEntry (index));

    if (in == nullptr)
        return juce::Result::fail (StatusMessages::couldNotReadArchive);

    // Replaced, never written into: a hard link to a file elsewhere stays that file's.
    if (target.exists() && ! target.deleteFile())
        return juce::Result::fail (StatusMessages::couldNotWriteEntry (target.getFullPathName()));

    if (! target.getParentDirectory().createDirectory())
        return juce::Result::fail (StatusMessages::couldNotCreateFolder (target.getParentDirectory().getFullPathName()));

    if (auto written = writeEntry (*in, target, path, directory.getEntries()[(size_t) index]); written.failed())
    {
        target.deleteFile();
        return written;
    }

    target.setLastModificationTime (entry.fileTime);
    target.setLastAccessTime (entry.fileTime);
    return juce::Result::ok();
}

juce::Result BundleExtractor::writeEntry (juce::InputStream& in, const juce::File& target, const juce::String& path,
                                          const ZipDirectory::Entry& declared)
{
    juce::int64 copied = 0;
    auto crc = crc32 (0, nullptr, 0);
    bool writeFailed = false;

    {
        // Unbuffered: each write's failure shows at once, and no flush (which syncs to disk) is needed.
        juce::FileOutputStream out (target, 0);

        if (out.failedToOpen())
            return juce::Result::fail (StatusMessages::couldNotWriteEntry (target.getFullPathName()));

        for (;;)
        {
            // One byte more than the declared size is asked for: getting it shows the entry to be longer.
            const auto wanted = (int) juce::jmin ((juce::int64) copyBufferSize, declared.uncompressedSize - copied + 1);
            const auto got = in.read (buffer, wanted);

            if (got <= 0)
                break;

            if (copied + got > declared.uncompressedSize)
                return juce::Result::fail (StatusMessages::entryLongerThanDeclared (path, declared.uncompressedSize));

            crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) got);
            copied += got;

            if (! out.write (buffer, (size_t) got))
            {
                writeFailed = true;
                break;
            }
        }
    }

    // A full disk: what reached the file is its size now that it is closed.
    if (writeFailed)
        return juce::Result::fail (StatusMessages::incompleteFile (target.getFullPathName(), target.getSize(), declared.uncompressedSize));

    if (copied < declared.uncompressedSize)
        return juce::Result::fail (StatusMessages::entryShorterThanDeclared (path, copied, declared.uncompressedSize));

    if (crc != declared.crc)
        return juce::Result::fail (StatusMessages::entryDamaged (path));

    return juce::Result::ok();
}
