#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

// The one process-wide trace log. Components take it with GetInstance and
// give it back with Release; the main window opens it on "full_log.csv".
// Every line has eight ';'-terminated fields:
//   date.time ;clock;tag;first;second;text;value1;value2;\r\n
// Texts are given as UTF-8 and stored in Windows-1251.
//
// Lines collect in the write buffer and go to the file when it is nine
// tenths full, and besides no line waits there longer than about a second
// (of the installed platform clock): a crash, or the kiosk killed outright,
// loses at most the last second.
class FullLog {
public:
    // Code of a write failure inside Write, and of a failed Open.
    static constexpr int kWriteError = 4003;
    // The longest time a byte waits in the buffer.
    static constexpr std::chrono::milliseconds kFlushInterval{1000};

    static FullLog* GetInstance();
    // Gives back one reference; with force destroys the log at once,
    // voiding every reference still held.
    static void Release(bool force);
    static unsigned RefCount();

    // Opens fileName truncated, with a write buffer of bufferSize bytes
    // (0: unbuffered). Throws kWriteError when the file cannot be opened or
    // is not a regular file (a FIFO, a device), without waiting for a FIFO's
    // reader; the log then keeps writing to standard output.
    void Open(const std::string& fileName, int bufferSize);
    // Writes to an already open stream from now on, as Open does with its
    // file; the log closes it when it goes. With a buffer, a thread of the
    // log's own writes out what has waited for kFlushInterval.
    void OpenStream(FILE* stream, int bufferSize);

    // Hands the pending bytes to the stream and flushes it.
    bool Flush();
    void Write(const char* data, unsigned length);

    static std::string TimeStamp();

    void AddLine(const std::string& tag, int firstNumber, int secondNumber, const std::string& text);
    void AddLine(const std::string& tag, int firstNumber, int secondNumber, const std::string& text,
                 int firstValue);
    void AddLine(const std::string& tag, int firstNumber, int secondNumber, const std::string& text,
                 int firstValue, int secondValue);
    void AddLine(const std::string& tag, int firstNumber, int secondNumber, const std::string& text,
                 double firstValue);

    FullLog(const FullLog&) = delete;
    FullLog& operator=(const FullLog&) = delete;

private:
    FullLog();
    ~FullLog();

    void WriteLocked(const char* data, unsigned length);
    // The flushing thread: writes the buffer out when its oldest byte is due.
    void FlushWhenDue();
    void AddFormattedLine(const std::string& tag, int firstNumber, int secondNumber,
                          const std::string& text, const std::string& values);
    void CloseFile();

    FILE* file;
    char* buffer = nullptr;
    unsigned capacity = 0;
    unsigned used = 0;
    std::recursive_mutex mutex;
    // Guarded by mutex: whether bytes are pending and since when.
    bool pendingTimed = false;
    uint32_t pendingSince = 0; // platform::NowMs()
    bool stopping = false;
    std::condition_variable_any flushWake;
    std::thread flusher;
};
