// Tries the direct disc recorder by hand, on a real drive or on a file.
//   recorder_try                     lists the drives
//   recorder_try INDEX FILE          writes FILE as a closed data disc on drive INDEX
//   --add ADDRESS (repeatable, first) adds a drive address the scan does not list,
//                                     e.g. --add stdio:/tmp/disc.iso
// The steps go to full_log.csv in the current folder.
#include "core/FullLog.h"
#include "delivery/DiskRecorder.h"
#include "delivery/DriveList.h"

#include <libburn/libburn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> extras;
    int arg = 1;
    while (arg + 1 < argc && std::string(argv[arg]) == "--add") {
        extras.push_back(argv[arg + 1]);
        arg += 2;
    }
    DriveList::SetExtraAddresses(extras);

    FullLog* log = FullLog::GetInstance();
    log->Open("full_log.csv", 0);
    int status = 0;
    {
        DiskRecorder recorder;
        if (recorder.IsNull()) {
            std::fprintf(stderr, "libburn could not be started\n");
            FullLog::Release(true);
            return 1;
        }
        std::printf("GetRecorderCount: %d (0: no drive can write)\n", recorder.GetRecorderCount());
        DriveList drives;
        drives.Refresh();
        for (int i = 0; i < drives.Count(); ++i)
            std::printf("%d: %s  \"%s\"\n", i, drives.Address(i).c_str(), recorder.GetRecorderName(i).c_str());

        if (arg + 2 == argc) {
            int index = std::atoi(argv[arg]);
            if (!recorder.SelectRecorder(index)) {
                std::fprintf(stderr, "drive %d cannot be selected\n", index);
                status = 1;
            } else {
                burn::burn_source* data = burn::burn_file_source_new(argv[arg + 1], nullptr);
                if (!data) {
                    std::fprintf(stderr, "%s cannot be read\n", argv[arg + 1]);
                    status = 1;
                } else {
                    int platformResult = 0;
                    int result = recorder.Write(data, &platformResult);
                    burn::burn_source_free(data);
                    std::printf("result %d, libburn %d (0x%08x)\n", result, platformResult,
                                static_cast<unsigned>(platformResult));
                    status = result == 0 ? 0 : 1;
                }
            }
        } else if (arg != argc) {
            std::fprintf(stderr, "usage: %s [--add ADDRESS]... [INDEX FILE]\n", argv[0]);
            status = 2;
        }
    }
    FullLog::Release(true);
    return status;
}
