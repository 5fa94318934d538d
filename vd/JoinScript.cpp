/*
 * Parses a join script line by line into a JoinJob. Each line that is not blank or a comment holds
 * exactly one statement; LineReader turns it into a dotted name with string or number arguments,
 * and ScriptState applies it in order. Any reading or applying error is thrown as ScriptError;
 * ParseJoinScript catches the first, records its line number and message, and stops. The picture
 * and sound files must each be set once before SaveAVI, which must come last; a script without
 * SaveAVI fails with no line recorded.
 */
#include "vd/JoinScript.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vd {

namespace {

// isString tells which of text and number holds the value.
struct Argument {
    bool isString = false;
    std::string text;
    long number = 0;
};

struct Statement {
    std::string name;
    std::vector<Argument> arguments;
};

// Its own type so the catch in ParseJoinScript takes script errors only; other exceptions pass
// through.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one statement of the form  Name.Path(arg, ...);  from one line.
class LineReader {
public:
    // Keeps a reference, so the text must outlive the reader; ParseJoinScript holds it in a local
    // for that.
    explicit LineReader(const std::string& text) : line(text) {}

    Statement ReadStatement()
    {
        Statement statement;
        statement.name = ReadName();
        SkipBlanks();
        Expect('(');
        SkipBlanks();
        // An empty list such as Open(); is read with no arguments; a trailing comma fails, since
        // an argument must follow each ','.
        if (!Accept(')')) {
            for (;;) {
                statement.arguments.push_back(ReadArgument());
                SkipBlanks();
                if (Accept(')'))
                    break;
                Expect(',');
                SkipBlanks();
            }
        }
        SkipBlanks();
        Expect(';');
        SkipBlanks();
        // Only blanks may follow the ';', so a trailing '//' comment is rejected too.
        if (pos != line.size())
            throw ScriptError("unexpected text after ';'");
        return statement;
    }

private:
    // The cast keeps bytes above 127 from reaching isalpha as negative values, which is undefined.
    static bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IsNameChar(char c) { return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

    void SkipBlanks()
    {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
    }

    bool Accept(char c)
    {
        if (pos < line.size() && line[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    void Expect(char c)
    {
        if (!Accept(c))
            throw ScriptError(std::string("expected '") + c + "'");
    }

    // Each dot-separated part must start with a letter or underscore, so a trailing dot or 'a..b'
    // throws.
    std::string ReadName()
    {
        const size_t start = pos;
        for (;;) {
            if (pos >= line.size() || !IsNameStart(line[pos]))
                throw ScriptError("expected a statement name");
            while (pos < line.size() && IsNameChar(line[pos]))
                ++pos;
            if (!Accept('.'))
                break;
        }
        return line.substr(start, pos - start);
    }

    Argument ReadArgument()
    {
        Argument argument;
        if (Accept('"')) {
            argument.isString = true;
            argument.text = ReadStringBody();
            return argument;
        }
        const size_t start = pos;
        Accept('-');
        const size_t digits = pos;
        while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])))
            ++pos;
        if (pos == digits)
            throw ScriptError("expected a string or a number");
        // A bare '-' or '+5' is rejected above; strtol saturates on overflow, giving a value the
        // mode checks reject.
        argument.number = std::strtol(line.substr(start, pos - start).c_str(), nullptr, 10);
        return argument;
    }

    // Only a doubled backslash or a backslash before a quote is an escape, so Windows paths need
    // doubled backslashes; bytes from 0x80 up, as in UTF-8, pass unchanged.
    std::string ReadStringBody()
    {
        std::string text;
        for (;;) {
            if (pos >= line.size())
                throw ScriptError("unterminated string");
            const char c = line[pos++];
            if (c == '"')
                return text;
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                throw ScriptError("control character in a string");
            if (c != '\\') {
                text += c;
                continue;
            }
            if (pos >= line.size())
                throw ScriptError("unterminated string");
            const char escaped = line[pos++];
            if (escaped != '\\' && escaped != '"')
                throw ScriptError(std::string("unknown escape '\\") + escaped + "'");
            text += escaped;
        }
    }

