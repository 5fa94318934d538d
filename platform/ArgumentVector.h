#pragma once

#include <string>
#include <vector>

namespace platform {

// The argument vector of an exec call: the program, its arguments, then a
// null. Built before a fork, so the child only reads it.
class ArgumentVector {
public:
    ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
    {
        texts.reserve(arguments.size() + 1);
        texts.push_back(program);
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    const char* Program() const { return texts.front().c_str(); }
    char* const* Get() { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

} // namespace platform
