/*
 * Turns the redumiro-batch command line into a run of photo reductions. ParseArguments fills
 * BatchOptions, including shipped or saved presets, and RunCommandLine reads any --files-from list
 * before handing off to RunBatch. RunBatch plans one FileJob per photo: from a folder listing with
 * a single output, or from the list with one output per photo folder or one mirrored --output
 * folder. Copy names are settled per destination folder before any work starts. ReduceAll then
 * spreads the jobs over worker threads, each writing into its job's own slot; only after every
 * worker has ended are failures reported in list order, the count line printed and the exit code
 * chosen.
 */
#include "BatchCommand.h"

#include "FolderReport.h"
#include "FolderRun.h"
#include "ReducePhotoFile.h"
#include "TerminalProgress.h"
#include "batchpaths.h"
#include "conversions.h"
#include "errors.h"
#include "file_size.h"
#include "files.h"
#include "memcheck.h"
#include "presets.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <stop_token>
#include <thread>

#ifndef REDUMIRO_VERSION
// Fallback so that --version still prints a line when the build defines no version.
#define REDUMIRO_VERSION "unknown"
#endif

namespace redumiro::cli {

namespace {

// Printed after every usage error, and before kHelp for --help.
const char kUsage[] =
    "Uso: redumiro-batch [--preset AJUSTE] [--size ANCHOxALTO] [--quality N] [--max-size PESO]\n"
    "                    [--jobs N] [--metadata none|date|camera] [--recursive] [--all] [--quiet]\n"
    "                    CARPETA\n"
    "       redumiro-batch [OPCIONES] --files-from LISTA [-0] [--output CARPETA_DE_COPIAS]\n";

const char kHelp[] =
    "Reduce todas las fotos de CARPETA para que quepan en ANCHOxALTO pixeles y guarda las\n"
    "copias, siempre en JPEG, en CARPETA/redumiro_ANCHOxALTO. Lee JPEG (.jpg, .jpeg), HEIC y\n"
    "HEIF (.heic, .heif, .hif), AVIF (.avif), PNG (.png) y WebP (.webp), con la extensión en\n"
    "mayúsculas o minúsculas; el formato se reconoce por el contenido del archivo.\n"
    "\n"
    "Nombres: una foto JPEG da una copia con su mismo nombre; las demás, su nombre con .jpg en\n"
    "lugar de su extensión (IMG_0001.HEIC da IMG_0001.jpg). Si ese nombre ya es de otra foto,\n"
    "sin distinguir mayúsculas (IMG_0001.JPG), la copia lleva el nombre entero con .jpg\n"
    "(IMG_0001.HEIC.jpg), y si también está, \" (2).jpg\", \" (3).jpg\"...\n"
    "\n"
    "Las partes transparentes se ponen sobre blanco; de una animación o de una secuencia se\n"
    "toma el primer cuadro, y de un HEIF con varias imágenes, la principal; las muestras de\n"
    "10, 12 o 16 bits se redondean a 8 bits.\n"
    "\n"
    "  --size ANCHOxALTO  tamaño máximo (600x400 si no se indica; cada lado al menos 3)\n"
    "  --quality N        calidad JPEG de 1 a 100 (90 si no se indica)\n"
    "  --max-size PESO    peso máximo de cada foto reducida, con su unidad: 500K, 1,5M, 200KB\n"
    "                     (K = 1000 bytes, M = 1000 K; KiB y MiB de 1024); se usa la calidad\n"
    "                     más alta, hasta la elegida, con la que la foto cabe; 0: sin límite\n"
    "  --preset AJUSTE    tamaño, calidad y peso máximo de un ajuste: Correo (1600x1200,\n"
    "                     500 kB), Mensajería (1280x1280, calidad 85), Web (1200x800,\n"
    "                     calidad 82), Archivo (3000x3000, calidad 92) o uno guardado en la\n"
    "                     ventana; una opción escrita después del ajuste lo cambia\n"
    "  --jobs N           fotos reducidas a la vez (por omisión, una por núcleo); nunca más\n"
    "                     que fotos hay, ni más de una por cada 128 MB de memoria libre\n"
    "  --metadata QUÉ     qué datos de la foto lleva cada copia, además del perfil de color:\n"
    "                       none    ninguno\n"
    "                       date    (por omisión) la fecha y hora en que se tomó, se digitalizó\n"
    "                               y se modificó la foto, con sus fracciones de segundo y sus\n"
    "                               diferencias con UTC, y el tamaño de la copia en píxeles\n"
    "                       camera  lo de date, y la marca y el modelo de la cámara y del\n"
    "                               objetivo, el tiempo de exposición, el número f, la\n"
    "                               sensibilidad ISO y la distancia focal\n"
    "                     Nunca se copian la ubicación (GPS), las notas del fabricante, los\n"
    "                     números de serie, los nombres del dueño o del autor, la miniatura,\n"
    "                     XMP ni IPTC. La copia tiene la fecha de modificación de la foto.\n"
    "  --recursive        también las fotos de las subcarpetas, a cualquier profundidad; sus\n"
    "                     copias van a las mismas subcarpetas dentro de CARPETA/redumiro_ANCHOxALTO\n"
    "                     (CARPETA/a/b/c.jpg -> CARPETA/redumiro_ANCHOxALTO/a/b/c.jpg). No se\n"
    "                     entra en las carpetas redumiro_ANCHOxALTO (de cualquier tamaño), ni en\n"
    "                     las ocultas (su nombre empieza por punto), ni en los enlaces a carpetas\n"
    "  --all              rehace todas las copias; sin esta opción solo se reducen las fotos\n"
    "                     nuevas o cambiadas (ver abajo)\n"
    "  --files-from LISTA las fotos son las rutas de LISTA, una por línea (- lee la entrada\n"
    "                     estándar), en lugar de las de una carpeta; cada copia va a la carpeta\n"
    "                     redumiro_ANCHOxALTO junto a su foto\n"
    "                     (a/b/x.jpg -> a/b/redumiro_ANCHOxALTO/x.jpg);\n"
    "                     se dejan fuera las rutas dentro de carpetas redumiro_ANCHOxALTO\n"
    "  -0, --null         en LISTA cada ruta termina con un byte nulo (find -print0)\n"
    "  --output CARPETA_DE_COPIAS\n"
    "                     con --files-from, todas las copias van dentro de CARPETA_DE_COPIAS\n"
    "                     con la ruta dada: a/b/x.jpg -> CARPETA_DE_COPIAS/a/b/x.jpg, y una ruta\n"
    "                     absoluta sin su primera barra: /fotos/x.jpg -> CARPETA_DE_COPIAS/fotos/x.jpg;\n"
    "                     una ruta con \"..\" no se acepta\n"
    "  --quiet            sin barra de progreso\n"
    "  --help             esta ayuda\n"
    "  --version          la versión\n"
    "\n"
    "Fotos nuevas o cambiadas: una copia se deja como está cuando tiene la fecha de\n"
    "modificación exacta de su foto y la hicieron, después del último cambio de ajustes, el\n"
    "mismo tamaño, calidad, peso máximo y metadatos; los ajustes se guardan en el archivo\n"
    "oculto .redumiro-ajustes de la carpeta de copias (si falta o está dañado, se rehacen todas).\n"
    "Así, una reducción interrumpida se termina volviendo a lanzarla.\n"
    "\n"
    "Salida: 0 todas las fotos escritas, 1 alguna foto falló, 2 error de uso o de carpeta,\n"
    "130 o 143 interrumpido (Ctrl+C o SIGTERM).\n";

// The number conversion accepts "x" as a hexadecimal prefix, so "0x258x400" has two
// candidates; the first split whose halves both read as numbers wins.
std::size_t SizeSeparator(const std::string& text)
{
    // first keeps the earliest x, so text with no split whose halves both read as numbers is still
    // cut there and CheckMaxSize gets two halves to report on; text with no x at all returns npos.
    std::size_t first = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != 'x' && text[i] != 'X')
            continue;
        if (first == std::string::npos)
            first = i;
        // Each x is tried from the left, and the first whose halves both read as numbers is
        // returned; later ones are not looked at.
        if (TryStrToInt(text.substr(0, i)) && TryStrToInt(text.substr(i + 1)))
            return i;
    }
    return first;
}

