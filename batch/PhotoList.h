// Runs over an explicit list of photos, from any folders (several photos or folders opened at
// once from the file manager): what the program opens with the paths it is given, the photos such
// a list stands for, the names the folder dialog shows for them, and the output folder beside
// each photo. No widgets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace redumiro {

enum class TStartKind {
    Nothing,  // no argument, or none that can be opened
    Photo,    // one file: the one-photo road, as "Seleccionar foto" with that file
    Folder,   // one folder: the folder dialog on it
    List,     // several photos and folders: the folder dialog on the photos they stand for
};

// What the program opens with the paths it is given, and the ones it cannot.
struct TStartPlan {
    TStartKind kind = TStartKind::Nothing;
    // Photo and Folder: the one path, as given when it was the only argument, else made absolute
    // against the current folder. List: the photos and folders, each once, in the order given,
    // made absolute.
    std::vector<std::string> paths;
    std::vector<std::string> missing;    // named nothing that exists
    std::vector<std::string> notPhotos;  // a file whose name is not one of a run's photos, or no file
    std::vector<std::string> copies;     // an output folder of ours, or a file in one
};

// The files a folder run takes, told by their names: one of PhotoExtensions(), letter case
// aside ("IMG_1.HEIC", "a.jpg"; not ".jpg", a hidden file's whole name).
bool IsRunPhotoName(const std::string& path);

// The arguments after the program's name (Qt's own options already taken out); a "--" before
// the first ends the options. The rule:
// - one argument, or several that come to one path: it opens as it always did, a folder in the
//   folder dialog, anything else (a missing file included) on the one-photo road, which reports
//   what is wrong with it;
// - several: each is a folder, a photo (IsRunPhotoName), missing, not a photo, or one of our
//   copies: an output folder of ours or anything inside one (a part of its absolute path
//   IsOutputFolderName), as when everything in a folder is selected, its output folder
//   included. What is left after dropping the last three kinds opens: one photo alone on the
//   one-photo road, one folder alone in the folder dialog, anything more as a List. A path named
//   twice (even through another name of the same file) counts once.
TStartPlan StartPlan(const std::vector<std::string>& arguments, const std::string& currentFolder);

// The message for the arguments a plan leaves out, one a line with its reason, the first ten by
// name and then how many more; empty when there are none.
std::string StartProblemsMessage(const TStartPlan& plan);

// The photos a List stands for, in its order: a folder gives its photos (ListPhotos), any other
// path is taken as it is. A photo reached twice (a photo named and its folder too) is listed
// once, where it came first.
std::vector<std::string> ListedPhotos(const std::vector<std::string>& paths);

// The folder of a photo path: "/a/b/c.jpg" -> "/a/b", "/c.jpg" -> "/", "c.jpg" -> ".".
std::string FolderOfPath(const std::string& path);
// The name of a photo path, after its folder: "/a/b/c.jpg" -> "c.jpg", "c.jpg" -> "c.jpg".
std::string NameOfPath(const std::string& path);

// The deepest folder that holds every path of `paths` (absolute paths): "/a/b/x.jpg" and
// "/a/c/y.jpg" -> "/a"; one path -> its folder; none -> "".
std::string CommonFolder(const std::vector<std::string>& paths);

// What the folder dialog shows of each path: the path from CommonFolder on, so that photos of
// the same name in different folders are told apart ("b/x.jpg", "c/x.jpg"); photos of one folder
// show their bare names.
std::vector<std::string> ShownNames(const std::vector<std::string>& paths);

// The output folders of a run that writes each copy beside its photo, one per folder of the
// photos: PrepareOutputFolder for each, in the order the folders first come. When one of them
// fails its Exception is raised, after removing the output folders this call made (they are
// still empty): nothing is left behind by a run that writes nothing.
std::map<std::string, std::string> PrepareOutputFolders(const std::vector<std::string>& photos,
                                                        std::int32_t width, std::int32_t height);

} // namespace redumiro
