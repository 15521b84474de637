// Large pages for the large pixel buffers, in every program of the project (the wizard, its tests
// and the bench link this file; a build with a sanitizer keeps the sanitizer's allocator and leaves
// it out).
//
// A fresh picture of 24 megapixels is 96 MB that the kernel hands out 4 KB at a time, one page
// fault each: on a virtual machine that costs more than decoding the photo. mimalloc serves malloc
// and operator new for the whole process (the program links its shared library, whose functions
// take the place of the C library's in every library loaded), and with its option
// large_os_pages it asks the kernel to back the memory it maps with transparent huge pages (2 MB).
// That reaches every large buffer whichever library makes it: the decoded photo, Qt's rotated and
// cropped copies, the sample, ImageMagick's pixel caches.
//
// mimalloc reads its options from the environment when it starts, before any program code runs;
// the option is then turned on here, still before main, unless the user's environment already says
// what it should be (MIMALLOC_LARGE_OS_PAGES=0 turns it off). The environment itself is left as
// it was given.

#include <cstdlib>

#include <mimalloc.h>

namespace {

// A program's own initialisers run after those of the shared libraries it links, mimalloc's among
// them, and before main.
__attribute__((constructor)) void useLargePages()
{
    if (!std::getenv("MIMALLOC_LARGE_OS_PAGES"))
        mi_option_enable(mi_option_large_os_pages);
}

} // namespace