// True when args[i] is this option, as "--name=value" or as "--name value" (then i is moved past
// the value); false for any other argument, so the caller tries its next option. A missing value
// still returns true with error set, so it is reported as missing rather than as an unknown
// option.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::string& value, std::string& error)
{
    const std::string& arg = args[i];
    // The size check makes room for the "=": "--size=" passes with an empty value, which then goes
    // to the option's own parser.
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg != name)
        return false;
    // The option is the last argument: i is not advanced and the caller sees the error.
    if (i + 1 >= args.size())
        error = "Falta el valor de " + name + ".";
    else
        value = args[++i];
    return true;
}

// Empty string on success, the message otherwise, as with the other Parse functions; choice is
// left untouched on error.
std::string ParseMetadata(const std::string& text, TMetadataChoice& choice)
{
    const std::optional<TMetadataChoice> named = MetadataChoiceNamed(text);
    if (!named)
        return "Valor no válido de --metadata: \"" + PrintableName(text) + "\" (debe ser none, date o camera).";
    choice = *named;
    return {};
}

// Zero and negatives are refused here; there is no upper bound, since JobsToRun caps the count
// later.
std::string ParseJobs(const std::string& text, unsigned& jobs)
{
    const std::optional<std::int32_t> number = TryStrToInt(text);
    if (!number || *number < 1)
        return "El número de trabajos debe ser un número entero de al menos 1!";
    jobs = static_cast<unsigned>(*number);
    return {};
}

