// A small plug-in for the loader tests: a decorated C name as the replay plug-ins export them,
// plain C names, a version record and resources (CMakeLists.txt).

#define PLUGIN_API extern "C" __attribute__((visibility("default")))

// '@' cannot stand in an ELF name, so "_play@20" is exported as "_play$20".
PLUGIN_API int play(int a, int b, int c, int d, int e) __asm__("_play$20");
PLUGIN_API int play(int a, int b, int c, int d, int e)
{
    return a + b + c + d + e;
}

PLUGIN_API int vtest_plugin_answer()
{
    return 42;
}

// An address inside the plug-in, for the look-ups by address.
PLUGIN_API const void* vtest_plugin_address()
{
    return reinterpret_cast<const void*>(&vtest_plugin_answer);
}
