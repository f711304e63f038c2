// heif_floor THREADS FILE...: libheif alone decoding each file's primary image into interleaved
// red, green, blue, with THREADS decoding threads for its tiles (0: on the calling thread), and
// nothing else: the whole-process floor bench/run sets redumiro-batch's HEIC figures against.
#include <libheif/heif.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: heif_floor THREADS FILE...\n");
        return 2;
    }
    heif_init(nullptr);
    const int threads = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        heif_context* context = heif_context_alloc();
        heif_context_set_max_decoding_threads(context, threads);
        heif_image_handle* handle = nullptr;
        heif_image* image = nullptr;
        if (heif_context_read_from_file(context, argv[i], nullptr).code ||
            heif_context_get_primary_image_handle(context, &handle).code ||
            heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code) {
            std::fprintf(stderr, "heif_floor: libheif could not decode %s\n", argv[i]);
            return 1;
        }
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
    heif_deinit();
    return 0;
}
