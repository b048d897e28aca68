// SDL_ttf, loaded when a text is first rendered rather than with the program: a returning
// player's first frame takes its labels from the text disk cache, and FreeType, HarfBuzz and
// GLib behind SDL_ttf need not be loaded and bound before it. Each call behaves as the
// SDL_ttf function of the same name; while the library cannot be loaded it fails, with
// SDL_GetError (TTF_GetError) saying why.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

namespace tw::ttf {

int Init();
void Quit();
TTF_Font* OpenFont(const char* file, int ptsize);
void CloseFont(TTF_Font* font);
int SetFontSize(TTF_Font* font, int ptsize);
void SetFontOutline(TTF_Font* font, int outline);
void SetFontWrappedAlign(TTF_Font* font, int align);
int SizeUTF8(TTF_Font* font, const char* text, int* w, int* h);
SDL_Surface* RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color fg);
SDL_Surface* RenderUTF8_Blended_Wrapped(TTF_Font* font, const char* text, SDL_Color fg, Uint32 wrapLength);

}  // namespace tw::ttf
