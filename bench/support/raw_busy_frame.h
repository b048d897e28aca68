// A busy game frame drawn with nothing but SDL calls: the reference the engine's frames are
// compared with. A full-screen background, 60 turned sprites (balls and bottles), 3 lines of
// five points, a trail behind a circling point and 10 texts, at any size (the picture scales
// with the height, as the game's camera does). Its pictures are the game's own SVGs,
// rasterised once at the size they are shown, as a careful SDL program would, so what it
// draws is real pixels (SavePng shows them).
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/render.h"

namespace bench {

class RawBusyFrame {
 public:
  // Draws with `renderer` (not owned) into a frame of `width` x `height` pixels. `copyEx`:
  // the turned sprites through SDL_RenderCopyEx, else as textured triangles.
  RawBusyFrame(SDL_Renderer* renderer, int width, int height, bool copyEx = true);
  ~RawBusyFrame();
  RawBusyFrame(const RawBusyFrame&) = delete;
  RawBusyFrame& operator=(const RawBusyFrame&) = delete;

  // False when a picture or the font could not be made (then it would draw less).
  bool ok() const { return ok_; }
  // Draws the next frame and presents it.
  void Step();
  // The last frame as a PNG.
  bool SavePng(const std::string& path) const;

  // Where things are in frame `frame`, shared with the engine's version of the same picture.
  static tw::Vec3 SpritePosition(int i);
  static float SpriteAngle(int i, long frame);
  static tw::Vec3 LinePoint(int line, int k);
  static tw::Vec3 MoverPosition(long frame);
  static std::string TextOf(int i);
  static tw::Color LineColor(int line);
  static constexpr int kSprites = 60, kLines = 3, kLinePoints = 5, kTexts = 10;
  static constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

 private:
  SDL_Texture* Picture(const char* path, int w, int h, bool& opaque);

  SDL_Renderer* sdl_;
  int width_, height_;
  bool copyEx_;
  bool ok_ = true;
  float ppu_;
  SDL_Texture *bg_ = nullptr, *ball_ = nullptr, *bottle_ = nullptr;
  float ballW_ = 0, ballH_ = 0, bottleW_ = 0, bottleH_ = 0;
  SDL_Texture* texts_[kTexts] = {};
  SDL_FRect textRects_[kTexts] = {};
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  long frame_ = 0;
};

}  // namespace bench
