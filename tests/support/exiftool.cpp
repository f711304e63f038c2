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
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got > 0)
            printed.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw std::runtime_error("exiftool could not be started: install libimage-exiftool-perl (tools/setup)");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("exiftool failed: " + printed);
    return printed;
}

std::map<std::string, std::string> ExiftoolTags(const std::string& path)
{
    // -args prints "-Group0:Group1:Tag=value" a line; -a keeps duplicates, -n plain numbers.
    std::istringstream lines(RunExiftool({"-args", "-G0:1", "-a", "-n", "-charset", "UTF8", "--", path}));
    std::map<std::string, std::string> tags;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] != '-' || equals == std::string::npos)
            continue;
        tags[line.substr(1, equals - 1)] = line.substr(equals + 1);
    }
    return tags;
}

bool HasTagIn(const std::map<std::string, std::string>& tags, const std::string& prefix)
{
    const auto at = tags.lower_bound(prefix);
    return at != tags.end() && at->first.compare(0, prefix.size(), prefix) == 0;
}

} // namespace redumiro::testing
