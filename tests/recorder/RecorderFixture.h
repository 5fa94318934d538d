#pragma once

#include "core/FullLog.h"
#include "delivery/DriveList.h"

#include <gtest/gtest.h>
#include <libburn/libburn.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A temporary folder for "disc" files, the trace log opened on a file in it,
// and data to write. libburn's pseudo-drives stand in for optical drives:
//   "stdio:<file>"            a writable drive with a blank disc (the file)
//   "stdio:"                  a drive without a disc
//   "stdio:<missing>/<file>"  a drive that cannot be grabbed
class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        logPath = Path("full_log.csv");
        log = FullLog::GetInstance();
        log->Open(logPath, 0);
    }
    void TearDown() override
    {
        DriveList::SetExtraAddresses({});
        FullLog::Release(true);
    }

    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    std::string DiscAddress(const std::string& name = "disc.iso") const { return "stdio:" + Path(name); }
    std::string MissingFolderAddress() const { return "stdio:" + Path("no/such/folder/disc.iso"); }

    // A file of count bytes that differ from their neighbours.
    std::string MakeData(const std::string& name, size_t count)
    {
        std::string bytes(count, '\0');
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return bytes;
    }

    // The trace log's lines without their time stamps and clock.
    std::vector<std::string> LogLines()
    {
        log->Flush();
        std::ifstream in(logPath, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            size_t clock = line.find(" ;");
            size_t tag = line.find(';', clock + 2);
            lines.push_back(line.substr(tag + 1));
        }
        return lines;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    QTemporaryDir dir;
    std::string logPath;
    FullLog* log = nullptr;
};

// A libburn data source on a file, given back when the test ends.
class FileSource {
public:
    explicit FileSource(const std::string& path) : source(burn::burn_file_source_new(path.c_str(), nullptr)) {}
    ~FileSource()
    {
        if (source)
            burn::burn_source_free(source);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    burn::burn_source* get() const { return source; }

private:
    burn::burn_source* source;
};
