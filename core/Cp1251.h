#pragma once

#include <string>

// UTF-8 to Windows-1251 for the texts our files keep in that code page.
// Pure ASCII comes back unchanged; characters the code page lacks become '?'.
std::string ToCp1251(const std::string& utf8);
std::string FromCp1251(const std::string& cp1251);
