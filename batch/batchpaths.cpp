#include "batchpaths.h"

namespace redumiro {

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder + '/' + name;
}

std::string OutputFolderName(const std::string& folder, std::int32_t width, std::int32_t height)
{
    return JoinPath(folder, "redumiro_" + std::to_string(width) + "x" + std::to_string(height));
}

} // namespace redumiro
