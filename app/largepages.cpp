// Large pages for the large pixel buffers, in every program of the project (the wizard, its tests,
// the bench and the fuzz targets link this file).
//
// A fresh picture of 24 megapixels is 96 MB that the kernel hands out 4 KB at a time, one page
// fault each: on a virtual machine that costs more than decoding the photo. glibc's malloc advises
// the kernel to back its large mappings with transparent huge pages (2 MB) when the tunable
// glibc.malloc.hugetlb=1 is set, and that reaches every buffer that comes from malloc: the decoded
// photo, Qt's rotated and cropped copies, the sample, ImageMagick's pixel caches. glibc reads its
// tunables only while a process starts, so the program starts itself again, once, with the
// tunable added to GLIBC_TUNABLES, before any library is initialised; the new image then puts the
// variable back as it was, so that the programs it starts see the user's own environment, wipes
// what was added from the environment tools read in /proc/PID/environ, and takes again the name
// the kernel gave the first start (ps, pgrep, killall and core files would see "exe").
//
// Nothing is done where it would gain nothing or disturb a tool: a kernel whose transparent huge
// pages are not "madvise" (with "always" it gives them anyway, with "never" not at all, and glibc
// advises only in that mode), a glibc before 2.35, a GLIBC_TUNABLES that already says what malloc
// does with huge pages, a process under a debugger or a tracer (it would see a second start), a
// preloaded library such as valgrind's or a heap profiler's (a new image escapes or restarts it),
// a build with a sanitizer (its own allocator serves malloc; this file is then empty), a program
// that the dynamic linker was asked to run (/proc/self/exe is then the linker), a process whose
// name cannot be read. Where the new start fails, the program goes on as it was started.
//
// This runs before any library is initialised, before the C library has even set up the
// environment for getenv: it reads and edits the environment array the kernel handed over, and
// calls only system calls, string functions and malloc.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <gnu/libc-version.h>
#endif

#include "largepages.h"

#ifndef PELMARO_SANITIZED

