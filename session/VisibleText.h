#pragma once

#include <cstddef>
#include <string>

// What a program writes, made fit to be shown on a terminal as text. A
// terminal acts on control characters and escape sequences: a program
// could set its title, move its cursor, or ask it a question whose answer
// the terminal then types into the input of whoever reads there next. So
// every control character but newline, tab and carriage return is shown
// in caret notation ("^[" for escape, "^?" for delete), and C1 controls
// (U+0080 to U+009F) and bytes that are not UTF-8 as "\xNN" for each byte
// (a terminal may read a lone byte 0x9B as a control too). UTF-8 text
// passes as it is, also when a character is split between two pieces.
class VisibleText {
public:
    // The piece as it may be shown. The start of a character whose rest
    // has not come yet is held for the next piece.
    std::string Take(const char* bytes, size_t length);
    // What is still held, at the end of the stream.
    std::string Flush();

private:
    std::string held;
};
