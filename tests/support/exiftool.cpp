/*
 * Runs exiftool as a child process with its standard output on a pipe, and turns the -args listing
 * into one map per file keyed "Group0:Group1:Tag". ExiftoolTags and ExiftoolTagsOfEach go through
 * RunExiftool, and HasTagIn searches those maps by key prefix. The lists at the end give the
 * copy's EXIF tag names in the same key form.
 */
#include "exiftool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace redumiro::testing {

std::string RunExiftool(const std::vector<std::string>& args)
{
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // In the child, standard output becomes the pipe's write end and both original ends are
    // closed, so the parent reads until the child exits.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv{const_cast<char*>("exiftool")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp("exiftool", argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string printed;
    char buffer[4096];
    for (;;) {
        // A read interrupted by a signal is retried; end of file or any other error stops reading
        // and keeps what was read so far.
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got > 0)
            printed.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 127 is the child's exit code when execvp fails, and it is taken here as exiftool not being
    // installed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw std::runtime_error("exiftool could not be started: install libimage-exiftool-perl (tools/setup)");
    // Death by a signal or any other non-zero exit throws; the message holds only standard output,
    // since stderr is not captured.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("exiftool failed: " + printed);
    return printed;
}

std::vector<std::map<std::string, std::string>> ExiftoolTagsOfEach(const std::vector<std::string>& paths)
{
    // -args prints "-Group0:Group1:Tag=value" a line; -a keeps duplicates, -n plain numbers.
    // With more than one file each file's lines follow a line "======== <path>".
    std::vector<std::string> args = {"-args", "-G0:1", "-a", "-n", "-charset", "UTF8", "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    std::istringstream lines(RunExiftool(args));
    std::vector<std::map<std::string, std::string>> files;
    // With one path, exiftool prints no "========" line, so that file's map is made up front; with
    // several paths, each header line opens the next map.
    if (paths.size() == 1)
        files.emplace_back();
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("======== ")) {
            files.emplace_back();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (files.empty() || line.empty() || line[0] != '-' || equals == std::string::npos)
            continue;
        // The key drops the leading "-": "-EXIF:IFD0:Make=Canon" gives "EXIF:IFD0:Make" ->
        // "Canon".
        files.back()[line.substr(1, equals - 1)] = line.substr(equals + 1);
    }
    // The count check keeps the result aligned with paths; a mismatch throws rather than return
    // maps that belong to the wrong files.
    if (files.size() != paths.size())
        throw std::runtime_error("exiftool read " + std::to_string(files.size()) + " of " +
                                 std::to_string(paths.size()) + " files");
    return files;
}

std::map<std::string, std::string> ExiftoolTags(const std::string& path)
{
    return ExiftoolTagsOfEach({path}).front();
}

bool HasTagIn(const std::map<std::string, std::string>& tags, const std::string& prefix)
{
    // Keys that start with prefix sort at or after it, so the first key not less than prefix is
    // the only one to check.
    const auto at = tags.lower_bound(prefix);
    return at != tags.end() && at->first.compare(0, prefix.size(), prefix) == 0;
}

const std::vector<std::string> kCopyDateTags = {
    "EXIF:IFD0:ModifyDate",           "EXIF:ExifIFD:SubSecTime",          "EXIF:ExifIFD:OffsetTime",
    "EXIF:ExifIFD:DateTimeOriginal",  "EXIF:ExifIFD:SubSecTimeOriginal",  "EXIF:ExifIFD:OffsetTimeOriginal",
    "EXIF:ExifIFD:CreateDate",        "EXIF:ExifIFD:SubSecTimeDigitized", "EXIF:ExifIFD:OffsetTimeDigitized"};
const std::vector<std::string> kCopyCameraTags = {
    "EXIF:IFD0:Make",            "EXIF:IFD0:Model",      "EXIF:ExifIFD:LensMake", "EXIF:ExifIFD:LensModel",
    "EXIF:ExifIFD:ExposureTime", "EXIF:ExifIFD:FNumber", "EXIF:ExifIFD:ISO",      "EXIF:ExifIFD:FocalLength"};
const std::vector<std::string> kCopyOwnTags = {"EXIF:ExifIFD:ExifVersion", "EXIF:ExifIFD:ExifImageWidth",
                                               "EXIF:ExifIFD:ExifImageHeight"};

} // namespace redumiro::testing
