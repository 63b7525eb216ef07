// The sound node's fixed-point values and parameter lookup.
#include "Source/g_audio_node.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioNode, FixedPointHasTheIntegerWordFirst) {
  struct Case {
    uint8_t bytes[4];
    float value;
  };
  // The high word is signed and the fraction is added to it: 0xFFFE is -2, and 0x8000 adds 0.5,
  // which makes -1.5. All the values are exact in binary.
  const Case cases[] = {
      {{0x01, 0x00, 0x00, 0x80}, 1.5f},    // 0x0001, 0x8000
      {{0xFF, 0xFF, 0x00, 0x00}, -1.0f},   // 0xFFFF, 0x0000
      {{0x0A, 0x00, 0x00, 0x40}, 10.25f},
      {{0xFE, 0xFF, 0x00, 0x80}, -1.5f},
  };
  for (const Case& c : cases) EXPECT_EQ(audio_Fixed1616(c.bytes), c.value);
}

TEST(AudioNode, FindTakesTheFirstRecordWithARequestedBit) {
  AUDIO_PARAM curve{AUDIO_PARAM_CURVE_X0, 0, {}, nullptr};
  // Heads the list and links to the curve, so finding the curve requires following the chain.
  AUDIO_PARAM vector{AUDIO_PARAM_VECTOR, 0, {0x02, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x00, 0x00, 0x80}, &curve};
  AUDIO_NODE node{};
  node.params = &vector;
  EXPECT_EQ(audio_ParamFind(&node, AUDIO_PARAM_VECTOR), &vector);
  // The curve carries one of the two bits asked for, and that is enough.
  EXPECT_EQ(audio_ParamFind(&node, AUDIO_PARAM_CURVE_X0 | AUDIO_PARAM_CURVE_Y0), &curve);
  EXPECT_EQ(audio_ParamFind(&node, AUDIO_PARAM_ENVELOPE), nullptr);
  EXPECT_EQ(audio_ParamFind(nullptr, AUDIO_PARAM_VECTOR), nullptr);
  float v[5];
  audio_ParamValues(&vector, v);
  EXPECT_EQ(v[0], 2.0f);
  // The fourth value starts at byte 12: 0x000C and 0x8000 give 12.5.
  EXPECT_EQ(v[3], 12.5f);  // the minimum distance
  node.sample = 3;
  node.categoryOffset = 200;
  EXPECT_EQ(audio_NodeSampleId(&node), 203u);
}

}  // namespace