// Fills the box, the quality and the limit from the preset called `name`: a shipped one, or one
// saved in the settings file (read only then).
std::string ApplyPreset(const std::string& name, const TReadSettings& readSettings, BatchOptions& options)
{
    // A shipped preset is looked up in empty settings first, so the settings file is read only for
    // other names; a missing or unreadable file gives empty settings, and any Exception from the
    // lookup becomes the returned message.
    try {
        TSettings settings;
        if (!FindPreset(settings, name) && readSettings)
            settings = readSettings().value_or(TSettings{});
        const TPreset preset = PresetNamed(settings, name);
        options.width = preset.width;
        options.height = preset.height;
        // A preset sets quality and limit together; arguments are parsed in order, so an option
        // written after --preset overwrites them.
        options.encoding = {preset.quality, preset.maxBytes};
        return {};
    } catch (const Exception& e) {
        return e.what();
    }
}

// One photo of the run; its copy's path is built when its turn comes, so that a tree of a million
// photos holds one path a photo.
struct FileJob {
    // The photo's path; Relative() is the part below the run's root that copy paths are built
    // from.
    TListedPhoto photo;
    std::string copyName;   // its copy's name when not the photo's own (CopyFileNames)
    // An index into RunBatch's outputs vector.
    std::uint32_t output = 0;  // the run's output it goes to
    bool written = false;
    bool upToDate = false;  // its copy was up to date and left as it was
    // Read only when written is true; ReportPhotos then adds a note for it.
    bool cutShort = false;  // written from what its data held before it ended
    TCopySizes sizes;       // of a photo written
    std::string error;
};

// `threads` is what one file may use: with fewer files at a time than cores, libjpeg decodes on
// a helper thread while the worker reduces; otherwise every core already has a file of its own.
// The run's output: where copies go, and which of those already there are up to date.
struct RunOutput {
    // For an output folder that was made: copies are checked against these settings to tell which
    // are up to date.
    RunOutput(const std::string& folder, const TRunSettings& settings) : tree(folder), copies(folder, settings) {}
    // An output folder that could not be made: its photos fail with `failure`.
    explicit RunOutput(const std::string& folder, std::string failure)
        : tree(folder), failure(std::move(failure))
    {
    }
    // Builds each copy's destination below the output folder.
    TOutputTree tree;
    TUpToDateCopies copies;
    // Empty when the folder exists; otherwise the message every photo of this output fails with.
    std::string failure;
};

void ReduceOne(FileJob& job, const BatchOptions& options, int threads, const TProtectedFiles& runPhotos,
               RunOutput& output)
{
    // Every job of a folder that could not be made fails with the same message, without its photo
    // being touched.
    if (!output.failure.empty()) {
        job.error = output.failure;
        return;
    }
    try {
        const std::string_view relative = job.photo.Relative();
        // copyName is set only when NameCopies had to rename; otherwise the copy keeps the photo's
        // own last part.
        const std::string_view name = job.copyName.empty() ? LastPart(relative) : job.copyName;
        // A photo that cannot be there makes no folders for its copy: it fails on reading.
        const std::string destination = FileExists(job.photo.path)
                                            ? output.tree.CopyPath(FolderPart(relative), name)
                                            : JoinPath(output.tree.Folder(), std::string(relative));
        // --all skips the check; an up-to-date job counts as neither written nor failed.
        if (!options.all && output.copies.IsUpToDate(job.photo.path, destination)) {
            job.upToDate = true;
            return;
        }
        // Success comes back as the return value; the error text, the cut-short flag and the sizes
        // come back through the pointers, so all of the job's outcome stays in its own slot.
        job.written = ReducePhotoFile(job.photo.path, destination, options.width, options.height, nullptr,
                                      &job.error, threads, &runPhotos, &job.cutShort, options.copy,
                                      options.encoding, &job.sizes);
    } catch (const std::exception& e) {
        // A worker thread must not let anything escape; the file simply counts as failed.
        job.written = false;
        job.error = e.what();
    }
}

