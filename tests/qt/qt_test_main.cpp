// Qt backend tests run headless, inside one application object.
#include <gtest/gtest.h>

#include "tests/support/qt_offscreen.h"

int main(int argc, char** argv) {
  tarmolin::test::OffscreenApp app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
