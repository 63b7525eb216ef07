// Build step "effects": the particle and skid-mark textures in "Data\Fx\",
// drawn procedurally with alpha: smoke and dust puffs, gravel, mud and snow
// chunks, snow clouds, sparks, the backfire flame, champagne drops and the
// tyre marks on tarmac, gravel and snow; the lens flares of the sun and the
// car lights, snow flakes, and the cars' environment, window and dirt maps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "PC/Source/Draw/Image.h"
#include "tools/databuild/DataBuild.h"

namespace {

struct Rgb {
  float r, g, b;
};

// A texture being drawn: w x h pixels of B, G, R, A.
struct Sprite {
  uint32_t w, h;
  std::vector<uint8_t> px;
  Sprite(uint32_t width, uint32_t height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}
  void put(uint32_t x, uint32_t y, Rgb c, float alpha) {
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    p[0] = byte(c.b), p[1] = byte(c.g), p[2] = byte(c.r), p[3] = byte(alpha * 255.0f);
  }
  // Alpha-over: a with its alpha over what is there.
  void over(uint32_t x, uint32_t y, Rgb c, float alpha) {
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    const float a0 = p[3] / 255.0f;
    const float a = alpha + a0 * (1.0f - alpha);
    if (a <= 0.0f) return;
    auto blend = [&](float src, uint8_t dst) { return (src * alpha + dst * a0 * (1.0f - alpha)) / a; };
    put(x, y, {blend(c.r, p[2]), blend(c.g, p[1]), blend(c.b, p[0])}, a);
  }
};

// Smooth value noise on a grid of cells, in 0..1, tiling over the sprite.
struct Noise {
  int cells;
  std::vector<float> v;
  Noise(int n, DATABUILD_RANDOM* random) : cells(n), v(size_t(n) * n) {
    for (float& f : v) f = random->Range(0.0f, 1.0f);
  }
  float at(float x, float y) const {
    const float fx = x * cells, fy = y * cells;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0, ty = fy - y0;
    auto g = [&](int i, int j) { return v[size_t(((j % cells) + cells) % cells) * cells + ((i % cells) + cells) % cells]; };
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = g(x0, y0) + (g(x0 + 1, y0) - g(x0, y0)) * sx;
    const float b = g(x0, y0 + 1) + (g(x0 + 1, y0 + 1) - g(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
  }
};

// A soft round puff: alpha falls off from the centre and is broken up by
// two octaves of noise, so that overlapping particles read as a cloud.
void puff(Sprite* s, Rgb colour, float density, DATABUILD_RANDOM* random) {
  const Noise coarse(4, random), fine(9, random);
  const float c = (s->w - 1) / 2.0f;
  for (uint32_t y = 0; y < s->h; ++y)
    for (uint32_t x = 0; x < s->w; ++x) {
      const float u = x / float(s->w), v = y / float(s->h);
      const float d = std::hypot(x - c, y - c) / c;
      const float n = 0.65f * coarse.at(u, v) + 0.35f * fine.at(u, v);
      const float falloff = std::max(0.0f, 1.0f - d * d) * (0.45f + 0.75f * n);
      const float shade = 0.85f + 0.3f * n;
      s->put(x, y, {colour.r * shade, colour.g * shade, colour.b * shade},
             std::min(1.0f, falloff * density));
    }
}

// Scattered chunks (gravel, mud, snow lumps): small hard-edged blobs with a
// lit side, transparent between them.
void chunks(Sprite* s, Rgb colour, int count, float size, DATABUILD_RANDOM* random) {
  for (int i = 0; i < count; ++i) {
    const float cx = random->Range(0.15f, 0.85f) * s->w, cy = random->Range(0.15f, 0.85f) * s->h;
    const float r = size * random->Range(0.6f, 1.2f) * s->w;
    const float tone = random->Range(0.7f, 1.15f);
    for (uint32_t y = 0; y < s->h; ++y)
      for (uint32_t x = 0; x < s->w; ++x) {
        const float dx = (x - cx) / r, dy = (y - cy) / r;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > 1.0f) continue;
        const float light = tone * (1.0f - 0.35f * (dx + dy) * 0.5f);
        s->over(x, y, {colour.r * light, colour.g * light, colour.b * light},
                std::min(1.0f, (1.0f - d) * 4.0f));
      }
  }
}

// A glowing point: a white-hot core inside a coloured halo.
void glow(Sprite* s, Rgb core, Rgb halo, float stretch) {
  const float c = (s->w - 1) / 2.0f;
  for (uint32_t y = 0; y < s->h; ++y)
    for (uint32_t x = 0; x < s->w; ++x) {
      const float dx = (x - c) / c, dy = (y - c) / c * stretch;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= 1.0f) continue;
      const float t = std::pow(1.0f - d, 2.2f);
      const float hot = std::pow(1.0f - d, 6.0f);
      // The colour fades with the alpha too: glows are also drawn added to
      // the screen, where only the colour counts.
      s->put(x, y,
             {(halo.r + (core.r - halo.r) * hot) * t, (halo.g + (core.g - halo.g) * hot) * t,
              (halo.b + (core.b - halo.b) * hot) * t},
             t);
    }
}

// A tyre mark: across the mark (u) the tread's grooves, along it (v) a
// little wear; alpha is the rubber (or the pressed surface) laid down.
void tyreMark(Sprite* s, Rgb colour, float strength, DATABUILD_RANDOM* random) {
  const Noise wear(8, random);
  for (uint32_t y = 0; y < s->h; ++y)
    for (uint32_t x = 0; x < s->w; ++x) {
      const float u = (x + 0.5f) / s->w, v = (y + 0.5f) / s->h;
      const float edge = std::min(1.0f, std::min(u, 1.0f - u) * 8.0f);
      const float groove = (static_cast<int>(u * 10.0f) % 3 == 1) ? 0.45f : 1.0f;
      const float blocks = (static_cast<int>(v * 12.0f + (u > 0.5f ? 0.5f : 0.0f)) % 2) ? 0.85f : 1.0f;
      const float w = 0.7f + 0.3f * wear.at(u, v);
      s->put(x, y, colour, std::min(1.0f, strength * edge * groove * blocks * w));
    }
}

// A lens-flare ring: a soft bright band at radius r, clear inside and out.
void ring(Sprite* s, Rgb colour, float radius) {
  const float c = (s->w - 1) / 2.0f;
  for (uint32_t y = 0; y < s->h; ++y)
    for (uint32_t x = 0; x < s->w; ++x) {
      const float d = std::hypot(x - c, y - c) / c;
      const float band = std::exp(-std::pow((d - radius) / 0.09f, 2.0f));
      const float core = 0.25f * std::max(0.0f, 1.0f - d / radius);
      const float a = std::min(1.0f, band + core * core);
      s->put(x, y, {colour.r * a, colour.g * a, colour.b * a}, a);
    }
}

// The car paint's environment map: sky above a bright horizon, the ground
// below it, a few soft clouds and a dark tree line.
void environment(Sprite* s, DATABUILD_RANDOM* random) {
  const Noise clouds(6, random), trees(16, random);
  for (uint32_t y = 0; y < s->h; ++y)
    for (uint32_t x = 0; x < s->w; ++x) {
      const float u = x / float(s->w), v = y / float(s->h);
      Rgb c;
      // Its alpha is the gloss: the paint shows through, the bright sky and
      // the clouds reflect more than the ground.
      float gloss = 0.22f;
      if (v < 0.5f) {
        const float t = v / 0.5f;
        gloss = 0.42f - 0.12f * t;
        c = {70 + 150 * t, 120 + 110 * t, 200 + 45 * t};
        const float n = clouds.at(u, v * 2.0f);
        if (n > 0.55f) {
          const float k = std::min(1.0f, (n - 0.55f) * 4.0f);
          c = {c.r + (245 - c.r) * k, c.g + (245 - c.g) * k, c.b + (250 - c.b) * k};
          gloss += 0.15f * k;
        }
        const float tree = 0.42f + 0.06f * trees.at(u, 0.5f);
        if (v > tree) c = {40, 55, 40}, gloss = 0.12f;
      } else {
        const float t = (v - 0.5f) / 0.5f;
        c = {110 - 50 * t, 105 - 50 * t, 95 - 45 * t};
        gloss = 0.12f;
      }
      s->put(x, y, c, gloss);
    }
}

// Window glass: dark tinted, with a diagonal sheen.
void window(Sprite* s) {
  for (uint32_t y = 0; y < s->h; ++y)
    for (uint32_t x = 0; x < s->w; ++x) {
      const float u = x / float(s->w), v = y / float(s->h);
      const float sheen = std::exp(-std::pow((u + v - 0.8f) / 0.12f, 2.0f));
      s->put(x, y, {30 + 160 * sheen, 38 + 160 * sheen, 48 + 160 * sheen}, 0.75f + 0.2f * sheen);
    }
}

// Crashed glass: white cracks running out from a few impact points.
void cracked(Sprite* s, DATABUILD_RANDOM* random) {
  window(s);
  for (int hit = 0; hit < 3; ++hit) {
    const float cx = random->Range(0.2f, 0.8f) * s->w, cy = random->Range(0.2f, 0.8f) * s->h;
    for (int crack = 0; crack < 9; ++crack) {
      float a = random->Range(0.0f, 6.2831853f), x = cx, y = cy;
      const int steps = static_cast<int>(random->Range(10.0f, 40.0f));
      for (int k = 0; k < steps; ++k) {
        a += random->Range(-0.35f, 0.35f);
        x += std::cos(a), y += std::sin(a);
        if (x < 0 || y < 0 || x >= s->w || y >= s->h) break;
        s->put(uint32_t(x), uint32_t(y), {225, 230, 235}, 0.95f);
      }
    }
  }
}

// Dirt on the paint: splashes thicker towards the bottom of the map.
void dirt(Sprite* s, Rgb colour, DATABUILD_RANDOM* random) {
  const Noise coarse(5, random), fine(17, random);
  for (uint32_t y = 0; y < s->h; ++y)
    for (uint32_t x = 0; x < s->w; ++x) {
      const float u = x / float(s->w), v = y / float(s->h);
      const float n = 0.6f * coarse.at(u, v) + 0.4f * fine.at(u, v);
      const float a = std::clamp((n - 0.35f) * 2.5f + 0.4f * v, 0.0f, 1.0f);
      const float shade = 0.8f + 0.4f * fine.at(v, u);
      s->put(x, y, {colour.r * shade, colour.g * shade, colour.b * shade}, a);
    }
}

// A snow flake: a soft white dot with a few points.
void flake(Sprite* s) {
  const float c = (s->w - 1) / 2.0f;
  for (uint32_t y = 0; y < s->h; ++y)
    for (uint32_t x = 0; x < s->w; ++x) {
      const float dx = (x - c) / c, dy = (y - c) / c;
      const float d = std::sqrt(dx * dx + dy * dy);
      const float arms = std::pow(std::fabs(std::cos(3.0f * std::atan2(dy, dx))), 8.0f);
      const float a = std::max(0.0f, 1.0f - d * 1.6f) + 0.6f * arms * std::max(0.0f, 1.0f - d);
      const float k = std::min(1.0f, a);
      s->put(x, y, {250 * k, 252 * k, 255 * k}, k);
    }
}

struct FxTexture {
  const char* name;
  enum Kind { kPuff, kChunks, kGlow, kTyre, kRing, kEnv, kWindow, kCracked, kDirt, kFlake } kind;
  Rgb colour;
  float a, b;                // density | count, size | stretch | strength
  uint32_t size;
};

// Surface particles by location, the car effects and the skid marks.
const FxTexture kTextures[] = {
    {"asphalt_smoke", FxTexture::kPuff, {215, 215, 220}, 0.9f, 0, 64},
    {"engine_smoke", FxTexture::kPuff, {90, 90, 96}, 0.8f, 0, 64},
    {"smoke", FxTexture::kPuff, {205, 205, 210}, 0.9f, 0, 64},
    {"ind_smoke", FxTexture::kPuff, {190, 160, 120}, 0.8f, 0, 64},
    {"ita_smoke", FxTexture::kPuff, {205, 190, 160}, 0.8f, 0, 64},
    {"usa_smoke", FxTexture::kPuff, {215, 170, 120}, 0.85f, 0, 64},
    {"usa_smoke_dark", FxTexture::kPuff, {150, 110, 80}, 0.85f, 0, 64},
    {"can_smoke", FxTexture::kPuff, {150, 130, 115}, 0.8f, 0, 64},
    {"swe_bigsnowcloud", FxTexture::kPuff, {240, 244, 252}, 0.85f, 0, 64},
    {"swe_bigsnowcloudchunky", FxTexture::kPuff, {232, 238, 250}, 1.1f, 0, 64},
    {"eng_gravel", FxTexture::kChunks, {120, 105, 90}, 9, 0.07f, 32},
    {"eng_gravel2", FxTexture::kChunks, {105, 95, 85}, 14, 0.05f, 32},
    {"eng_grass", FxTexture::kChunks, {70, 110, 45}, 10, 0.06f, 32},
    {"ind_mud", FxTexture::kChunks, {95, 70, 45}, 8, 0.08f, 32},
    {"ind_mud2", FxTexture::kChunks, {85, 62, 40}, 12, 0.06f, 32},
    {"ind_grass", FxTexture::kChunks, {60, 120, 40}, 10, 0.06f, 32},
    {"ind_gravel", FxTexture::kChunks, {150, 120, 90}, 10, 0.06f, 32},
    {"ita_grass", FxTexture::kChunks, {95, 115, 55}, 10, 0.06f, 32},
    {"ita_gravel", FxTexture::kChunks, {170, 155, 130}, 10, 0.06f, 32},
    {"usa_gravel", FxTexture::kChunks, {190, 140, 95}, 10, 0.06f, 32},
    {"usa_gravel_dark", FxTexture::kChunks, {130, 95, 70}, 10, 0.06f, 32},
    {"can_gravel", FxTexture::kChunks, {95, 80, 70}, 10, 0.06f, 32},
    {"swe_snow", FxTexture::kChunks, {235, 240, 250}, 12, 0.06f, 32},
    {"swe_snowchunky", FxTexture::kChunks, {228, 234, 248}, 7, 0.1f, 32},
    {"sparks", FxTexture::kGlow, {255, 250, 220}, 0, 3.0f, 32},
    {"backfire", FxTexture::kGlow, {255, 240, 170}, 0, 1.0f, 64},
    {"champagne", FxTexture::kGlow, {255, 252, 235}, 0, 1.0f, 16},
    {"skid_asphalt", FxTexture::kTyre, {20, 20, 22}, 0.9f, 0, 32},
    {"skid_gravel", FxTexture::kTyre, {70, 55, 40}, 0.8f, 0, 32},
    {"skid_snow", FxTexture::kTyre, {150, 160, 175}, 0.7f, 0, 32},
    // The car lights' and the sun's flares, the backfire's light.
    {"LensFlare_Sun", FxTexture::kGlow, {255, 255, 250}, 0, 1.0f, 64},
    {"LensFlare_Front", FxTexture::kGlow, {255, 255, 245}, 0, 1.0f, 64},
    {"LensFlare_Front_Special", FxTexture::kGlow, {255, 252, 240}, 0, 1.0f, 64},
    {"LensFlare_Rear", FxTexture::kGlow, {255, 90, 70}, 0, 1.0f, 32},
    {"LensFlare_Brake", FxTexture::kGlow, {255, 140, 120}, 0, 1.0f, 32},
    {"LensFlare_Reverse", FxTexture::kGlow, {250, 250, 255}, 0, 1.0f, 32},
    {"BackFireLight", FxTexture::kGlow, {255, 230, 160}, 0, 1.0f, 32},
    {"LensFlare_Ring", FxTexture::kRing, {255, 255, 255}, 0.72f, 0, 64},
    {"Snow", FxTexture::kFlake, {250, 252, 255}, 0, 0, 16},
    // The car maps: environment, windows, crashed windows, dirt.
    {"Map_Env", FxTexture::kEnv, {0, 0, 0}, 0, 0, 128},
    {"Map_Win", FxTexture::kWindow, {0, 0, 0}, 0, 0, 64},
    {"Map_WinCrashed", FxTexture::kCracked, {0, 0, 0}, 0, 0, 64},
    {"Map_Dirt", FxTexture::kDirt, {120, 95, 70}, 0, 0, 64},
};

// The halos of the glow textures in table order: sparks, backfire,
// champagne, sun, front, special front, rear, brake, reverse, backfire light.
const Rgb kHalo[] = {{255, 150, 40},  {255, 110, 20}, {230, 210, 140}, {255, 220, 150}, {200, 210, 255},
                     {255, 220, 170}, {200, 10, 5},   {230, 20, 10},   {190, 200, 220}, {255, 120, 30}};

}  // namespace

