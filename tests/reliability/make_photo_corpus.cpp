// make_photo_corpus FOLDER: writes the PNG, WebP, HEIC and AVIF bad-input corpus
// (photo_corpus.h) into FOLDER, with MANIFEST.tsv: file, what decoding gives (decoded, failed
// or either), the message's beginning, the reason. The fuzzers take it as seeds.
#include "photo_corpus.h"
#include "photo_fixtures.h"

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv)
{
    using namespace redumiro::testing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_photo_corpus FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        std::ofstream manifest(folder + "/MANIFEST.tsv");
        manifest << "file\tdecode\tmessage\treason\n";
        for (const PhotoCorpusCase& c : PhotoCorpus()) {
            WriteBytes(folder + "/" + c.file, c.make());
            const char* outcome = c.outcome == PhotoOutcome::decoded ? "decoded"
                                  : c.outcome == PhotoOutcome::failed ? "failed"
                                                                       : "either";
            manifest << c.file << '\t' << outcome << '\t' << (c.message.empty() ? "-" : c.message) << '\t' << c.reason << '\n';
        }
        if (!manifest)
            throw std::runtime_error("cannot write " + folder + "/MANIFEST.tsv");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_photo_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
