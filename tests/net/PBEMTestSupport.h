// A fresh per-user folder for each play-by-email test.
#pragma once

#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "support/TestSupport.h"

class PBEMFolderTest : public ::testing::Test {
protected:
    void SetUp() override { qel::SetUserDataFolder(m_dir.Path()); }
    void TearDown() override { qel::SetUserDataFolder(qel::test::TestUserFolder()); }

    qel::test::TempDir m_dir;
};