    const std::string& line;
    size_t pos = 0;
};

const std::string& OnlyString(const Statement& statement)
{
    if (statement.arguments.size() != 1 || !statement.arguments[0].isString)
        throw ScriptError(statement.name + " takes one string");
    // An empty name is refused so that an empty job field always means not yet set, which SetOnce
    // and SaveAVI rely on.
    if (statement.arguments[0].text.empty())
        throw ScriptError(statement.name + ": empty file name");
    return statement.arguments[0].text;
}

long OnlyNumber(const Statement& statement)
{
    if (statement.arguments.size() != 1 || statement.arguments[0].isString)
        throw ScriptError(statement.name + " takes one number");
    return statement.arguments[0].number;
}

// Carries out the statements in order, so that a save sees what was set
// before it.
class ScriptState {
public:
    void Apply(const Statement& statement)
    {
        // Once SaveAVI succeeds every further statement fails, keeping the save last.
        if (saved)
            throw ScriptError("nothing may follow SaveAVI");
        const std::string& name = statement.name;
        if (name == "VirtualDub.Open") {
            SetOnce(job.video, OnlyString(statement), "the picture file");
        } else if (name == "VirtualDub.audio.SetSource") {
            SetOnce(job.audio, OnlyString(statement), "the sound file");
        } else if (name == "VirtualDub.video.SetMode") {
            // Modes are checked, not stored: only one mode of each is accepted.
            if (OnlyNumber(statement) != 0)
                throw ScriptError("only video mode 0 (copy the picture as it is) is supported");
        } else if (name == "VirtualDub.audio.SetMode") {
            if (OnlyNumber(statement) != 1)
                throw ScriptError("only audio mode 1 (uncompressed sound) is supported");
        } else if (name == "VirtualDub.SaveAVI") {
            // The argument is checked before the inputs, so SaveAVI(1) reports the wrong argument
            // even with no picture open.
            const std::string& output = OnlyString(statement);
            if (job.video.empty())
                throw ScriptError("SaveAVI before a picture file was opened");
            if (job.audio.empty())
                throw ScriptError("SaveAVI before a sound file was set");
            job.output = output;
            saved = true;
        } else {
            throw ScriptError("unknown statement " + name);
        }
    }

    bool Saved() const { return saved; }
    const JoinJob& Job() const { return job; }

private:
    static void SetOnce(std::string& field, const std::string& value, const char* what)
    {
        if (!field.empty())
            throw ScriptError(std::string(what) + " is given twice");
        field = value;
    }

    JoinJob job;
    bool saved = false;
};

bool IsBlankOrComment(const std::string& line)
{
    // Only a line whose first non-blank characters are '//' counts; a line of a single '/' is not
    // a comment and fails as a statement.
    size_t pos = line.find_first_not_of(" \t");
    return pos == std::string::npos || line.compare(pos, 2, "//") == 0;
}

} // namespace

ScriptResult ParseJoinScript(const std::string& text)
{
    ScriptResult result;
    ScriptState state;
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        // A last line without '\n' is still read, and text ending in '\n' gives no extra empty
        // line.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank and comment lines are counted too, so errors report the line an editor shows.
        ++lineNumber;
        // One trailing '\r' is removed so CRLF scripts parse like LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (IsBlankOrComment(line))
            continue;
        try {
            // Never npos here, since blank lines were skipped above.
            const size_t indent = line.find_first_not_of(" \t");
            const std::string statementText = line.substr(indent);
            LineReader reader(statementText);
            state.Apply(reader.ReadStatement());
        } catch (const ScriptError& e) {
            result.line = lineNumber;
            result.error = e.what();
            return result;
        }
    }
    if (!state.Saved()) {
        result.error = "the script never saves: SaveAVI is missing";
        return result;
    }
    result.ok = true;
    result.job = state.Job();
    return result;
}

} // namespace vd
