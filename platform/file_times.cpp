/*
 * Reads and sets a file's modification time through an open descriptor with fstat and futimens;
 * SetModificationTime wraps GiveModificationTime, turning its errno into EInOutError.
 */
#include "file_times.h"

#include "errors.h"
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace redumiro {

timespec ModificationTimeOf(int fd, const std::string& path)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw EInOutError("No se pudo leer el archivo: " + path + " (" + ErrorReason(errno) + ")");
    return status.st_mtim;
}

int GiveModificationTime(int fd, const timespec& modified)
{
    // UTIME_OMIT in the first slot leaves the access time as it is, while the second slot sets the
    // modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

void SetModificationTime(int fd, const timespec& modified, const std::string& path)
{
    if (const int error = GiveModificationTime(fd, modified); error != 0)
        throw EInOutError("No se pudo poner la fecha de la foto al archivo: " + path + " (" + ErrorReason(error) + ")");
}

} // namespace redumiro
