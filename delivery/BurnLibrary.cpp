#include "delivery/BurnLibrary.h"

#include <libburn/libburn.h>

#include <mutex>

namespace {

std::mutex libraryMutex;
unsigned users = 0;

// Messages below this are progress and debugging notes.
char kQueueSeverity[] = "SORRY";
// The recorder classes keep the reason of a failure for their caller, so
// libburn prints nothing of its own.
char kPrintSeverity[] = "NEVER";
char kPrintPrefix[] = "libburn : ";
char kAll[] = "ALL";
char kNever[] = "NEVER";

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

std::vector<BurnMessage> Take()
{
    std::vector<BurnMessage> messages;
    BurnMessage message;
    int osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    while (burn::burn_msgs_obtain(kAll, &message.errorNumber, text, &osErrno, severity) > 0) {
        message.text = text;
        burn::burn_text_to_sev(severity, &message.severity, 0);
        messages.push_back(message);
    }
    return messages;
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

} // namespace burn_messages
