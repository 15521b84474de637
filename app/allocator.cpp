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
// The option is turned on before main, after the libraries' initialisers: the memory mimalloc maps
// for them, and the first it maps for each new thread (ImageMagick's), stay in small pages, and a
// program that uses little memory pays for no large page. mimalloc would give the free parts of
// that memory back to the kernel a few milliseconds after a free, and the next buffer there would
// take its page faults again, 4 KB at a time: some 3000 more for each photo the wizard imports. So
// the program keeps it, as the C library's malloc keeps its heap (allow_decommit off, which
// mimalloc takes from the start, for the memory it maps first); a buffer of its own mapping (above
// 16 MB) still goes back to the kernel when it is freed.
//
// Each option is set unless the user's environment already says what it should be
// (MIMALLOC_LARGE_OS_PAGES=0 turns the large pages off); the environment itself is left as it was
// given.

#include <cstring>

#include <mimalloc.h>
#include <unistd.h>

namespace {

// Whether the environment names variable.
bool isSet(char **environment, const char *variable)
{
    const size_t length = std::strlen(variable);
    for (char **entry = environment; entry && *entry; ++entry) {
        if (std::strncmp(*entry, variable, length) == 0 && (*entry)[length] == '=')
            return true;
    }
    return false;
}

// Runs before any library is initialised (only a program has .preinit_array, whose functions are
// called first, with main's arguments and the environment), so before mimalloc maps any memory.
// mimalloc's own start then reads the environment for the options still unset.
void keepFreedMemory(int, char **, char **environment)
{
    if (!isSet(environment, "MIMALLOC_ALLOW_DECOMMIT"))
        mi_option_disable(mi_option_allow_decommit);
}

__attribute__((section(".preinit_array"), used)) void (*const KEEP_FREED_MEMORY)(int, char **, char **)
    = keepFreedMemory;

// A program's own initialisers run after those of the shared libraries it links and before main.
__attribute__((constructor)) void useLargePages()
{
    if (!isSet(environ, "MIMALLOC_LARGE_OS_PAGES"))
        mi_option_enable(mi_option_large_os_pages);
}

} // namespace
