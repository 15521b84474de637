#include "magicksetup.h"

#include <QtGlobal>

#include <Magick++.h>

namespace {

// A disk cache is otherwise a sparse file mapped into memory: where the file system fills while
// the pixels are written, the process dies of SIGBUS. Synchronised, ImageMagick reserves the
// blocks (posix_fallocate) and fails with an error when they are not there. ImageMagick reads the
// setting for each pixel cache it makes, first from MAGICK_SYNCHRONIZE, then from its policy,
// which wins; it is given as a policy of the program's own, so that the environment the programs
// started from here inherit stays as the user gave it. A MAGICK_SYNCHRONIZE the user sets, and a
// policy file's own cache:synchronize, are left to say what they say.
// What goes before ImageMagick at shut-down.
void (*beforeShutDown)() = nullptr;

void synchroniseDiskCaches()
{
    if (qEnvironmentVariableIsSet("MAGICK_SYNCHRONIZE"))
        return;
    if (char *policy = MagickCore::GetPolicyValue("cache:synchronize")) {
        MagickCore::DestroyString(policy);
        return;
    }
    MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
    MagickCore::SetMagickSecurityPolicy(
        "<policymap><policy domain=\"cache\" name=\"synchronize\" value=\"True\"/></policymap>", exception);
    MagickCore::DestroyExceptionInfo(exception);
}

} // namespace

void setUpImageMagick(const char *programPath)
{
    Magick::InitializeMagick(programPath);
    synchroniseDiskCaches();
}

void shutDownImageMagick()
{
    if (beforeShutDown)
        beforeShutDown();
    Magick::TerminateMagick();
}

void runBeforeImageMagickShutDown(void (*hook)())
{
    beforeShutDown = hook;
}
