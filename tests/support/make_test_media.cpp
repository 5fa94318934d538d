// Renders the tests' camera stand-in once per build; the display tests copy it.

#include "support/TestMedia.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s camera.avi\n", argv[0]);
        return 2;
    }
    if (!kiosk::MakeCameraStandIn(argv[1])) {
        std::fprintf(stderr, "make_test_media: ffmpeg could not make %s\n", argv[1]);
        return 1;
    }
    return 0;
}
