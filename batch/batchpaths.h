// Names the folder commands build: the output folder of a run and the paths inside it.
#pragma once

#include <cstdint>
#include <string>

namespace redumiro {

// folder + "/" + name. The separator is always inserted, even after a folder that already ends
// in "/" (the root "/" gives "//playa.jpg"); Linux reads the doubled separator as one, and the
// name is shown to the user as built.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder a run writes into: folder + "/redumiro_" + width + "x" + height, the numbers in
// decimal without leading zeros ("/fotos", 600, 400 -> "/fotos/redumiro_600x400"; "/" gives
// "//redumiro_600x400").
std::string OutputFolderName(const std::string& folder, std::int32_t width, std::int32_t height);

} // namespace redumiro
