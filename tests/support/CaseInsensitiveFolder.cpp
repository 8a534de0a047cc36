// A FUSE file system that shows a backing folder as a volume that ignores case, as FAT and exFAT
// volumes do: each name is looked up in the backing folder ignoring ASCII case, so that "TMP.ZIP"
// opens, replaces or deletes the file "tmp.zip", and a new name is created as it is spelled. Every
// call is passed through to the backing files, and their own inode numbers are reported: one file
// has one identity there, whatever the spelling it is reached by.
//
//     quenvale_case_insensitive_folder BACKING_FOLDER MOUNT_POINT
//
// Runs in the foreground on one thread until it is unmounted or sent SIGTERM, and is sent SIGTERM
// when the process that started it ends (then it unmounts itself). Needs root.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
    std::string backingFolder;

    // The name in the folder that matches this one ignoring case; the name itself when none does.
    std::string matchingName (const std::string& folder, const std::string& name)
    {
        struct stat status {};

        if (lstat ((folder + "/" + name).c_str(), &status) == 0)
            return name;

        auto found = name;

        if (auto* dir = opendir (folder.c_str()))
        {
            while (const auto* entry = readdir (dir))
            {
                if (strcasecmp (entry->d_name, name.c_str()) == 0)
                {
                    found = entry->d_name;
                    break;
                }
            }

            closedir (dir);
        }

        return found;
    }

    std::string backingPath (const char* path)
    {
        const std::string relative (path);
        auto result = backingFolder;

        for (size_t start = 1; start <= relative.size();)
        {
            auto end = relative.find ('/', start);

            if (end == std::string::npos)
                end = relative.size();

            if (end > start)
                result += "/" + matchingName (result, relative.substr (start, end - start));

            start = end + 1;
        }

        return result;
    }

    int resultOf (int result)
    {
        return result < 0 ? -errno : result;
    }

    void* initialise (fuse_conn_info*, fuse_config* config)
    {
        config->use_ino = 1;            // the backing files' inode numbers, not the library's own
        config->entry_timeout = 0;      // every name is looked up again: no cached spelling stands for another
        config->attr_timeout = 0;
        config->negative_timeout = 0;
        config->hard_remove = 1;        // a file deleted while open goes at once, as on a real volume
        config->direct_io = 1;          // two spellings are two kernel inodes: no page cache may hold stale bytes
        return nullptr;
    }

    int getattr (const char* path, struct stat* status, fuse_file_info* file)
    {
        return resultOf (file != nullptr ? fstat ((int) file->fh, status) : lstat (backingPath (path).c_str(), status));
    }

    int readdirectory (const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
    {
        auto* dir = opendir (backingPath (path).c_str());

        if (dir == nullptr)
            return -errno;

        while (const auto* entry = readdir (dir))
            fill (buffer, entry->d_name, nullptr, 0, (fuse_fill_dir_flags) 0);

        closedir (dir);
        return 0;
    }

    int openWith (const char* path, fuse_file_info* file, int extraFlags, mode_t mode)
    {
        const auto fd = open (backingPath (path).c_str(), file->flags | extraFlags, mode);

        if (fd < 0)
            return -errno;

        file->fh = (uint64_t) fd;
        return 0;
    }

    int openFile (const char* path, fuse_file_info* file)                { return openWith (path, file, 0, 0); }
    int createFile (const char* path, mode_t mode, fuse_file_info* file) { return openWith (path, file, O_CREAT, mode); }

    int readFile (const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
    {
        return resultOf ((int) pread ((int) file->fh, buffer, size, offset));
    }

    int writeFile (const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file)
    {
        return resultOf ((int) pwrite ((int) file->fh, buffer, size, offset));
    }

    int releaseFile (const char*, fuse_file_info* file)               { return resultOf (close ((int) file->fh)); }
    int syncFile (const char*, int, fuse_file_info* file)             { return resultOf (fsync ((int) file->fh)); }

    int truncateFile (const char* path, off_t size, fuse_file_info* file)
    {
        return resultOf (file != nullptr ? ftruncate ((int) file->fh, size) : truncate (backingPath (path).c_str(), size));
    }

    int unlinkFile (const char* path)                 { return resultOf (unlink (backingPath (path).c_str())); }
    int removeFolder (const char* path)               { return resultOf (rmdir (backingPath (path).c_str())); }
    int makeFolder (const char* path, mode_t mode)    { return resultOf (mkdir (backingPath (path).c_str(), mode)); }
    int makeLink (const char* target, const char* path) { return resultOf (symlink (target, backingPath (path).c_str())); }

    int renameFile (const char* from, const char* to, unsigned int flags)
    {
        return flags != 0 ? -EINVAL : resultOf (rename (backingPath (from).c_str(), backingPath (to).c_str()));
    }

    int readLink (const char* path, char* buffer, size_t size)
    {
        const auto length = readlink (backingPath (path).c_str(), buffer, size - 1);

        if (length < 0)
            return -errno;

        buffer[length] = 0;
        return 0;
    }

    int changeMode (const char* path, mode_t mode, fuse_file_info*)   { return resultOf (chmod (backingPath (path).c_str(), mode)); }

    int changeOwner (const char* path, uid_t user, gid_t group, fuse_file_info*)
    {
        return resultOf (lchown (backingPath (path).c_str(), user, group));
    }

    int changeTimes (const char* path, const timespec times[2], fuse_file_info*)
    {
        return resultOf (utimensat (AT_FDCWD, backingPath (path).c_str(), times, AT_SYMLINK_NOFOLLOW));
    }

    int fileSystemStatus (const char* path, struct statvfs* status)  { return resultOf (statvfs (backingPath (path).c_str(), status)); }

    fuse_operations operations()
    {
        fuse_operations ops {};
        ops.init = initialise;
        ops.getattr = getattr;
        ops.readdir = readdirectory;
        ops.open = openFile;
        ops.create = createFile;
        ops.read = readFile;
        ops.write = writeFile;
        ops.release = releaseFile;
        ops.fsync = syncFile;
        ops.truncate = truncateFile;
        ops.unlink = unlinkFile;
        ops.rmdir = removeFolder;
        ops.mkdir = makeFolder;
        ops.symlink = makeLink;
        ops.rename = renameFile;
        ops.readlink = readLink;
        ops.chmod = changeMode;
        ops.chown = changeOwner;
        ops.utimens = changeTimes;
        ops.statfs = fileSystemStatus;
        return ops;
    }
}

int main (int argc, char* argv[])
{
    // The test that started it may end in any way: the mount must not outlive it.
    prctl (PR_SET_PDEATHSIG, SIGTERM);

    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s BACKING_FOLDER MOUNT_POINT\n", argv[0]);
        return 2;
    }

    char* resolved = realpath (argv[1], nullptr);

    if (resolved == nullptr)
    {
        std::perror (argv[1]);
        return 1;
    }

    backingFolder = resolved;
    std::free (resolved);

    char foreground[] = "-f", singleThreaded[] = "-s", option[] = "-o", name[] = "fsname=quenvale-case-insensitive";
    char* arguments[] = { argv[0], foreground, singleThreaded, option, name, argv[2], nullptr };
    const auto ops = operations();
    return fuse_main (6, arguments, &ops, nullptr);
}
