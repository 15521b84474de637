#pragma once

// ImageMagick's one set-up and shut-down, shared by the program, its tests, the bench and the fuzz
// targets, so that what is tested runs as the program runs.

// Sets ImageMagick up as Magick++ documents (InitializeMagick): the machine's configuration and
// policy bound it as they bound ImageMagick's command line, and it uses its own threads. Its disk
// caches take their whole size from the file system when they are made, so that a disk that
// cannot hold one is an ImageMagick error, not a signal later (unless MAGICK_SYNCHRONIZE or the
// policy says otherwise); the environment, which the programs started from the process inherit, is
// left as it was given. Call it first in main, before any thread is started.
void setUpImageMagick(const char *programPath);

// Runs the hook set by runBeforeImageMagickShutDown (the configuration deletes itself there: its
// images and its reduction-ahead worker), then shuts ImageMagick down, which removes its temporary
// files. Every other image must be gone by then; nothing calls ImageMagick afterwards.
void shutDownImageMagick();

// Makes hook the one shutDownImageMagick runs before ImageMagick goes (it replaces the one set
// before); nullptr for none.
void runBeforeImageMagickShutDown(void (*hook)());
