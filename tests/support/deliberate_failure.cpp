// A Windows test that fails when asked to, and only then: the run of the
// Windows tests inside the emulated machine must report such a failure to
// the host as a failure, with the test's output (failure-reaches-host.sh).
#include <cstdio>
#include <cstdlib>

int main()
{
    const char* token = std::getenv("VORTAFEN_DELIBERATE_FAILURE");
    if (token != nullptr && *token != '\0') {
        std::printf("deliberate failure %s\n", token);
        return 1;
    }
    std::printf("no failure was asked for\n");
    return 0;
}
