/*
 * Creates output files under a temporary name and moves them to their final name once complete.
 * write_output_file runs the whole sequence: create_temporary_beside makes an empty file and
 * reports its name, write_all fills it, and move_into_place renames or links it. The steps pass
 * the file on by path, not by open descriptor. Each step that fails after the file exists removes
 * it and leaves the reason in error.
 */
#include "Output_File.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t new_file_mode()
{
    // umask can only be read by setting it; put it straight back.
    const mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022, for example, 0666 becomes 0644.
    return 0666 & ~mask;
}

}  // namespace

std::string folder_of(const std::string &path)
{
    // "out/page.tif" gives "out", "/page.tif" gives "/" and "page.tif" gives ".", so the result
    // can have a slash and a name appended.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string exists_message()
{
    return "exists already; use -f to replace it";
}

namespace {

// The temporary file itself, made with no signal held off.
bool make_temporary(const std::string &final_path, std::string &temporary_path,
                    std::string &error)
{
    std::string pattern;
    if (final_path.empty()) {
        const char *folder = std::getenv("TMPDIR");
        pattern = std::string(folder && *folder ? folder : "/tmp") + "/abic.XXXXXX";
    } else {
        // A hidden name in the same folder, so that the rename stays on one
        // file system and a listing does not show half-made files.
        pattern = folder_of(final_path) + "/." + name_of(final_path) + ".XXXXXX";
    }
    // mkostemp replaces the six X's in place, so it needs a writable copy with its own terminating
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a file in " +
                (final_path.empty() ? std::string("the temporary folder")
                                    : folder_of(final_path)) +
                ": " + std::strerror(errno);
        return false;
    }
    // mkostemp creates the file readable and writable by its owner alone; the final file should
    // have the permissions an ordinary new file would get.
    fchmod(fd, new_file_mode());
    close(fd);
    temporary_path = name.data();
    return true;
}

}  // namespace

bool create_temporary_beside(const std::string &final_path, std::string &temporary_path,
                             std::string &error, void (*on_temporary)(const std::string &))
{
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    // The previous mask is kept in before and restored as it was, so a signal the caller had
    // already blocked stays blocked. A stop signal that arrives in between stays pending until the
    // mask is restored, after on_temporary has heard the name.
    sigprocmask(SIG_BLOCK, &stops, &before);
    const bool made = make_temporary(final_path, temporary_path, error);
    if (made && on_temporary)
        on_temporary(temporary_path);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return made;
}

bool move_into_place(const std::string &temporary_path, const std::string &final_path,
                     bool replace, std::string &error)
{
    int rc;
    if (replace) {
        rc = rename(temporary_path.c_str(), final_path.c_str());
    } else {
        // A hard link fails if the name exists, atomically; then the
        // temporary name goes. Folders that refuse hard links fall back to a
        // check and a rename.
        rc = link(temporary_path.c_str(), final_path.c_str());
        if (rc == 0) {
            unlink(temporary_path.c_str());
        } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) {
            struct stat existing;
            // lstat does not follow links, so a symbolic link with a missing target counts as an
            // existing file too.
            if (lstat(final_path.c_str(), &existing) == 0) {
                errno = EEXIST;
                rc = -1;
            } else {
                rc = rename(temporary_path.c_str(), final_path.c_str());
            }
        }
    }
    if (rc != 0) {
        // The message is made before the unlink, which may change errno.
        error = errno == EEXIST ? exists_message() : std::string(std::strerror(errno));
        unlink(temporary_path.c_str());
        return false;
    }
    return true;
}

bool write_all(int fd, const std::vector<uint8_t> &bytes, std::string &error)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes. If the first of 10000 takes 4096, the next
        // starts at offset 4096 and asks for 5904. An empty vector succeeds without a write.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same range is
            // tried again.
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool write_output_file(const std::string &final_path, const std::vector<uint8_t> &bytes,
                       bool replace, void (*on_temporary)(const std::string &),
                       std::string &error)
{
    std::string temporary;
    if (!create_temporary_beside(final_path, temporary, error, on_temporary))
        return false;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && write_all(fd, bytes, error);
    if (fd < 0)
        error = std::strerror(errno);
    // Some file systems report a failed write only at close, so its result counts too. The file is
    // closed whether or not the writing went well, but an earlier error keeps its message.
    if (fd >= 0 && close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // No clean-up is needed here on failure, as move_into_place removes the temporary file itself.
    return move_into_place(temporary, final_path, replace, error);
}
