#pragma once

// Tests of what the demo's scripts do as root for an ordinary account: the
// account, and a fresh folder of the test's that the account may enter.

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

class AccountFolderTest : public ::testing::Test {
protected:
    // The account the scripts act for: one every Debian system has.
    static constexpr const char* kAccount = "nobody";

    // Skips the test (why: what only root does) when not run as root;
    // then root is /tmp/<name>-XXXXXX, mode 0755. A caller goes on only
    // when neither skipped nor failed.
    void SetUpAccountFolder(const char* why, const std::string& name)
    {
        if (geteuid() != 0)
            GTEST_SKIP() << why;
        const passwd* account = getpwnam(kAccount);
        ASSERT_NE(account, nullptr);
        uid = account->pw_uid;
        gid = account->pw_gid;
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::permissions(root, std::filesystem::perms(0755));
    }

    bool ReadyToGoOn() const { return !IsSkipped() && !HasFatalFailure(); }

    void TearDown() override
    {
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    uid_t uid = 0;
    gid_t gid = 0;
};
