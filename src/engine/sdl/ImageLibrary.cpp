/*
 * Forwards picture calls to SDL_image through function pointers bound on the first call to any
 * wrapper. Each wrapper asks Library() for the table and, when it gets nullptr, returns a failure
 * value: nullptr, 0 or -1. The wrappers that take a free flag also close the stream on that path,
 * so ownership passes the same way whether or not the library loaded.
 */
#include "engine/sdl/ImageLibrary.h"

#include "engine/modules/Module.h"

namespace tw::img {

namespace {

struct Table {
  decltype(&IMG_Init) init = nullptr;
  decltype(&IMG_Load) load = nullptr;
  decltype(&IMG_Load_RW) loadRW = nullptr;
  decltype(&IMG_LoadSizedSVG_RW) loadSizedSVG = nullptr;
  decltype(&IMG_LoadJPG_RW) loadJPG = nullptr;
  decltype(&IMG_isJPG) isJPG = nullptr;
  decltype(&IMG_SavePNG_RW) savePNG = nullptr;
  decltype(&IMG_SaveJPG_RW) saveJPG = nullptr;
};

// The loaded library, or nullptr with SDL's error set. Any thread (the first call loads it).
const Table* Library() {
  static Module library("libSDL2_image-2.0.so.0", "pictures that are not in the sprite cache are not shown",
                        Module::Kind::System);
  static Table table;
  // A static initialiser runs once even when several threads arrive together, so a failed load or
  // a single missing symbol is final and leaves every wrapper failing.
  static const bool ok = [] {
    if (!library.Load()) return false;
    return library.Bind("IMG_Init", table.init) && library.Bind("IMG_Load", table.load) &&
           library.Bind("IMG_Load_RW", table.loadRW) && library.Bind("IMG_LoadSizedSVG_RW", table.loadSizedSVG) &&
           library.Bind("IMG_LoadJPG_RW", table.loadJPG) && library.Bind("IMG_isJPG", table.isJPG) &&
           library.Bind("IMG_SavePNG_RW", table.savePNG) && library.Bind("IMG_SaveJPG_RW", table.saveJPG);
  }();
  // Set on each failing call, not just the first, because SDL keeps its error per thread and later
  // calls may overwrite it.
  if (!ok) SDL_SetError("SDL_image cannot be loaded: %s", library.error().c_str());
  return ok ? &table : nullptr;
}

// The calls that take over a stream still close it when the library is missing.
void Close(SDL_RWops* rw, int freeIt) {
  if (rw && freeIt) SDL_RWclose(rw);
}

}  // namespace

int Init(int flags) {
  const Table* t = Library();
  return t ? t->init(flags) : 0;
}

SDL_Surface* Load(const char* file) {
  const Table* t = Library();
  return t ? t->load(file) : nullptr;
}

SDL_Surface* Load_RW(SDL_RWops* src, int freesrc) {
  if (const Table* t = Library()) return t->loadRW(src, freesrc);
  Close(src, freesrc);
  return nullptr;
}

// There is no free flag here, so the stream stays the caller's to close on both paths.
SDL_Surface* LoadSizedSVG_RW(SDL_RWops* src, int width, int height) {
  const Table* t = Library();
  return t ? t->loadSizedSVG(src, width, height) : nullptr;
}

SDL_Surface* LoadJPG_RW(SDL_RWops* src) {
  const Table* t = Library();
  return t ? t->loadJPG(src) : nullptr;
}

int isJPG(SDL_RWops* src) {
  const Table* t = Library();
  return t ? t->isJPG(src) : 0;
}

int SavePNG_RW(SDL_Surface* surface, SDL_RWops* dst, int freedst) {
  if (const Table* t = Library()) return t->savePNG(surface, dst, freedst);
  Close(dst, freedst);
  return -1;
}

int SaveJPG_RW(SDL_Surface* surface, SDL_RWops* dst, int freedst, int quality) {
  if (const Table* t = Library()) return t->saveJPG(surface, dst, freedst, quality);
  Close(dst, freedst);
  return -1;
}

}  // namespace tw::img
