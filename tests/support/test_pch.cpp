// Only the carrier of the tests' precompiled header (see ../CMakeLists.txt).
