/*
 * Checks that a Session, made without the GuiTest fixture, reports Ok.
 */
#include <gtest/gtest.h>
#include "platform/gui/TestApi.h"
TEST(Smoke, Opens) { qel::gui::test::Session s; EXPECT_TRUE(s.Ok()); }
