#include "magicksetup.h"

#include "configuration.h"

#include <QtGlobal>

#include <Magick++.h>

void setUpImageMagick(const char *programPath)
{
    // A disk cache is otherwise a sparse file mapped into memory: where the file system fills
    // while the pixels are written, the process dies of SIGBUS. Synchronised, ImageMagick reserves
    // the blocks (posix_fallocate) and fails with an error when they are not there.
    if (!qEnvironmentVariableIsSet("MAGICK_SYNCHRONIZE"))
        qputenv("MAGICK_SYNCHRONIZE", "true");
    Magick::InitializeMagick(programPath);
}

void shutDownImageMagick()
{
    delete CConfiguration::instance;
    CConfiguration::instance = nullptr;
    Magick::TerminateMagick();
}
