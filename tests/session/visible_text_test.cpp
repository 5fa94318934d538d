#include "session/VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Shown(const std::string& bytes)
{
    VisibleText text;
    std::string shown = text.Take(bytes.data(), bytes.size());
    return shown + text.Flush();
}

TEST(VisibleTextTest, ControlsShowAndTextPasses)
{
    const struct {
        const char* written;
        const char* shown;
    } cases[] = {
        // What a program could make a terminal do: set its title, ask it
        // for the cursor's place (answered as if typed), ring, erase.
        {"\033]0;title\007\033[6n", "^[]0;title^G^[[6n"},
        {"a\bb\x7f", "a^Hb^?"},
        {"line\r\n\tnext\n", "line\r\n\tnext\n"},
        {"Привет, мир — ok\n", "Привет, мир — ok\n"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // C1 controls, as UTF-8 and as lone bytes (a CSI either way to some
        // terminals), and bytes that are no UTF-8: Windows-1251 text, an
        // overlong form, a surrogate, a cut character.
        {"\xC2\x9B" "2J", "\\xc2\\x9b2J"},
        {"\x9B" "2J", "\\x9b2J"},
        {"\xCF\xF0\xE8", "\\xcf\\xf0\\xe8"},
        {"\xC0\xAF \xED\xA0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
        {"\xD0", "\\xd0"},
        {"\xE2\x80" "x", "\\xe2\\x80x"},
    };
    for (const auto& example : cases)
        EXPECT_EQ(Shown(example.written), example.shown) << example.written;
}

TEST(VisibleTextTest, ACharacterSplitBetweenPiecesPassesWhole)
{
    const std::string text = "ж€😀";
    for (size_t cut = 1; cut < text.size(); ++cut) {
        VisibleText visible;
        std::string shown = visible.Take(text.data(), cut);
        shown += visible.Take(text.data() + cut, text.size() - cut);
        shown += visible.Flush();
        EXPECT_EQ(shown, text) << "cut after byte " << cut;
    }
}

} // namespace