// Workers pull the next file from a shared index; each file's outcome lands in its own slot,
// so the report does not depend on which worker took it. Whatever escapes one worker (the
// observer's own failures) stops the others before their next file and reaches the caller once
// every worker has ended.
void ReduceAll(std::vector<FileJob>& jobs, const BatchOptions& options, BatchObserver* observer,
               const TProtectedFiles& runPhotos, std::vector<std::unique_ptr<RunOutput>>& outputs)
{
    // hardware_concurrency may report 0; max keeps at least one core.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Example: no --jobs on 8 cores with 3 files gives min(8, 3) = 3 workers, further capped by
    // available memory.
    const unsigned wanted = JobsToRun(options.jobs ? options.jobs : cores, jobs.size(), AvailableMemory());
    // Example: 3 workers on 8 cores gives each file 2 threads; 8 workers on 8 cores gives 1.
    const int threadsPerFile = wanted < cores ? 2 : 1;

    // Each next++ hands an index to exactly one worker; an index past the end ends that worker's
    // loop.
    std::atomic<std::size_t> next{0};
    // The observer sees one call at a time, whichever worker makes it.
    std::mutex observerMutex;
    std::stop_source stopAll;
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Everything is caught inside, so no exception can leave a thread and end the process.
    auto work = [&]() noexcept {
        try {
            // The stop is checked only before taking a file; a file already in progress is
            // finished.
            for (std::size_t i = next++; i < jobs.size() && !stopAll.stop_requested(); i = next++) {
                if (observer) {
                    std::lock_guard lock(observerMutex);
                    observer->FileStarted(std::string(jobs[i].photo.Relative()));
                }
                // The last file would leave the other cores idle once their files are done: its
                // decoder may take one of them.
                const bool last = i + 1 == jobs.size();
                // Example: 20 files on 8 workers and 8 cores: files 0 to 18 get 1 thread, file 19
                // gets 2. With a single worker the last file stays at threadsPerFile.
                ReduceOne(jobs[i], options, last && wanted > 1 ? 2 : threadsPerFile, runPhotos, *outputs[jobs[i].output]);
                if (observer) {
                    std::lock_guard lock(observerMutex);
                    observer->FileFinished(std::string(jobs[i].photo.Relative()), jobs[i].written || jobs[i].upToDate);
                }
            }
        } catch (...) {
            // Only the first failure is kept; later ones are dropped, and all stop.
            std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            stopAll.request_stop();
        }
    };

    {
        // jthreads join when this block ends, so failure is read only after every worker has
        // returned.
        std::vector<std::jthread> helpers;
        // Counting from 1 because the calling thread is also a worker.
        for (unsigned k = 1; k < wanted; ++k) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads than asked for: the ones we have do all the files
            }
        }
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Gives each job the name of its copy (in `copyName` when not the photo's own), among the jobs
// whose copies go into the same folder: CopyFileNames over each such group. `sameGroup` tells
// whether two jobs are in one group; a group's jobs come one after another.
template <typename SameGroup>
void NameCopies(std::vector<FileJob>& jobs, SameGroup sameGroup)
{
    // A group runs from start while jobs match the group's first job; a job separated from its
    // group would form a group of its own and could share a copy name with it.
    for (std::size_t start = 0; start < jobs.size();) {
        std::size_t end = start + 1;
        while (end < jobs.size() && sameGroup(jobs[start], jobs[end]))
            ++end;
        std::vector<std::string> names;
        for (std::size_t i = start; i < end; ++i)
            names.emplace_back(LastPart(jobs[i].photo.Relative()));
        // Read in step with names, one result per input in the same order.
        const std::vector<std::string> copies = CopyFileNames(names);
        for (std::size_t i = start; i < end; ++i)
            if (copies[i - start] != names[i - start])
                jobs[i].copyName = copies[i - start];
        start = end;
    }
}

// Copy names folder by folder: a folder's photos are listed together, and only names in one
// folder can clash.
std::vector<FileJob> ListJobs(std::vector<TListedPhoto>&& photos)
{
    // The photos are moved out; the caller's vector is left holding moved-from elements.
    std::vector<FileJob> jobs(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i)
        jobs[i].photo = std::move(photos[i]);
    // Relies on ListPhotos keeping a folder's photos together, as the comment above says.
    NameCopies(jobs, [](const FileJob& a, const FileJob& b) {
        return FolderPart(a.photo.Relative()) == FolderPart(b.photo.Relative());
    });
    return jobs;
}

// A listed path with its "." and empty parts dropped ("./a//b/x.jpg" -> "a/b/x.jpg"; "/x.jpg"
// keeps its "/"), and whether it has a ".." part or a folder of ours among its folders.
struct ListedPath {
    std::string path;
    bool goesUp = false;
    bool inOutputFolder = false;
};

// Example: "../x.jpg" gives path "../x.jpg" with goesUp set; "a/" gives "a", since the empty part
// after the final slash is dropped.
ListedPath Tidy(const std::string& listed)
{
    ListedPath tidy;
    if (!listed.empty() && listed.front() == '/')
        tidy.path = "/";
    std::size_t start = 0;
    while (start <= listed.size()) {
        // find gives npos after the last slash; min turns it into the end, so the last part runs
        // to the end of the string.
        const std::size_t slash = std::min(listed.find('/', start), listed.size());
        const std::string_view part = std::string_view(listed).substr(start, slash - start);
        // The last part is the file itself: only folders above it can set inOutputFolder, so a
        // photo whose name looks like an output folder is still taken.
        const bool last = slash == listed.size();
        if (!part.empty() && part != ".") {
            // No slash is added after a leading "/": "/" plus "x.jpg" gives "/x.jpg".
            if (!tidy.path.empty() && tidy.path.back() != '/')
                tidy.path += '/';
            tidy.path += part;
            tidy.goesUp = tidy.goesUp || part == "..";
            tidy.inOutputFolder = tidy.inOutputFolder || (!last && IsOutputFolderName(part));
        }
        // After the last part slash equals the size, so start passes it and the loop ends; "<="
        // above lets an empty string or a trailing part be read once.
        start = slash + 1;
    }
    return tidy;
}

// The jobs of a --files-from run and their outputs, or false with the message of the entry that
// cannot be taken on `err`. `skipped` counts the copies of ours that were listed.
bool PlanListedPhotos(const BatchOptions& options, std::vector<FileJob>& jobs,
                      std::vector<std::unique_ptr<RunOutput>>& outputs, std::size_t& skipped, std::ostream& err)
{
    // One set of settings for every output of the run, used for the up-to-date checks.
    const TRunSettings settings{options.width, options.height, options.encoding, options.copy.metadata};
    const bool mirrored = !options.outputFolder.empty();
    std::set<std::string> seen;
    // Maps each photo folder to its index in outputs, so each folder's output is prepared once.
    std::map<std::string, std::uint32_t> outputOf;  // a photo folder's, without --output
    for (std::size_t i = 0; i < options.listed.size(); ++i) {
        ListedPath tidy = Tidy(options.listed[i]);
        // Without --output, ".." is accepted, since the copy goes beside its photo.
        if (mirrored && tidy.goesUp) {
            err << "Error, la ruta " << (options.nulSeparated ? "del elemento " : "de la línea ") << i + 1
                << " de la lista sube de carpeta con \"..\": " << PrintableName(options.listed[i]) << '\n'
                << "Con --output las copias reflejan las rutas tal como se dan, y \"..\" saldría de la carpeta "
                << PrintableName(options.outputFolder) << "; no se reduce ninguna.\n";
            return false;
        }
        // Entries such as "." or "./" tidy to nothing, or to the root, and name no photo: they are
        // dropped without being counted.
        if (tidy.path.empty() || tidy.path == "/")
            continue;
        // Counted, not failed: the count line reports them apart.
        if (tidy.inOutputFolder) {
            ++skipped;
            continue;
        }
        // Duplicates are caught after tidying, so "a/x.jpg" and "./a/x.jpg" make one job.
        if (!seen.insert(tidy.path).second)
            continue;
        FileJob job;
        if (mirrored) {
            // Relative() is the whole path without its leading slash, so the copy mirrors it below
            // the output folder. output stays 0: in this mode the only output is pushed after the
            // loop, into an empty outputs vector.
            job.photo.relativeStart = tidy.path.front() == '/' ? 1 : 0;
        } else {
            // A photo in the current folder has an empty folder part; "." stands for it.
            const std::string folder(FolderPart(tidy.path).empty() ? std::string_view(".") : FolderPart(tidy.path));
            auto [slot, added] = outputOf.emplace(folder, static_cast<std::uint32_t>(outputs.size()));
            if (added) {
                // A folder whose output cannot be made still gets an entry, carrying the error, so
                // its photos fail one by one while other folders go ahead.
                try {
                    const std::string made = PrepareOutputFolder(folder, options.width, options.height);
                    outputs.push_back(std::make_unique<RunOutput>(made, settings));
                } catch (const Exception& e) {
                    outputs.push_back(std::make_unique<RunOutput>(
                        OutputFolderName(folder, options.width, options.height), std::string(e.what())));
                }
            }
            job.output = slot->second;
            // Relative() is just the file name, so the copy goes straight into that folder's
            // output; "a/b/x.jpg" gives 4.
            job.photo.relativeStart = static_cast<std::uint32_t>(tidy.path.size() - LastPart(tidy.path).size());
        }
        job.photo.path = std::move(tidy.path);
        jobs.push_back(std::move(job));
    }
    // The folder is made only when there is a job. EEXIST together with FolderExists accepts a
    // folder that is already there, but not a file of that name.
    if (mirrored && !jobs.empty()) {
        if (!CreateFolder(options.outputFolder) && !(errno == EEXIST && FolderExists(options.outputFolder))) {
            err << CannotCreateFolderMessage << PrintableName(options.outputFolder) << '\n'
                << ErrorReason(errno) << '\n';
            return false;
        }
        RemoveStaleTemporaryFilesBelow(options.outputFolder);
        // Pushed after the loop into an empty outputs vector, so it gets index 0, the index every
        // mirrored job already holds.
        outputs.push_back(std::make_unique<RunOutput>(options.outputFolder, settings));
    }
    // Names are settled among the photos whose copies share a folder; sorting by that folder
    // (stable, so list order holds within it) puts them together, and the list order comes back
    // after.
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto copyFolder = [&](std::size_t i) {
        return std::pair(jobs[i].output, FolderPart(jobs[i].photo.Relative()));
    };
    // Pairs compare the output index first and the folder part second, so each output's folders
    // form contiguous runs.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return copyFolder(a) < copyFolder(b); });
    std::vector<FileJob> grouped;
    grouped.reserve(jobs.size());
    for (const std::size_t i : order)
        grouped.push_back(std::move(jobs[i]));
    NameCopies(grouped, [](const FileJob& a, const FileJob& b) {
        return a.output == b.output && FolderPart(a.photo.Relative()) == FolderPart(b.photo.Relative());
    });
    // Each job goes back to its list position, so the report follows the list order.
    for (std::size_t k = 0; k < order.size(); ++k)
        jobs[order[k]] = std::move(grouped[k]);
    return true;
}

// PhotosOfRun for the jobs, each folder opened once and its photos looked at through it: a tree
// of a million photos is known in a fraction of the time a walk down every path takes.
TProtectedFiles PhotosOfRun(const std::vector<FileJob>& jobs)
{
    // One O_PATH folder descriptor serves each run of consecutive jobs in the same folder; a
    // folder that cannot be opened falls back to adding full paths.
    TProtectedFiles photos;
    int folder = -1;
    std::string_view folderPath;
    for (const FileJob& job : jobs) {
        const std::string_view here = FolderPart(job.photo.path);
        if (folder < 0 || here != folderPath) {
            if (folder >= 0)
                ::close(folder);
            folderPath = here;
            // O_PATH opens the folder only for lookups relative to it; an empty folder part means
            // the current folder.
            folder = ::open(here.empty() ? "." : std::string(here).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        // The descriptor, the name within that folder and the full path are passed together.
        if (folder >= 0)
            photos.AddAt(folder, job.photo.path.c_str() + (job.photo.path.size() - LastPart(job.photo.path).size()),
                         job.photo.path);
        else
            photos.Add(job.photo.path);
    }
    // Closes the descriptor of the last folder.
    if (folder >= 0)
        ::close(folder);
    return photos;
}

// Each photo that failed, and each that was written from what its data held before it ended,
// with the reason or the note on the next line; in list order.
std::size_t ReportPhotos(const std::vector<FileJob>& jobs, std::ostream& err)
{
    std::size_t failed = 0;
    for (const FileJob& job : jobs) {
        // Up-to-date copies are neither reported nor counted as failed.
        if (job.upToDate)
            continue;
        if (job.written) {
            if (job.cutShort)
                err << CutShortPhotoMessage << PrintableName(job.photo.path) << '\n' << CutShortPhotoNote << '\n';
            continue;
        }
        // Every job that was neither up to date nor written counts as failed; RunBatch derives the
        // written count from this.
        ++failed;
        // A job that failed without setting a message still gets a reason line.
        err << CannotReducePhotoMessage << PrintableName(job.photo.path) << '\n'
            << PrintableName(job.error.empty() ? "Causa desconocida." : job.error) << '\n';
    }
    return failed;
}

// "de 612 MB a 18 MB": what the photos written and their copies weigh together.
std::string WrittenSizes(const std::vector<FileJob>& jobs)
{
    // 64-bit sums; only written jobs are added, so both totals cover the same photos.
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    for (const FileJob& job : jobs)
        if (job.written) {
            before += job.sizes.photoBytes;
            after += job.sizes.copyBytes;
        }
    return BeforeAndAfter(before, after);
}

} // namespace

std::string ParseQuality(const std::string& text, int& quality)
{
    const std::optional<std::int32_t> number = TryStrToInt(text);
    // The bounds come from kLeastJpegQuality and kMostJpegQuality; the message gives 1 to 100.
    if (!number || *number < kLeastJpegQuality || *number > kMostJpegQuality)
        return "La calidad debe ser un número entero de 1 a 100: " + PrintableName(text);
    quality = *number;
    return {};
}

std::string ParseMaxSize(const std::string& text, std::uint64_t& maxBytes)
{
    // Only the exact text "0" means no limit; text such as "0K" goes through ParseFileSize like
    // any other size.
    if (text == "0") {
        maxBytes = kNoSizeLimit;
        return {};
    }
    try {
        maxBytes = ParseFileSize(text);
        return {};
    } catch (const Exception& e) {
        return e.what();
    }
}

std::string ParseSize(const std::string& text, std::int32_t& width, std::int32_t& height)
{
    // With no x the whole text is the width and the height text is empty, so CheckMaxSize reports
    // the missing half.
    const std::size_t x = SizeSeparator(text);
    const std::string widthText = text.substr(0, x);
    const std::string heightText = x == std::string::npos ? std::string() : text.substr(x + 1);
    const TSizeCheck check = CheckMaxSize(widthText, heightText);
    // Width and height are changed only when both halves pass.
    if (check.error.empty()) {
        width = check.width;
        height = check.height;
    }
    return check.error;
}

unsigned JobsToRun(unsigned wanted, std::size_t files, std::uint64_t availableMemory)
{
    // Example: 8 wanted, 100 files and memory for 3 jobs gives 3. Memory for less than one job
    // still gives 1; 0 means unknown and sets no memory cap; 0 files still gives 1.
    std::uint64_t jobs = std::min<std::uint64_t>(wanted, files);
    if (availableMemory > 0)
        jobs = std::min(jobs, std::max<std::uint64_t>(1, availableMemory / kMemoryPerJob));
    return static_cast<unsigned>(std::max<std::uint64_t>(jobs, 1));
}

std::string ParseArguments(const std::vector<std::string>& args, BatchOptions& options,
                           const TReadSettings& readSettings)
{
    // After "--" every argument is a folder, even one starting with "-".
    bool onlyFolders = false;
    bool haveFolder = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value, error;
        // A lone "-" is not an option: it is read as the folder.
        if (!onlyFolders && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                onlyFolders = true;
            } else if (arg == "--help" || arg == "-h") {
                options.help = true;
            } else if (arg == "--version") {
                options.version = true;
            } else if (arg == "-0" || arg == "--null") {
                options.nulSeparated = true;
            } else if (TakeValue(args, i, "--files-from", value, error)) {
                if (error.empty())
                    options.filesFrom = value;
            } else if (TakeValue(args, i, "--output", value, error)) {
                // "--output=" gives an empty value, reported as missing.
                if (error.empty() && value.empty())
                    error = "Falta el valor de --output.";
                else if (error.empty())
                    options.outputFolder = TrimFolder(value);
            } else if (arg == "--all") {
                options.all = true;
            } else if (arg == "--recursive" || arg == "-r") {
                options.descent = TDescent::Subfolders;
            } else if (arg == "--quiet" || arg == "-q") {
                options.quiet = true;
            } else if (TakeValue(args, i, "--size", value, error)) {
                if (error.empty())
                    error = ParseSize(value, options.width, options.height);
            } else if (TakeValue(args, i, "--jobs", value, error)) {
                if (error.empty())
                    error = ParseJobs(value, options.jobs);
            } else if (TakeValue(args, i, "--metadata", value, error)) {
                if (error.empty())
                    error = ParseMetadata(value, options.copy.metadata);
            } else if (TakeValue(args, i, "--quality", value, error)) {
                if (error.empty())
                    error = ParseQuality(value, options.encoding.quality);
            } else if (TakeValue(args, i, "--max-size", value, error)) {
                if (error.empty())
                    error = ParseMaxSize(value, options.encoding.maxBytes);
            } else if (TakeValue(args, i, "--preset", value, error)) {
                if (error.empty())
                    error = ApplyPreset(value, readSettings, options);
            } else {
                error = "Opción desconocida: " + PrintableName(arg);
            }
            // The first error ends parsing; later arguments are not looked at.
            if (!error.empty())
                return error;
            continue;
        }
        // Only one folder is allowed.
        if (haveFolder)
            return "Sobra un argumento: " + PrintableName(arg);
        options.folder = TrimFolder(arg);
        haveFolder = true;
    }
    // Help and version skip the checks below, so they work whatever else is given.
    if (options.help || options.version)
        return {};
    // These checks run after every argument has been read, so the order of options does not matter
    // to them.
    if (options.filesFrom) {
        if (haveFolder)
            return "Con --files-from las fotos son las de la lista; sobra la carpeta: " + PrintableName(options.folder);
        if (options.descent == TDescent::Subfolders)
            return "--recursive no vale con --files-from: la lista ya dice qué fotos se reducen.";
        return {};
    }
    if (!options.outputFolder.empty())
        return "--output solo vale con --files-from.";
    if (options.nulSeparated)
        return "-0 solo vale con --files-from.";
    if (!haveFolder)
        return "Falta la carpeta.";
    return {};
}

