#pragma once

#include <string>

namespace vd {

// What a script asks for: the picture of one file joined with the sound of
// another, written to a third.
struct JoinJob {
    std::string video;
    std::string audio;
    std::string output;
};

struct ScriptResult {
    bool ok = false;
    JoinJob job;
    int line = 0;      // where the error is, from 1; 0 for the script as a whole
    std::string error; // empty when ok
};

// Reads a script: one statement a line, blank lines and lines starting with
// "//" ignored, CR LF line ends accepted. Statements:
//   VirtualDub.Open("picture file");
//   VirtualDub.audio.SetSource("sound file");
//   VirtualDub.video.SetMode(0);   the picture is copied as it is
//   VirtualDub.audio.SetMode(1);   the sound is decoded and stored uncompressed
//   VirtualDub.SaveAVI("output file");
// Strings are double-quoted; inside them a backslash escapes a double quote
// or a backslash. Anything else is an error, and so is a script that does
// not open a picture and a sound before it saves.
ScriptResult ParseJoinScript(const std::string& text);

} // namespace vd
