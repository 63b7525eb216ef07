// The particle and skid-mark modules' tests: the engine started with a
// camera at the origin looking along +z, a display mode on the test display
// so that the modules can start, and helpers to read quads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/pfx/pfx.h"
#include "tests/support/EngineScene.h"

class ParticleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    drender_Exit();
  }
  void TearDown() override {
    pfx_Shutdown();
    drender_Exit();
    hostdd_TestReset();
    EngineTest::TearDown();
  }
  // Opens a 640 x 480 display mode.
  void OpenDisplay() {
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x15), 1u);
  }
};