std::vector<std::string> ReadPhotoList(std::istream& in, bool nulSeparated)
{
    std::vector<std::string> paths;
    // Empty entries are dropped, so blank lines and a final terminator make no path; with -0,
    // newlines stay part of a path.
    for (std::string path; std::getline(in, path, nulSeparated ? '\0' : '\n');)
        if (!path.empty())
            paths.push_back(std::move(path));
    return paths;
}

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err,
             BatchObserver* observer)
{
    std::vector<FileJob> jobs;
    std::vector<std::unique_ptr<RunOutput>> outputs;
    std::size_t skipped = 0;
    if (options.filesFrom) {
        if (!PlanListedPhotos(options, jobs, outputs, skipped, err))
            return kExitUsage;
        // Every entry was dropped or skipped: nothing is made, and the run still counts as all
        // written.
        if (jobs.empty()) {
            out << CountLine(0, 0) << (skipped ? " " + SkippedCopiesLine(skipped) : std::string()) << ' '
                << NoListedPhotosMessage << '\n';
            return kExitAllWritten;
        }
    } else {
        // An empty folder string fails here too.
        if (options.folder.empty() || !FolderExists(options.folder)) {
            err << "Error, no existe la carpeta: " << PrintableName(options.folder) << '\n';
            return kExitUsage;
        }
        std::vector<TListedPhoto> photos = ListPhotos(options.folder, options.descent);
        // Nothing to write, nothing made: no empty output folder.
        if (photos.empty()) {
            out << CountLine(0, 0) << ' ' << NoPhotosMessage << PrintableName(options.folder) << '\n';
            return kExitAllWritten;
        }
        try {
            // The output folder is made only once there is a photo to write.
            const std::string made = PrepareOutputFolder(options.folder, options.width, options.height, options.descent);
            outputs.push_back(std::make_unique<RunOutput>(
                made, TRunSettings{options.width, options.height, options.encoding, options.copy.metadata}));
        } catch (const Exception& e) {
            err << e.what() << '\n';
            return kExitUsage;
        }
        jobs = ListJobs(std::move(photos));
    }

    // Built from all jobs before any worker starts, and shared read-only by them.
    const TProtectedFiles runPhotos = PhotosOfRun(jobs);
    if (observer)
        observer->Started(jobs.size());
    ReduceAll(jobs, options, observer, runPhotos, outputs);
    if (observer)
        observer->Finished();

    const std::size_t failed = ReportPhotos(jobs, err);
    const std::size_t upToDate =
        static_cast<std::size_t>(std::count_if(jobs.begin(), jobs.end(), [](const FileJob& job) { return job.upToDate; }));
    // Copies left as they were are counted apart: "12 de 15" are of the photos that had to be reduced.
    const std::size_t tried = jobs.size() - upToDate;
    if (failed)
        err << FailedCountLine(failed, tried) << '\n';
    // Holds because ReportPhotos counts every tried job that was not written as failed.
    const std::size_t written = tried - failed;
    std::string countLine = CountLine(written, tried);
    if (written > 0) {
        // CountLine's text ends with the full stop, which the sizes must come before.
        countLine.pop_back();  // the full stop goes after the sizes
        countLine += ": " + WrittenSizes(jobs) + ".";
    }
    if (upToDate > 0)
        countLine += ' ' + UpToDateLine(upToDate);
    if (skipped > 0)
        countLine += ' ' + SkippedCopiesLine(skipped);
    std::size_t made = 0;
    // Counts the outputs whose folder was actually made.
    for (const auto& output : outputs)
        made += output->failure.empty();
    // One destination is named; a folder run always has exactly one output.
    if (made == 1 || outputs.size() == 1) {
        out << countLine << ' ' << (written > 0 ? SavedMessage : NoneSavedMessage)
            << PrintableName(outputs.front()->tree.Folder()) << '\n';
    } else {
        // Copies spread over several photo folders are summed up in a single line.
        out << countLine << ' ' << BesideTheirPhotosLine(made, options.width, options.height) << '\n';
    }
    // One failed photo is enough for kExitSomeFailed.
    return failed ? kExitSomeFailed : kExitAllWritten;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress)
{
    BatchOptions options;
    // The settings file is read only when a preset name is not a shipped one.
    const std::string error =
        ParseArguments(args, options, [] { return ReadSettingsFile(SettingsFilePath()); });
    if (!error.empty()) {
        // The usage text follows every parsing error.
        err << error << '\n' << kUsage;
        return kExitUsage;
    }
    if (options.help) {
        out << kUsage << kHelp;
        return kExitAllWritten;
    }
    if (options.version) {
        out << "redumiro-batch " << REDUMIRO_VERSION << '\n';
        return kExitAllWritten;
    }
    if (options.filesFrom) {
        if (*options.filesFrom == "-") {
            options.listed = ReadPhotoList(std::cin, options.nulSeparated);
        } else {
            // Binary mode keeps every byte of the list as written, NULs included. A folder may
            // still open as a stream, so it is refused apart and reported as EISDIR.
            std::ifstream list(*options.filesFrom, std::ios::binary);
            if (!list || FolderExists(*options.filesFrom)) {
                err << "Error, no se pudo leer la lista de fotos: " << PrintableName(*options.filesFrom) << " ("
                    << ErrorReason(FolderExists(*options.filesFrom) ? EISDIR : errno) << ")\n";
                return kExitUsage;
            }
            options.listed = ReadPhotoList(list, options.nulSeparated);
        }
    }
    // Progress is shown only when the caller allows it and --quiet was not given; it goes to err,
    // leaving out for the result lines.
    if (!showProgress || options.quiet)
        return RunBatch(options, out, err, nullptr);
    TerminalProgress progress(err);
    return RunBatch(options, out, err, &progress);
}

} // namespace redumiro::cli