int databuild_StepEffects(DATABUILD_CONTEXT* ctx) {
  int glowIndex = 0;
  for (const FxTexture& t : kTextures) {
    Sprite s(t.size, t.kind == FxTexture::kTyre ? t.size * 2 : t.size);
    switch (t.kind) {
      case FxTexture::kPuff: puff(&s, t.colour, t.a, &ctx->random); break;
      case FxTexture::kChunks: chunks(&s, t.colour, static_cast<int>(t.a), t.b, &ctx->random); break;
      case FxTexture::kGlow: glow(&s, t.colour, kHalo[glowIndex++], t.b); break;
      case FxTexture::kTyre: tyreMark(&s, t.colour, t.a, &ctx->random); break;
      case FxTexture::kRing: ring(&s, t.colour, t.a); break;
      case FxTexture::kEnv: environment(&s, &ctx->random); break;
      case FxTexture::kWindow: window(&s); break;
      case FxTexture::kCracked: cracked(&s, &ctx->random); break;
      case FxTexture::kDirt: dirt(&s, t.colour, &ctx->random); break;
      case FxTexture::kFlake: flake(&s); break;
    }
    Image im{};
    im.format = IMAGE_BGRA32;
    im.ulWidth = s.w;
    im.ulHeight = s.h;
    im.pitch = s.w * 4;
    im.pixels = s.px.data();
    char name[96];
    std::snprintf(name, sizeof name, "Data\\Fx\\%s.tga", t.name);
    if (!databuild_AddTga(ctx, name, &im)) return 0;
  }
  return 1;
}
