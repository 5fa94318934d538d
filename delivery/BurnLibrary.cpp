#include "delivery/BurnLibrary.h"

#include <libburn/libburn.h>

#include <mutex>
#include <thread>

namespace {

std::mutex libraryMutex;
unsigned users = 0;

// Notes are queued too, for the one that marks the end of a write thread
// (see AwaitNote); Take leaves them out.
char kQueueSeverity[] = "DEBUG";
// Failures start here; below are progress and debugging notes.
char kFailureSeverity[] = "SORRY";
// The recorder classes keep the reason of a failure for their caller, so
// libburn prints nothing of its own.
char kPrintSeverity[] = "NEVER";
char kPrintPrefix[] = "libburn : ";
char kAll[] = "ALL";
char kNever[] = "NEVER";

// How often the queue is looked at while a note is awaited.
constexpr std::chrono::milliseconds kNotePollInterval(10);

} // namespace

BurnLibrary::BurnLibrary() : ready(false)
{
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (users == 0) {
        if (!burn::burn_initialize())
            return;
        burn::burn_msgs_set_severities(kQueueSeverity, kPrintSeverity, kPrintPrefix);
    }
    ++users;
    ready = true;
}

BurnLibrary::~BurnLibrary()
{
    if (!ready)
        return;
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (--users == 0)
        burn::burn_finish();
}

namespace burn_messages {

void Clear()
{
    int errorNumber = 0;
    int osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    burn::burn_msgs_obtain(kNever, &errorNumber, text, &osErrno, severity);
}

namespace {

// The oldest queued message of at least minimumSeverity; the messages below
// it that were queued before it are dropped.
bool Obtain(char* minimumSeverity, BurnMessage& message)
{
    int osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    if (burn::burn_msgs_obtain(minimumSeverity, &message.errorNumber, text, &osErrno, severity) <= 0)
        return false;
    message.text = text;
    burn::burn_text_to_sev(severity, &message.severity, 0);
    return true;
}

bool IsFailure(const BurnMessage& message)
{
    int failure = 0;
    burn::burn_text_to_sev(kFailureSeverity, &failure, 0);
    return message.severity >= failure;
}

} // namespace

std::vector<BurnMessage> Take()
{
    std::vector<BurnMessage> messages;
    BurnMessage message;
    while (Obtain(kFailureSeverity, message))
        messages.push_back(message);
    return messages;
}

bool AwaitNote(int errorNumber, std::chrono::milliseconds limit, std::vector<BurnMessage>& failures)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        BurnMessage message;
        while (Obtain(kAll, message)) {
            if (message.errorNumber == errorNumber)
                return true;
            if (IsFailure(message))
                failures.push_back(message);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kNotePollInterval);
    }
}

int MostSevere(const std::vector<BurnMessage>& messages)
{
    const BurnMessage* worst = nullptr;
    for (const BurnMessage& message : messages) {
        if (!worst || message.severity > worst->severity)
            worst = &message;
    }
    return worst ? worst->errorNumber : kNoErrorNumber;
}

std::string Describe(const std::vector<BurnMessage>& messages)
{
    std::string text;
    for (const BurnMessage& message : messages) {
        char* severity = nullptr;
        if (!text.empty())
            text += "\n";
        if (burn::burn_sev_to_text(message.severity, &severity, 0) > 0 && severity)
            text += std::string(severity) + ": ";
        text += message.text;
    }
    return text;
}

} // namespace burn_messages
