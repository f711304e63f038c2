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

void SetModificationTime(int fd, const timespec& modified, const std::string& path)
{
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    if (::futimens(fd, times) != 0)
        throw EInOutError("No se pudo poner la fecha de la foto al archivo: " + path + " (" + ErrorReason(errno) + ")");
}

} // namespace redumiro
