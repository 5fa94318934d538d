#pragma once

// The media a kiosk is given at an installation, made small, for the window
// tests, the end-to-end walk and the benchmarks.

#include "join/MediaFixtures.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kiosk {

struct Media {
    std::string camera; // the camera's stand-in: green backdrop, two discs for heads
    std::string clip;   // a 640x480 clip
    std::string sound;  // its sound track
    std::string thumbnail;
};

// The camera's stand-in at path: four seconds of a green backdrop with two
// moving discs for heads. Rendering it pixel by pixel takes seconds of
// processor time, so the build renders it once (make_test_media) and the
// tests copy that file; false when ffmpeg fails.
inline bool MakeCameraStandIn(const std::string& path)
{
    const std::string heads = "lt(hypot(X-(170+60*sin(T)),Y-250),80)+lt(hypot(X-(470-60*sin(1.3*T)),Y-230),80)";
    return media::Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "color=c=0x28BE1E:s=640x480:r=25:d=4,format=rgb24,geq=r='if(" + heads
                                     + ",210,40)':g='if(" + heads + ",150,190)':b='if(" + heads + ",110,30)'",
                                 "-c:v", "mpeg4", "-q:v", "4", "file:" + path});
}

// The build's camera stand-in (MIRVELANTO_TEST_MEDIA names its folder)
// copied to path; when there is none, it is rendered there.
inline bool CopyOrMakeCameraStandIn(const std::string& path)
{
    if (const char* dir = std::getenv("MIRVELANTO_TEST_MEDIA")) {
        const std::filesystem::path made = std::filesystem::path(dir) / "camera.avi";
        std::error_code error;
        if (std::filesystem::is_regular_file(made, error)
            && std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing, error))
            return true;
    }
    return MakeCameraStandIn(path);
}

// Makes the media in folder; false (with the reason) when ffmpeg fails.
inline bool MakeMedia(const std::string& dir, double clipSeconds, Media& media, std::string& error)
{
    media.camera = dir + "/camera.avi";
    media.clip = dir + "/clip.avi";
    media.sound = dir + "/clip.wav";
    media.thumbnail = dir + "/clip.png";
    if (!CopyOrMakeCameraStandIn(media.camera)) {
        error = "ffmpeg could not make the camera stand-in";
        return false;
    }
    const std::string seconds = std::to_string(clipSeconds);
    const struct {
        std::vector<std::string> arguments;
        const char* what;
    } steps[] = {
        {{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x480:r=25:d=" + seconds, "-c:v",
          "mpeg4", "-q:v", "4", "file:" + media.clip},
         "clip"},
        {{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=" + seconds,
          "file:" + media.sound},
         "sound"},
        {{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x120:r=1:d=1", "-frames:v", "1",
          "file:" + media.thumbnail},
         "thumbnail"},
    };
    for (const auto& step : steps) {
        if (!media::Run("ffmpeg", step.arguments)) {
            error = std::string("ffmpeg could not make the ") + step.what;
            return false;
        }
    }
    return true;
}

} // namespace kiosk