namespace {

const char TUNABLES[] = "GLIBC_TUNABLES=";
const char LARGE_PAGES[] = "glibc.malloc.hugetlb=1";
// Holds the process id and the process's name while the program starts itself again: the new
// image has the same id, a program it starts another. Its presence alone forbids another start.
const char RESTARTING[] = "PELMARO_LARGE_PAGES_RESTART=";

// The environment entry named by prefix ("NAME="), or null.
char **entry(char **environment, const char *prefix)
{
    const size_t length = std::strlen(prefix);
    for (char **item = environment; *item; ++item) {
        if (std::strncmp(*item, prefix, length) == 0)
            return item;
    }
    return nullptr;
}

const char *value(char **environment, const char *prefix)
{
    char **item = entry(environment, prefix);
    return item ? *item + std::strlen(prefix) : nullptr;
}

void removeEntry(char **item)
{
    for (; *item; ++item)
        item[0] = item[1];
}

// The start of a small file, as a string; empty when it cannot be read.
std::vector<char> fileStart(const char *path)
{
    std::vector<char> text(512, '\0');
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    const ssize_t count = read(file, text.data(), text.size() - 1);
    close(file);
    text.resize(count > 0 ? size_t(count) + 1 : 1);
    text.back() = '\0';
    return text;
}

// Whether the kernel backs memory with transparent huge pages where a program advises it to, and
// only there.
bool kernelTakesAdvice()
{
    return std::strstr(fileStart("/sys/kernel/mm/transparent_hugepage/enabled").data(), "[madvise]");
}

// Whether glibc knows the tunable (2.35 and later).
bool glibcHasTunable()
{
#ifdef __GLIBC__
    const char *version = gnu_get_libc_version();
    char *end = nullptr;
    const long major = std::strtol(version, &end, 10);
    const long minor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    return major > 2 || (major == 2 && minor >= 35);
#else
    return false;
#endif
}

// Whether the kernel started this program and its dynamic linker, so that /proc/self/exe is the
// program; the linker run as a command has no linker of its own.
bool startedByKernel()
{
    return getauxval(AT_BASE) != 0;
}

// Whether a debugger or tracer is attached, or a library is preloaded.
bool watched(char **environment)
{
    const char *preload = value(environment, "LD_PRELOAD=");
    if (preload && *preload)
        return true;
    const std::vector<char> status = fileStart("/proc/self/status");
    const char *tracer = std::strstr(status.data(), "TracerPid:");
    return tracer && std::strtol(tracer + std::strlen("TracerPid:"), nullptr, 10) != 0;
}

// Takes the tunable that was added off GLIBC_TUNABLES again.
void putTunablesBack(char **environment)
{
    char **item = entry(environment, TUNABLES);
    if (!item)
        return;
    char *tunables = *item + std::strlen(TUNABLES);
    const size_t length = std::strlen(tunables);
    const size_t added = std::strlen(LARGE_PAGES);
    if (std::strcmp(tunables, LARGE_PAGES) == 0)
        removeEntry(item);
    else if (length > added && tunables[length - added - 1] == ':'
        && std::strcmp(tunables + length - added, LARGE_PAGES) == 0)
        tunables[length - added - 1] = '\0';
}

// The bytes the second start added to the block of environment strings that the kernel keeps for
// the process (what /proc/PID/environ shows): the marker, the last string, and before it the
// tunable added at the end of GLIBC_TUNABLES. glibc may read GLIBC_TUNABLES from a copy of its own,
// and ends each value it takes with a null in the block itself, where ':' was; so the block is
// found from the marker, which glibc leaves where the kernel put it, and the tunable by its bytes.
struct CAddedBytes
{
    char *tunables = nullptr; // the tunable added, with its ':' or the whole string; null: none found
    size_t tunablesLength = 0;
    char *marker = nullptr;
    size_t markerLength = 0;
};

CAddedBytes addedBytes(char *marker)
{
    CAddedBytes added;
    added.marker = marker;
    added.markerLength = std::strlen(marker);
    const size_t name = std::strlen(TUNABLES);
    const size_t tunable = std::strlen(LARGE_PAGES);
    // Before the marker: "GLIBC_TUNABLES=" and the tunable, or the user's tunables, ':' (or the
    // null glibc put there) and the tunable; the argument strings lie before it all.
    char *start = marker - 1 - tunable;
    if (marker[-1] != '\0' || std::strncmp(start, LARGE_PAGES, tunable) != 0)
        return added;
    if (start[-1] == '=' && std::strncmp(start - name, TUNABLES, name) == 0 && start[-name - 1] == '\0') {
        added.tunables = start - name;
        added.tunablesLength = name + tunable;
    } else if (start[-1] == ':' || start[-1] == '\0') {
        added.tunables = start - 1;
        added.tunablesLength = tunable + 1;
    }
    return added;
}

// The new image: takes the marker and the tunable off the environment again, in main's array and
// in the kernel's block, and gives the process back the name the kernel gave the first image (an
// exec of /proc/self/exe names it "exe").
void finishStart(char **environment, char **restarting, const char *name)
{
    prctl(PR_SET_NAME, name, 0, 0, 0);
    const CAddedBytes added = addedBytes(*restarting);
    removeEntry(restarting);
    putTunablesBack(environment);
    if (added.tunables)
        std::memset(added.tunables, 0, added.tunablesLength);
    std::memset(added.marker, 0, added.markerLength);
}

// Called with main's arguments and the environment the kernel handed over, before any library is
// initialised.
void startWithLargePages(int argc, char **argv, char **environment)
{
    if (!environment)
        return;
    if (char **restarting = entry(environment, RESTARTING)) {
        // "RESTARTING<process id>:<name>"; the name is as long as the kernel keeps it, 15 bytes.
        char *end = nullptr;
        const long id = std::strtol(*restarting + std::strlen(RESTARTING), &end, 10);
        if (id == long(getpid()) && *end == ':')
            finishStart(environment, restarting, end + 1);
        else
            removeEntry(restarting);
        return;
    }
    if (argc < 1 || !argv || !argv[0] || !startedByKernel() || !glibcHasTunable() || !kernelTakesAdvice()
        || watched(environment))
        return;
    const char *given = value(environment, TUNABLES);
    if (given && std::strstr(given, "glibc.malloc.hugetlb"))
        return;
    // The kernel's name of the process, which the new image takes again.
    std::vector<char> name = fileStart("/proc/self/comm");
    if (name.size() < 2 || name[name.size() - 2] != '\n')
        return;
    name[name.size() - 2] = '\0';

    // An empty GLIBC_TUNABLES the user gave becomes ":" and the tunable, and empty again.
    std::string tunables(TUNABLES);
    if (given)
        tunables.append(given).append(1, ':');
    tunables.append(LARGE_PAGES);
    const std::string restarting = RESTARTING + std::to_string(long(getpid())) + ':' + name.data();
    std::vector<char *> newEnvironment;
    for (char **item = environment; *item; ++item) {
        if (std::strncmp(*item, TUNABLES, std::strlen(TUNABLES)) != 0)
            newEnvironment.push_back(*item);
    }
    // The marker last: the new image finds the added strings at the end of the kernel's block.
    newEnvironment.push_back(const_cast<char *>(tunables.c_str()));
    newEnvironment.push_back(const_cast<char *>(restarting.c_str()));
    newEnvironment.push_back(nullptr);
    execve("/proc/self/exe", argv, newEnvironment.data());
    // Still here: the program goes on as it was started, its environment untouched.
}

} // namespace

// Only a program, not a shared library, has this array; glibc calls its functions with main's
// arguments and the environment.
__attribute__((section(".preinit_array"), used)) static void (*const START_WITH_LARGE_PAGES)(
    int, char **, char **)
    = startWithLargePages;

#endif
