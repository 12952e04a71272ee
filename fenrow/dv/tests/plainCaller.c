/* A caller of the DV library written in C, as the interface allows one: it loads
 * "fenrow_dv.so" with dlopen and nothing else set up, looks the dvReplay_ names up, shows the
 * video in the library's own window and records from the camera the environment lists.
 *
 *   fenrow_dv_plain_caller <library> <record file> <frames> <end>
 *
 * It records until the writer has taken <frames> frames, then ends as <end> says: "quit" stops
 * the recording, tears the graphs down and unloads the library; "unload" unloads it while it
 * records and shows; "never" goes on recording until it is killed (0 frames: from the start).
 * Each step prints a line; a step that fails ends the program with its own exit code. */

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum {
    kUsage = 2,
    kNotLoaded = 3,
    kNameMissing = 4,
    kNoInit = 5,
    kNoRecording = 6,
    kTooFewFrames = 7,
    kNotUnloaded = 8
};

/* The wait for the frames: generous, the camera gives 25 a second. */
static const int kFrameWaitMs = 60000;

static void say(const char* line)
{
    printf("%s\n", line);
    fflush(stdout);
}

static void sleepMs(long ms)
{
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

/* The named function of the library; ends the program when the library lacks it. */
static void* lookUp(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (!symbol) {
        printf("no %s\n", name);
        exit(kNameMissing);
    }
    return symbol;
}

int main(int argc, char** argv)
{
    if (argc != 5)
        return kUsage;
    const char* end = argv[4];
    const long frames = strtol(argv[3], NULL, 10);
    if (frames < 0 || (strcmp(end, "quit") != 0 && strcmp(end, "unload") != 0 && strcmp(end, "never") != 0))
        return kUsage;

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        printf("not loaded: %s\n", dlerror());
        return kNotLoaded;
    }
    say("loaded");

    int (*init)(void*);
    int (*startRecord)(const char*);
    uint64_t (*writtenFrame)(void);
    void (*stopRecord)(void);
    void (*quit)(void);
    /* POSIX's way from a looked-up address to a function pointer. */
    *(void**)&init = lookUp(library, "dvReplay_init");
    *(void**)&startRecord = lookUp(library, "dvReplay_startRecord");
    *(void**)&writtenFrame = lookUp(library, "dvReplay_writtenFrame");
    *(void**)&stopRecord = lookUp(library, "dvReplay_stopRecord");
    *(void**)&quit = lookUp(library, "dvReplay_quit");

    /* No window of the caller's: the video stays in the library's own. */
    if (init(NULL) != 1)
        return kNoInit;
    say("initialised");
    if (startRecord(argv[2]) != 1)
        return kNoRecording;
    say("recording");

    int waited = 0;
    while (writtenFrame() < (uint64_t)frames) {
        if (waited >= kFrameWaitMs)
            return kTooFewFrames;
        sleepMs(10);
        waited += 10;
    }
    printf("recorded %llu\n", (unsigned long long)writtenFrame());
    fflush(stdout);
    while (strcmp(end, "never") == 0)
        sleepMs(100);

    if (strcmp(end, "quit") == 0) {
        stopRecord();
        quit();
        say("quit");
    }
    if (dlclose(library) != 0)
        return kNotUnloaded;
    say("unloaded");
    return 0;
}
