// A copy's file date: the modification time of its photo, to the nanosecond.
#pragma once

#include <ctime>
#include <string>

namespace redumiro {

// The modification time of the open file `fd` (its photo, read through the descriptor it was
// read from). EInOutError "No se pudo leer el archivo: <path> (<reason>)" when it cannot be had.
timespec ModificationTimeOf(int fd, const std::string& path);

// Gives the open file `fd` the modification time `modified`; its access time is left as it is
// and no other file is touched. Set it on a copy once its content is written and before it gets
// its name, so that the copy appears with its photo's date, also in place of an older copy (what
// WriteFileSafely does with WriteOptions::modified). Returns 0, or the errno of the failure.
int GiveModificationTime(int fd, const timespec& modified);

// GiveModificationTime, with EInOutError "No se pudo poner la fecha de la foto al archivo: <path>
// (<reason>)" on failure.
void SetModificationTime(int fd, const timespec& modified, const std::string& path);

} // namespace redumiro
