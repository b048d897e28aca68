// SDL_image, loaded when a picture is first decoded, encoded or rasterised rather than with
// the program: a returning player's first frame comes from the sprite disk cache, and the
// library's codecs (PNG, JPEG, TIFF, WebP, JPEG XL...) and their libraries need not be loaded
// and bound before it. Each call behaves as the SDL_image function of the same name; while
// the library cannot be loaded it fails, with SDL_GetError (IMG_GetError) saying why.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

namespace tw::img {

int Init(int flags);
SDL_Surface* Load(const char* file);
SDL_Surface* Load_RW(SDL_RWops* src, int freesrc);
SDL_Surface* LoadSizedSVG_RW(SDL_RWops* src, int width, int height);
SDL_Surface* LoadJPG_RW(SDL_RWops* src);
int isJPG(SDL_RWops* src);
int SavePNG_RW(SDL_Surface* surface, SDL_RWops* dst, int freedst);
int SaveJPG_RW(SDL_Surface* surface, SDL_RWops* dst, int freedst, int quality);

}  // namespace tw::img
