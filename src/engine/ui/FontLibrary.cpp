/*
 * Forwards each SDL_ttf call through a table of function pointers, filled the first time one of
 * these functions needs it. Library() holds the single load attempt and its result for the rest of
 * the process. Init, Quit and OpenFont check that result, while the calls that take a font use the
 * table unchecked, because a font can only come from an OpenFont that succeeded.
 */
#include "engine/ui/FontLibrary.h"

#include "engine/modules/Module.h"

namespace tw::ttf {

namespace {

// decltype takes the signatures from SDL_ttf's own header without evaluating the names, so
// mentioning the functions here does not link the program to the library.
struct Table {
  decltype(&TTF_Init) init = nullptr;
  decltype(&TTF_Quit) quit = nullptr;
  decltype(&TTF_OpenFont) openFont = nullptr;
  decltype(&TTF_CloseFont) closeFont = nullptr;
  decltype(&TTF_SetFontSize) setSize = nullptr;
  decltype(&TTF_SetFontOutline) setOutline = nullptr;
  decltype(&TTF_SetFontWrappedAlign) setWrappedAlign = nullptr;
  decltype(&TTF_SizeUTF8) sizeUTF8 = nullptr;
  decltype(&TTF_RenderUTF8_Blended) blended = nullptr;
  decltype(&TTF_RenderUTF8_Blended_Wrapped) blendedWrapped = nullptr;
};

// The loaded library, or nullptr with SDL's error set (the first call loads it).
const Table* Library() {
  static Module library("libSDL2_ttf-2.0.so.0", "texts that are not in the text cache are not shown",
                        Module::Kind::System);
  static Table table;
  // Runs once, and a failure is kept too: no later call tries again. One name that cannot be bound
  // fails the whole load, so a partly filled table is never handed out.
  static const bool ok = [] {
    if (!library.Load()) return false;
    return library.Bind("TTF_Init", table.init) && library.Bind("TTF_Quit", table.quit) &&
           library.Bind("TTF_OpenFont", table.openFont) && library.Bind("TTF_CloseFont", table.closeFont) &&
           library.Bind("TTF_SetFontSize", table.setSize) && library.Bind("TTF_SetFontOutline", table.setOutline) &&
           library.Bind("TTF_SetFontWrappedAlign", table.setWrappedAlign) &&
           library.Bind("TTF_SizeUTF8", table.sizeUTF8) && library.Bind("TTF_RenderUTF8_Blended", table.blended) &&
           library.Bind("TTF_RenderUTF8_Blended_Wrapped", table.blendedWrapped);
  }();
  // Set again on each failing call, since other SDL calls may have replaced the error text in
  // between.
  if (!ok) SDL_SetError("SDL_ttf cannot be loaded: %s", library.error().c_str());
  return ok ? &table : nullptr;
}

}  // namespace

int Init() {
  const Table* t = Library();
  return t ? t->init() : -1;
}

void Quit() {
  if (const Table* t = Library()) t->quit();
}

TTF_Font* OpenFont(const char* file, int ptsize) {
  const Table* t = Library();
  return t ? t->openFont(file, ptsize) : nullptr;
}

// Fonts exist only once the library is loaded, so these find it there.
void CloseFont(TTF_Font* font) {
  // The null test comes first, so closing a font that never opened does not reach the table.
  if (font) Library()->closeFont(font);
}
int SetFontSize(TTF_Font* font, int ptsize) { return Library()->setSize(font, ptsize); }
void SetFontOutline(TTF_Font* font, int outline) { Library()->setOutline(font, outline); }
void SetFontWrappedAlign(TTF_Font* font, int align) { Library()->setWrappedAlign(font, align); }
int SizeUTF8(TTF_Font* font, const char* text, int* w, int* h) { return Library()->sizeUTF8(font, text, w, h); }
SDL_Surface* RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color fg) {
  return Library()->blended(font, text, fg);
}
SDL_Surface* RenderUTF8_Blended_Wrapped(TTF_Font* font, const char* text, SDL_Color fg, Uint32 wrapLength) {
  return Library()->blendedWrapped(font, text, fg, wrapLength);
}

}  // namespace tw::ttf
