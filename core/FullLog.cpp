#include "core/FullLog.h"

#include "core/Cp1251.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex instanceMutex;
FullLog* instance = nullptr;
unsigned refCount = 0;

// Five most significant decimal digits, rounded, without sign or point.
std::string SignificantDigits(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4e", std::fabs(value));
    std::string digits;
    for (const char* p = text; *p && *p != 'e'; ++p) {
        if (*p != '.')
            digits += *p;
    }
    return digits;
}

} // namespace

FullLog::FullLog() : file(stdout) {}

FullLog::~FullLog()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        stopping = true;
    }
    flushWake.notify_all();
    if (flusher.joinable())
        flusher.join();
    Flush();
    CloseFile();
    delete[] buffer;
}

FullLog* FullLog::GetInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!instance)
        instance = new FullLog();
    ++refCount;
    return instance;
}

void FullLog::Release(bool force)
{
    FullLog* doomed = nullptr;
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        if (force) {
            doomed = instance;
            instance = nullptr;
            refCount = 0;
        } else if (refCount > 0 && --refCount == 0) {
            doomed = instance;
            instance = nullptr;
        }
    }
    delete doomed;
}

unsigned FullLog::RefCount()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    return refCount;
}

void FullLog::Open(const std::string& fileName, int bufferSize)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Flush();
    // Close-on-exec: no program the kiosk starts may write into its log or
    // hold it open. Not waiting: a FIFO in the log's place would hold the
    // start in open until a reader came. Only a regular file is kept, and
    // truncated only once it is known to be one.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        throw kWriteError; // the log stays on its current stream
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    FILE* opened = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0
        && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && ::ftruncate(fd, 0) == 0)
        opened = ::fdopen(fd, "wb");
    if (!opened) {
        ::close(fd);
        throw kWriteError;
    }
    OpenStream(opened, bufferSize);
}

void FullLog::OpenStream(FILE* stream, int bufferSize)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Flush();
    CloseFile();
    file = stream;
    // Our own buffer decides when bytes go out; the stream must not hold
    // any back, or a failed write could not be told apart from a kept one.
    std::setvbuf(file, nullptr, _IONBF, 0);
    delete[] buffer;
    buffer = nullptr;
    capacity = bufferSize > 0 ? static_cast<unsigned>(bufferSize) : 0;
    if (capacity > 0)
        buffer = new char[capacity];
    used = 0;
    pendingTimed = false;
    // No writer can be relied on to come back in time (the window's thread
    // may be blocked for half a minute in a join): a thread of the log's
    // own keeps it timely.
    if (capacity > 0 && !flusher.joinable()) {
        try {
            flusher = std::thread(&FullLog::FlushWhenDue, this);
        } catch (const std::system_error&) {
            // Without it the buffer still goes out when nine tenths full.
        }
    }
}

void FullLog::FlushWhenDue()
{
    std::unique_lock<std::recursive_mutex> lock(mutex);
    while (!stopping) {
        if (!pendingTimed) {
            flushWake.wait(lock);
            continue;
        }
        // Timed by the installed clock, as everything that paces work is, so
        // that a test can hold the flush back or let it come. Waits are real
        // time and no longer than the interval: a clock set by hand is read
        // again at least that often.
        const int32_t interval = static_cast<int32_t>(kFlushInterval.count());
        const int32_t waited = platform::ElapsedMs(pendingSince, platform::NowMs());
        if (waited < interval) {
            flushWake.wait_for(lock, std::chrono::milliseconds(std::min(interval - waited, interval)));
            continue;
        }
        // A stream that takes nothing now is tried again a while later.
        if (!Flush())
            pendingSince = platform::NowMs();
    }
}

void FullLog::CloseFile()
{
    if (file && file != stdout)
        std::fclose(file);
    file = stdout;
}

bool FullLog::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (used > 0) {
        const size_t written = std::fwrite(buffer, 1, used, file);
        if (written < used) {
            // Keep only what did not go out, so nothing is written twice.
            std::memmove(buffer, buffer + written, used - written);
            used -= static_cast<unsigned>(written);
            std::clearerr(file);
            return false;
        }
    }
    used = 0;
    pendingTimed = false;
    return std::fflush(file) == 0;
}

void FullLog::Write(const char* data, unsigned length)
{
    std::unique_lock<std::recursive_mutex> lock(mutex, std::defer_lock);
    try {
        lock.lock();
    } catch (...) {
        return;
    }
    try {
        WriteLocked(data, length);
    } catch (...) {
        // A failed write loses (part of) its line and is reported nowhere.
    }
    // The first byte into an empty buffer starts the clock of the flusher;
    // later ones only join it, so the flusher wakes once a second at most.
    if (used > 0 && !pendingTimed) {
        pendingTimed = true;
        pendingSince = platform::NowMs();
        flushWake.notify_one();
    }
}

void FullLog::WriteLocked(const char* data, unsigned length)
{
    if (capacity == 0) {
        const size_t written = std::fwrite(data, 1, length, file);
        if (written != length || !Flush())
            throw kWriteError;
        return;
    }

    if (uint64_t{used} + length > capacity) {
        const unsigned head = capacity - used;
        std::memcpy(buffer + used, data, head);
        used = capacity;
        if (!Flush())
            throw kWriteError;
        const unsigned rest = length - head;
        if (rest <= capacity) {
            std::memcpy(buffer, data + head, rest);
            used = rest;
        } else if (std::fwrite(data + head, 1, rest, file) != rest) {
            throw kWriteError;
        }
    } else {
        std::memcpy(buffer + used, data, length);
        used += length;
    }

    if (static_cast<double>(used) > 0.9 * static_cast<double>(capacity) && !Flush())
        throw kWriteError;
}

std::string FullLog::TimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d.%H:%M:%S", &local);
    std::string stamp(text, length);
    stamp += " ;";
    stamp += std::to_string(static_cast<int32_t>(platform::NowMs()));
    return stamp;
}

void FullLog::AddFormattedLine(const std::string& tag, int firstNumber, int secondNumber,
                               const std::string& text, const std::string& values)
{
    std::string line = TimeStamp();
    line += ';';
    line += tag;
    line += ';';
    line += std::to_string(firstNumber);
    line += ';';
    line += std::to_string(secondNumber);
    line += ';';
    line += text;
    line += ';';
    line += values;
    line += "\r\n";
    const std::string stored = ToCp1251(line);
    Write(stored.data(), static_cast<unsigned>(stored.size()));
}

void FullLog::AddLine(const std::string& tag, int firstNumber, int secondNumber, const std::string& text)
{
    AddFormattedLine(tag, firstNumber, secondNumber, text, ";;");
}

void FullLog::AddLine(const std::string& tag, int firstNumber, int secondNumber, const std::string& text,
                      int firstValue)
{
    AddFormattedLine(tag, firstNumber, secondNumber, text, std::to_string(firstValue) + ";;");
}

void FullLog::AddLine(const std::string& tag, int firstNumber, int secondNumber, const std::string& text,
                      int firstValue, int secondValue)
{
    AddFormattedLine(tag, firstNumber, secondNumber, text,
                     std::to_string(firstValue) + ";" + std::to_string(secondValue) + ";");
}

void FullLog::AddLine(const std::string& tag, int firstNumber, int secondNumber, const std::string& text,
                      double firstValue)
{
    AddFormattedLine(tag, firstNumber, secondNumber, text, SignificantDigits(firstValue) + ";;");
}
