#pragma once

#include <chrono>
#include <string>
#include <vector>

// libburn is one library per process: it is started once, its drives can be
// acquired once, and its messages go to one queue. Every recorder object
// holds a BurnLibrary for as long as it lives; the first one starts libburn,
// the last one shuts it down.
class BurnLibrary {
public:
    BurnLibrary();
    ~BurnLibrary();
    BurnLibrary(const BurnLibrary&) = delete;
    BurnLibrary& operator=(const BurnLibrary&) = delete;

    // False when libburn could not be started; nothing else may be called then.
    bool IsReady() const { return ready; }

private:
    bool ready;
};

// What libburn said about a failed call. libburn reports the reason of a
// failure only as queued messages, each with its own error number.
struct BurnMessage {
    int errorNumber = 0;
    int severity = 0;
    std::string text;
};

namespace burn_messages {

// The value of a failure that libburn gave no error number for.
constexpr int kNoErrorNumber = -1;
// libburn's note (severity DEBUG) "Write thread on drive N ended": the last
// thing a write thread does before it is gone.
constexpr int kWriteThreadEnded = 0x00020178;

// Drops what is queued, so that the next Take sees only the messages of
// the call that follows.
void Clear();

// The failure messages (severity SORRY and above) queued since Clear, oldest
// first.
std::vector<BurnMessage> Take();

// Waits until libburn queues the message errorNumber, at most for limit.
// The failure messages queued before it are taken into failures, oldest
// first. True when the message came.
bool AwaitNote(int errorNumber, std::chrono::milliseconds limit, std::vector<BurnMessage>& failures);

// The error number of the most severe of the messages (the oldest of equally
// severe ones), or kNoErrorNumber when there are none.
int MostSevere(const std::vector<BurnMessage>& messages);

// The messages for a person to read: one line each, "SEVERITY: text", oldest
// first; empty when there are none.
std::string Describe(const std::vector<BurnMessage>& messages);

} // namespace burn_messages
